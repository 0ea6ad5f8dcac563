/*
 * Wraps SQLite's C interface for the extension's routines. A routine reads its arguments with the
 * arg functions, runs SQL through Stmt and hands its answer back through the result functions,
 * while failures travel as SqlError exceptions. A Stmt either owns its statement or borrows one
 * from the Session's list, which keeps statements for reuse until the connection closes. Dates
 * travel as day counts from 1970-01-01, so the calendar functions here turn text into numbers and
 * back. Savepoint and reserveSequence serve the routines that write.
 */
#include "erpdb/sqlite/ext/api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "erpdb/catalog.h"
#include "erpdb/sqlite/schema.h"

namespace korva::erpdb::ext {

void fail(const std::string &message) { throw SqlError(message); }

namespace {

// Reads the connection's latest error, so no other call that could replace it may come between the
// failure and this one.
[[noreturn]] void raiseFrom(sqlite3 *db)
{
    throw SqlError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

}  // namespace

Stmt::Stmt(sqlite3 *db, const std::string &sql) : db_(db)
{
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK) {
        // A failed prepare leaves a null statement, and finalizing null does nothing, so raiseFrom
        // still sees the prepare's error.
        sqlite3_finalize(st_);
        st_ = nullptr;
        raiseFrom(db);
    }
}

Stmt::Stmt(sqlite3 *db, const std::string &sql, Session &cache) : db_(db)
{
    for (auto &[text, st] : cache.statements) {
        // A statement still running (a routine called from inside its own
        // statement) is not shared: this call gets one of its own.
        if (text == sql && !sqlite3_stmt_busy(st)) {
            st_ = st;
            cached_ = true;
            return;
        }
        // Texts are unique in the list, so once the matching entry proves busy there is no other
        // to look for.
        if (text == sql) break;
    }
    // False only when the text is listed but busy. The new statement then stays out of the list
    // and the destructor finalizes it.
    const bool keep = std::none_of(cache.statements.begin(), cache.statements.end(),
                                   [&](const auto &e) { return e.first == sql; });
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0, &st_,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
        raiseFrom(db);
    }
    if (keep) {
        cache.statements.emplace_back(sql, st_);
        cached_ = true;
    }
}

Stmt::~Stmt()
{
    if (!cached_) {
        sqlite3_finalize(st_);
        return;
    }
    // A borrowed statement goes back idle and without values. Left running, it would count as busy
    // for the next caller and could hold its read open.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

Stmt &Stmt::bind(int i, std::int64_t v)
{
    if (sqlite3_bind_int64(st_, i, v) != SQLITE_OK) raiseFrom(db_);
    return *this;
}

// The 9.0e15 limit lies just under 2^53, so each whole double below it is exact and fits the cast:
// 42.0 is bound as integer 42, 2.5 as a real.
Stmt &Stmt::bind(int i, double v)
{
    // Whole numbers go in as integers so that keys compare and index as keys.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15) return bind(i, static_cast<std::int64_t>(v));
    if (sqlite3_bind_double(st_, i, v) != SQLITE_OK) raiseFrom(db_);
    return *this;
}

Stmt &Stmt::bind(int i, std::string_view v)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a caller may pass a view of a
    // temporary, as qtdeCusteio does with isoDate's result.
    if (sqlite3_bind_text64(st_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) raiseFrom(db_);
    return *this;
}

Stmt &Stmt::bind(int i, sqlite3_value *v)
{
    if (sqlite3_bind_value(st_, i, v) != SQLITE_OK) raiseFrom(db_);
    return *this;
}

Stmt &Stmt::bindNull(int i)
{
    if (sqlite3_bind_null(st_, i) != SQLITE_OK) raiseFrom(db_);
    return *this;
}

bool Stmt::step()
{
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Message and code are copied before the reset, which is itself a call on the connection and
    // may change them. The reset keeps a failed statement from staying busy.
    const std::string message = sqlite3_errmsg(db_);
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(st_);
    throw SqlError(message, code);
}

void Stmt::run()
{
    while (step()) {
    }
}

// SQLite refuses new bindings on a statement that is still running, so loops that reuse one call
// this before each bind.
void Stmt::reset(bool keepBindings)
{
    sqlite3_reset(st_);
    if (!keepBindings) sqlite3_clear_bindings(st_);
}

bool Stmt::isNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
std::int64_t Stmt::integer(int c) const { return sqlite3_column_int64(st_, c); }
double Stmt::real(int c) const { return sqlite3_column_double(st_, c); }

std::string Stmt::text(int c) const
{
    // The text is fetched before its length, because the fetch may convert the value and change
    // its size in bytes. NULL comes back as an empty string; optText keeps the two apart.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st_, c));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, c))) : std::string();
}

std::optional<double> Stmt::number(int c) const
{
    if (isNull(c)) return std::nullopt;
    return real(c);
}

std::optional<std::string> Stmt::optText(int c) const
{
    if (isNull(c)) return std::nullopt;
    return text(c);
}

// The value belongs to the current row and is valid only until the statement is stepped, reset or
// finalized.
sqlite3_value *Stmt::value(int c) const { return sqlite3_column_value(st_, c); }

void exec(sqlite3 *db, const std::string &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqlError(message, sqlite3_extended_errcode(db));
    }
}

Savepoint::Savepoint(sqlite3 *db) : db_(db) { exec(db, "SAVEPOINT korva_rotina"); }

Savepoint::~Savepoint()
{
    // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE after it. The
    // result is ignored because a destructor must not throw.
    if (!done_) sqlite3_exec(db_, "ROLLBACK TO korva_rotina; RELEASE korva_rotina", nullptr, nullptr, nullptr);
}

void Savepoint::release()
{
    exec(db_, "RELEASE korva_rotina");
    // Set only once the release has succeeded; if it throws, the destructor still rolls back.
    done_ = true;
}

std::optional<double> argNumber(sqlite3_value *v, const char *what)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    default: break;
    }
    // Text that reads as a number counts as that number, as in a comparison.
    const int numeric = sqlite3_value_numeric_type(v);
    if (numeric == SQLITE_INTEGER || numeric == SQLITE_FLOAT) return sqlite3_value_double(v);
    const std::string text = argText(v).value_or("");
    fail(std::string(what) + " inválido: '" + text + "' não é um número.");
}

std::optional<std::string> argText(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
}

std::optional<long> argDate(sqlite3_value *v, const char *what)
{
    const std::optional<std::string> text = argText(v);
    if (!text) return std::nullopt;
    if (auto d = parseIsoDate(*text)) return d;
    fail(std::string(what) + " inválida: '" + *text + "' (esperado AAAA-MM-DD).");
}

void resultNumber(sqlite3_context *ctx, double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(v));
    else
        sqlite3_result_double(ctx, v);
}

void resultText(sqlite3_context *ctx, const std::string &s)
{
    sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Whole numbers print as plain digits because copia also puts the result into SQL text: 1e15 gives
// 1000000000000000, where %.15g would give 1e+15.
std::string formatNumber(double v)
{
    char buf[64];
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    else
        std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Howard Hinnant's civil-calendar algorithms.
long daysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2024-03-01: era 5, year 24 of the era, day 0 of the year, doe 8766, so 5 * 146097 + 8766
    // - 719468 = 19783.
    return era * 146097 + doe - 719468;
}

void civilFromDays(long z, int &y, int &m, int &d)
{
    z += 719468;
    // Division truncates toward zero, so negative values are shifted first to round down.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes out the leap days before dividing by 365: doe 8766 gives (8766 - 6) / 365 = 24.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::optional<long> parseIsoDate(std::string_view t)
{
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    // Only the first ten characters count as the date. After them a space or T must follow, and
    // whatever comes next is ignored, so "2024-03-01 10:30" is accepted.
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    if (t.size() > 10 && t[10] != ' ' && t[10] != 'T') return std::nullopt;
    auto digits = [&](std::size_t from, std::size_t n, int &out) {
        out = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    int y = 0, m = 0, d = 0;
    if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return std::nullopt;
    if (m < 1 || m > 12 || d < 1) return std::nullopt;
    // The upper limit of the day is checked by converting there and back: 2024-02-30 gives 19783,
    // which reads back as 2024-03-01 and so differs.
    const long days = daysFromCivil(y, m, d);
    int y2 = 0, m2 = 0, d2 = 0;
    civilFromDays(days, y2, m2, d2);
    if (y2 != y || m2 != m || d2 != d) return std::nullopt;  // 2024-02-30 and the like
    return days;
}

// For years 0 to 9999 the width is fixed, so comparing the texts compares the dates, as
// qtdeCusteio's BETWEEN needs.
std::string isoDate(long days)
{
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string brDate(long days)
{
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
    return buf;
}

std::string trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

// Bytes outside a to z stay as they are, so accented UTF-8 letters are neither changed nor broken.
std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

// Reserves count consecutive keys and returns the first; count must be at least 1. With a last
// value of 10, an increment of 2 and a count of 3, the row moves to 16 and the result is 16 - 2 *
// 2 = 12, for the keys 12, 14 and 16.
std::int64_t reserveSequence(sqlite3 *db, std::string_view qualifiedName, std::int64_t count, std::int64_t *increment)
{
    const std::string name = upperAscii(trim(qualifiedName));
    const std::size_t dot = name.find('.');
    const std::string schemaPart = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string sequence = dot == std::string::npos ? name : name.substr(dot + 1);
    // The schema goes into the statement text, so it must be one of ours, never the caller's text.
    const std::string *schema = nullptr;
    for (const std::string &s : catalog().schemas)
        if (s == schemaPart) schema = &s;
    if (!schema || sequence.empty() || sequence.find('.') != std::string::npos)
        throw SqlError("sequence \"" + trim(qualifiedName) + "\" does not exist");

    // One statement both advances and reads the sequence, so two callers cannot be given the same
    // block.
    Stmt st(db, "UPDATE " + *schema + "." + sqlite::kSequenceTable +
                    " SET ULTIMO_VALOR = ULTIMO_VALOR + INCREMENTO * ?2 WHERE NOME = ?1 RETURNING ULTIMO_VALOR, INCREMENTO");
    st.bind(1, std::string_view(sequence)).bind(2, count);
    if (!st.step()) throw SqlError("sequence \"" + trim(qualifiedName) + "\" does not exist");
    const std::int64_t last = st.integer(0);
    const std::int64_t step = st.integer(1);
    // Both columns are read before this, since finishing the statement ends the row.
    st.run();
    if (increment) *increment = step;
    return last - (count - 1) * step;
}

}  // namespace korva::erpdb::ext
