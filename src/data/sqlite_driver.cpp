/*
 * Implements the data layer's driver, statement and dialect on SQLite, for a folder of database
 * files attached to one connection. openFolder() opens the main file, attaches the others as
 * schemas and returns the raw handle; makeDriver() wraps a handle, owning it or not. Both end in
 * checkHandle(), which refuses set-ups where a commit across the files would not be atomic. A
 * statement works one row ahead: execute() binds the values and takes the first step, fetch()
 * hands out the waiting row and steps on.
 */
#include "data/sqlite_driver.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "data/error.h"
#include "data/sql_text.h"

namespace korva::data::sqlite {

namespace fs = std::filesystem;

namespace {

// Builds SQL fragments in SQLite's form. Expressions are pasted in as text, in some fragments
// several times, so each must be valid SQL that gives the same value every time it is evaluated.
class SqliteDialect final : public Dialect {
public:
    std::string name() const override { return "sqlite"; }
    std::string nextValue(std::string_view sequence) const override
    {
        // The quotes make the dotted name one function name instead of a schema and a member. The
        // function has to be registered on the connection before such a statement is prepared.
        return "\"korva.nextval\"(" + quoteText(trimBlanks(sequence)) + ")";
    }
    std::string serverClock() const override { return "datetime('now','localtime')"; }
    std::string currentUser() const override { return "\"korva.current_user\"()"; }
    // Stored routines are application functions named by their lower-case dotted name.
    std::string callFunction(std::string_view name, std::string_view arguments) const override
    {
        return quoteIdentifier(lowerAscii(trimBlanks(name))) + "(" + std::string(arguments) + ")";
    }
    std::string callProcedure(std::string_view name, std::string_view arguments) const override
    {
        // SQLite has no CALL, so a procedure runs as a SELECT. That yields a row, so
        // rowsAffected() stays 0 for it.
        return "SELECT " + callFunction(name, arguments);
    }
    std::string dateFromText(std::string_view e) const override
    {
        const std::string x(e);
        // Rearranges dd/mm/yyyy: '05/03/2024' gives '2024' || '-' || '03' || '-' || '05'. Text
        // that is too short to form a date gives NULL.
        return "date(substr(" + x + ",7,4)||'-'||substr(" + x + ",4,2)||'-'||substr(" + x + ",1,2))";
    }
    std::string firstDayOfMonth(std::string_view e) const override
    {
        return "date(" + std::string(e) + ",'start of month')";
    }
    std::string numberRowsFromJson(std::string_view parameter, int columns) const override
    {
        // The parameter is a JSON array of arrays. For two columns the list is '$[0]' as c1 and
        // '$[1]' as c2: JSON counts from 0, the column names from 1. The key is the place in the
        // outer array, so ordering by it keeps the rows as given.
        std::string r = "SELECT ";
        for (int c = 0; c < columns; ++c)
            r += (c ? ", " : "") + std::string("json_extract(value, '$[") + std::to_string(c) + "]') c" +
                 std::to_string(c + 1);
        return r + " FROM json_each(" + std::string(parameter) + ") ORDER BY key";
    }
    // A whole number stored as REAL would read "22.0"; printf gives at most
    // 15 significant digits, as the screens show.
    std::string numberAsText(std::string_view e, std::string_view decimal) const override
    {
        const std::string x(e);
        // 22.0 equals its integer cast and gives '22'; 22.5 goes through printf, and its point is
        // replaced by `decimal`, which must itself be an SQL expression, such as a quoted text or
        // a placeholder.
        return "CASE WHEN " + x + " IS NULL THEN NULL WHEN " + x + " = CAST(" + x + " AS INTEGER) THEN CAST(CAST(" + x +
               " AS INTEGER) AS TEXT) ELSE REPLACE(printf('%.15g', " + x + "), '.', " + std::string(decimal) + ") END";
    }
    std::string dateAsText(std::string_view e) const override
    {
        const std::string x(e);
        // Midnight counts as a date without time: '2024-03-05 00:00:00' gives '05/03/2024', while
        // 14:30 on that day gives '05/03/2024 14:30:00'. NULL fails the comparison, and the other
        // branch returns NULL as well.
        return "CASE WHEN time(" + x + ") = '00:00:00' THEN strftime('%d/%m/%Y', " + x + ") ELSE strftime('%d/%m/%Y %H:%M:%S', " +
               x + ") END";
    }
    // Numbered by name and not by occurrence: slot 0 is ?1 wherever the name is used, so execute()
    // needs one value per distinct name.
    std::string placeholder(int slot) const override { return "?" + std::to_string(slot + 1); }
    // A database file has no logins and no roles: whoever opens it has every right.
    std::string enableRole(std::string_view) const override { return {}; }
};

const SqliteDialect kDialect;

// Looks for parts of the declared type, and the first match wins. The result steers how read()
// treats stored text. An expression column has no declaration and comes out as Unknown, so its
// text is left as text.
FieldType typeFromDeclaration(const char *decl)
{
    if (!decl) return FieldType::Unknown;
    const std::string d = upperAscii(decl);
    if (d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos) return FieldType::DateTime;
    if (d.find("CHAR") != std::string::npos || d.find("TEXT") != std::string::npos ||
        d.find("CLOB") != std::string::npos)
        return FieldType::Text;
    if (d.find("BLOB") != std::string::npos || d.find("RAW") != std::string::npos) return FieldType::Blob;
    // Oracle-style NUMBER, and every other numeric declaration, reads as a floating-point number.
    return FieldType::Float;
}

// The length a text column was declared with ("VARCHAR2(100)"). SQLite itself
// holds text of any length; the ERP's tables refuse longer text by a check.
int sizeFromDeclaration(const char *decl)
{
    // This also covers a null declaration, which is Unknown, so strchr() below gets a real string.
    if (typeFromDeclaration(decl) != FieldType::Text) return 0;
    const char *open = std::strchr(decl, '(');
    if (!open) return 0;
    // "VARCHAR2(100)" gives 100, and "CHAR(10 BYTE)" gives 10 since strtol stops at the blank.
    // Where no positive number follows the bracket, the size is 0, meaning unknown.
    const long n = std::strtol(open + 1, nullptr, 10);
    return n > 0 && n <= 1'000'000'000 ? static_cast<int>(n) : 0;
}

// True when nothing but blanks and comments remains.
bool onlyTrivia(const char *p)
{
    // Semicolons count as trivia too: "; -- done" passes, "; SELECT 1" does not.
    while (*p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v' || *p == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n') ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char *e = std::strstr(p + 2, "*/");
            if (!e) return true;
            p = e + 2;
        } else {
            return false;
        }
    }
    return true;
}

// Owns the prepared statement. While hasRow_ is true, st_ stands on a row that has been stepped to
// but not yet handed out by fetch().
class SqliteStatement final : public Statement {
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *st) : db_(db), st_(st)
    {
        const int n = sqlite3_column_count(st_);
        columns_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const char *decl = sqlite3_column_decltype(st_, i);
            columns_.push_back({sqlite3_column_name(st_, i), typeFromDeclaration(decl), sizeFromDeclaration(decl)});
        }
    }
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    void execute(std::span<const Value> values) override
    {
        // SQLite refuses to bind values to a statement that has been stepped and not reset. The
        // result is ignored because it only repeats the error of the previous run.
        sqlite3_reset(st_);
        hasRow_ = false;
        changes_ = 0;
        const int n = sqlite3_bind_parameter_count(st_);
        // Surplus values are accepted and ignored; too few are refused before anything is bound.
        if (static_cast<std::size_t>(n) > values.size()) throw Error("statement expects more values than given");
        for (int i = 0; i < n; ++i) bind(i + 1, values[static_cast<std::size_t>(i)]);
        step();
        if (!hasRow_) changes_ = sqlite3_changes64(db_);
    }

    const std::vector<ColumnInfo> &columns() const override { return columns_; }

    bool fetch(Value *row, TextArena &arena) override
    {
        if (!hasRow_) return false;
        // The row must be read out before the step, which invalidates SQLite's text and blob
        // pointers. `row` needs room for one value per column.
        for (int i = 0; i < static_cast<int>(columns_.size()); ++i) read(i, row[i], arena);
        // An error on the following row is thrown from this call, when the present row has already
        // been filled in.
        step();
        return true;
    }

    std::int64_t rowsAffected() const override { return changes_; }

private:
    void bind(int i, const Value &v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes while binding. The ISO text below is a
        // local that is gone by the time the statement is stepped, so a borrowed pointer would
        // dangle.
        int rc = SQLITE_OK;
        switch (v.type()) {
        case ValueType::Null: rc = sqlite3_bind_null(st_, i); break;
        case ValueType::Float: rc = sqlite3_bind_double(st_, i, v.toFloat()); break;
        case ValueType::Integer: rc = sqlite3_bind_int64(st_, i, v.toInteger()); break;
        case ValueType::Text: {
            const std::string_view s = *v.text();
            // Empty text is bound as NULL, so a comparison such as "name = ?1" with an empty value
            // matches no row.
            rc = s.empty() ? sqlite3_bind_null(st_, i)
                           : sqlite3_bind_text64(st_, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case ValueType::DateTime: {
            // Dates are stored as ISO text, the form read() parses back in a column declared as a
            // date or time.
            const std::string s = v.toDateTime().toIso();
            rc = sqlite3_bind_text64(st_, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case ValueType::Blob: {
            const std::string_view b = v.blobBytes();
            rc = sqlite3_bind_blob64(st_, i, b.data(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) raise(db_, rc, "bind");
    }

    void step()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) {
            hasRow_ = true;
        } else if (rc == SQLITE_DONE) {
            hasRow_ = false;
        } else {
            hasRow_ = false;
            // Code and message are fetched before the reset, as later calls on the connection can
            // replace them. The reset ends the failed run, so the statement does not stay active.
            const int code = sqlite3_extended_errcode(db_);
            const std::string msg = sqlite3_errmsg(db_);
            sqlite3_reset(st_);
            throw DatabaseError(msg, {}, code);
        }
    }

    void read(int i, Value &out, TextArena &arena) const
    {
        // SQLite lets a column hold values of any type, so the type stored in this row decides
        // first and the declared one only settles how text is read.
        switch (sqlite3_column_type(st_, i)) {
        case SQLITE_NULL: out.setNull(); return;
        case SQLITE_INTEGER:
        // Integers are read as doubles as well, which hold whole numbers exactly up to 2^53.
        case SQLITE_FLOAT: out.setFloat(sqlite3_column_double(st_, i)); return;
        case SQLITE_BLOB: {
            const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(st_, i));
            out = Value(Blob(p, p + sqlite3_column_bytes(st_, i)));
            return;
        }
        default: {
            const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st_, i));
            // The length is asked for after the text: sqlite3_column_text() may convert the value,
            // and the byte count has to belong to the converted form.
            std::string_view s(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, i)));
            const FieldType t = columns_[static_cast<std::size_t>(i)].type;
            if (t == FieldType::DateTime) {
                // Text that does not parse as a date, or below as a number, is not dropped but
                // falls through and is kept as text.
                if (auto d = DateTime::parseIso(s)) {
                    out.setDateTime(*d);
                    return;
                }
            } else if (t == FieldType::Float) {
                if (auto n = parseNumber(s)) {
                    out.setFloat(*n);
                    return;
                }
            }
            out.setBorrowed(s, arena);
        }
        }
    }

    sqlite3 *db_;
    sqlite3_stmt *st_;
    std::vector<ColumnInfo> columns_;
    bool hasRow_ = false;
    std::int64_t changes_ = 0;
};

// Owns a connection handle: closed when the owner goes, however it goes.
struct CloseHandle {
    // The v2 close waits for statements that are not finalized yet, so a statement may outlive the
    // driver that prepared it.
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using OwnedHandle = std::unique_ptr<sqlite3, CloseHandle>;

// Works through db_ in each call; owned_ only decides whether the connection is closed along with
// the driver.
class SqliteDriver final : public Driver {
public:
    // `owned` holds `db` when the driver owns it, and nothing otherwise.
    SqliteDriver(sqlite3 *db, OwnedHandle owned) : db_(db), owned_(std::move(owned)) {}

    const Dialect &dialect() const override { return kDialect; }

    std::unique_ptr<Statement> prepare(const std::string &sql, int) override
    {
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        // The length includes the ending zero byte, which spares SQLite a copy of the text. The
        // persistent flag tells it that the statement will be kept and run many times.
        const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()) + 1,
                                          SQLITE_PREPARE_PERSISTENT, &st, &tail);
        if (rc != SQLITE_OK) raise(db_, rc);
        // Blanks or comments alone prepare without an error but give no statement.
        if (!st) throw Error("the statement text is empty");
        // SQLite compiles just the first statement and points `tail` behind it. Without this
        // check, the second half of "DELETE ...; DELETE ..." would be left out silently.
        if (tail && !onlyTrivia(tail)) {
            sqlite3_finalize(st);
            throw Error("the statement text holds more than one statement");
        }
        return std::make_unique<SqliteStatement>(db_, st);
    }

    // IMMEDIATE takes the write lock at the start, so a conflict with another writer shows here
    // and not halfway through, when a read transaction tries to turn into a writing one.
    void begin(bool forWrite) override { exec(forWrite ? "BEGIN IMMEDIATE" : "BEGIN"); }
    void commit() override { exec("COMMIT"); }
    void rollback() override
    {
        // Some errors, a full disk for instance, make SQLite roll back by itself; a further
        // ROLLBACK would then fail and hide the first error.
        if (inTransaction()) exec("ROLLBACK");
    }
    bool inTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    bool ownsConnection() const override { return owned_ != nullptr; }
    void *nativeHandle() const override { return db_; }

private:
    void exec(const char *sql)
    {
        char *err = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            // The message is copied before it is freed, since SQLite allocated it and the
            // exception needs it afterwards.
            const std::string msg = err ? err : sqlite3_errstr(rc);
            sqlite3_free(err);
            throw DatabaseError(msg, {}, sqlite3_extended_errcode(db_));
        }
    }

    sqlite3 *db_;
    OwnedHandle owned_;
};

void execOrThrow(sqlite3 *db, const std::string &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DatabaseError(msg, {}, rc);
    }
}

std::vector<std::string> attachedSchemas(sqlite3 *db)
{
    std::vector<std::string> names;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &st, nullptr) != SQLITE_OK) raise(db, SQLITE_ERROR);
    while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    return names;
}

std::string pragmaText(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) raise(db, SQLITE_ERROR);
    std::string r;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        r = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return r;
}

}  // namespace

// Always throws. With a handle, message and code come from the handle's last error, so call this
// before anything else runs on the connection; `rc` counts only when there is no handle.
void raise(sqlite3 *db, int rc, const std::string &context)
{
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!context.empty()) msg = context + ": " + msg;
    throw DatabaseError(msg, {}, db ? sqlite3_extended_errcode(db) : rc);
}

const Dialect &dialect() { return kDialect; }

void checkHandle(sqlite3 *db)
{
    if (!db) throw Error("no SQLite connection");
    const char *main = sqlite3_db_filename(db, "main");
    // SQLite gives an empty or null name for a database without a file.
    if (!main || !*main)
        throw Error("the main database is in memory or temporary: a commit across schemas would not be atomic");
    for (const std::string &schema : attachedSchemas(db)) {
        // Temporary tables end with the connection, so they have no part in what a commit must
        // keep.
        if (schema == "temp") continue;
        const std::string mode = lowerAscii(pragmaText(db, "PRAGMA \"" + schema + "\".journal_mode"));
        // To commit several files as one, SQLite ties their rollback journals on disk together.
        // These modes leave no such journal, so a crash could keep the commit in one file and lose
        // it in another.
        if (mode == "wal" || mode == "off" || mode == "memory")
            throw Error("database '" + schema + "' uses journal mode " + mode +
                        ": a commit across schemas would not be atomic");
        // Without syncing, SQLite leaves a file out of the journal that makes a
        // commit across files atomic.
        if (pragmaText(db, "PRAGMA \"" + schema + "\".synchronous") == "0")
            throw Error("database '" + schema + "' runs with synchronous OFF: a commit across schemas would not be atomic");
    }
}

// Returns an open handle that the caller must close or pass to makeDriver() as owned. With an
// empty `schemas`, each .db file of the folder besides the main one is attached under its name
// without the extension.
sqlite3 *openFolder(const std::string &dir, const std::vector<std::string> &extensions, bool create,
                    const std::vector<std::string> &schemas)
{
    const fs::path folder(dir);
    if (create) fs::create_directories(folder);
    if (!fs::is_directory(folder)) throw Error("database folder '" + dir + "' does not exist");
    const fs::path mainFile = folder / kMainFile;
    if (!create && !fs::exists(mainFile)) throw Error("database folder '" + dir + "' has no " + kMainFile);

    sqlite3 *raw = nullptr;
    // The module uses a connection from one thread only: no per-call mutex.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_EXRESCODE |
                      SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(mainFile.c_str(), &raw, flags, nullptr);
    // Whatever fails below closes the handle on the way out.
    OwnedHandle owned(raw);
    sqlite3 *db = raw;
    // A failed open usually still gives a handle, which holds the message and needs closing; that
    // is why it was given an owner before this check.
    if (rc != SQLITE_OK) {
        const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        throw DatabaseError("cannot open '" + mainFile.string() + "': " + msg, {}, rc);
    }
    // A locked file is tried again for up to 10,000 ms before the call fails as busy.
    sqlite3_busy_timeout(db, 10000);
    // Files go on a rollback journal; one still held in WAL mode by another
    // process cannot be switched and is refused below.
    execOrThrow(db, "PRAGMA foreign_keys = ON");
    // A failure here shows up at the end, when checkHandle() reads the mode in force.
    sqlite3_exec(db, "PRAGMA main.journal_mode = DELETE", nullptr, nullptr, nullptr);
    // The journals of statements inside a transaction (each statement
    // whose triggers write, inside a save's savepoint) in memory, not in
    // temporary files.
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);

    std::vector<std::pair<std::string, fs::path>> files;
    if (!schemas.empty()) {
        for (const auto &s : schemas) files.emplace_back(s, folder / (s + ".db"));
    } else {
        for (const auto &entry : fs::directory_iterator(folder)) {
            const fs::path &p = entry.path();
            if (p.extension() == ".db" && p.filename() != kMainFile) files.emplace_back(p.stem().string(), p);
        }
        // A folder is listed in no fixed order; sorting attaches the files in the same order each
        // time.
        std::sort(files.begin(), files.end());
    }
    for (const auto &[schema, path] : files) {
        if (!create && !fs::exists(path)) throw Error("database folder '" + dir + "' has no " + path.filename().string());
        sqlite3_stmt *st = nullptr;
        // The path is bound as a value, so a quote character in it needs no escaping; the schema
        // name is quoted as an identifier instead.
        const std::string sql = "ATTACH DATABASE ?1 AS " + kDialect.quoteIdentifier(schema);
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) raise(db, SQLITE_ERROR, "attach");
        sqlite3_bind_text(st, 1, path.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) raise(db, rc, "attach " + schema);
        // The journal mode is set per schema, so the setting made for the main file does not reach
        // this one.
        sqlite3_exec(db, ("PRAGMA " + kDialect.quoteIdentifier(schema) + ".journal_mode = DELETE").c_str(), nullptr,
                     nullptr, nullptr);
        // Room for the pages a large write touches all over a table's
        // indexes and its history (a price list of 100,000 rows in product
        // order): with SQLite's 2 MB each page would be read again and
        // again, and a cache filled with changed pages spills them into the
        // file before the commit, syncing the journal each time. The room
        // is taken only as pages are read or changed.
        sqlite3_exec(db, ("PRAGMA " + kDialect.quoteIdentifier(schema) + ".cache_size = -65536").c_str(), nullptr,
                     nullptr, nullptr);
    }
    if (!extensions.empty()) {
        // Opens only the C call for loading, not the SQL function load_extension(), and just for
        // this loop. If a load fails in between, the handle is closed with it.
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        for (const auto &ext : extensions) {
            char *err = nullptr;
            rc = sqlite3_load_extension(db, ext.c_str(), nullptr, &err);
            if (rc != SQLITE_OK) {
                const std::string msg = err ? err : sqlite3_errstr(rc);
                sqlite3_free(err);
                throw DatabaseError("cannot load extension '" + ext + "': " + msg, {}, rc);
            }
        }
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    }
    // Comes last, when all files are attached and their modes are set, because it checks each
    // attached schema.
    checkHandle(db);
    return owned.release();
}

std::unique_ptr<Driver> makeDriver(sqlite3 *db, bool owns)
{
    // Takes ownership before the check, so a refused handle is closed if it was to be owned and
    // left open to the caller if not.
    OwnedHandle owned(owns ? db : nullptr);
    checkHandle(db);
    return std::make_unique<SqliteDriver>(db, std::move(owned));
}

}  // namespace korva::data::sqlite
