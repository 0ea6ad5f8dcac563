#include "data/postgres_driver.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "data/digits.h"
#include "data/error.h"
#include "data/sql_text.h"

namespace korva::data::postgres {

namespace {

// Type OIDs of the server's built-in types.
enum Oid_ : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
    kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184,
    kNumeric = 1700
};

class PgDialect final : public Dialect {
public:
    std::string name() const override { return "postgres"; }
    std::string nextValue(std::string_view sequence) const override
    {
        return "nextval(" + quoteText(trimBlanks(sequence)) + ")";
    }
    std::string serverClock() const override { return "LOCALTIMESTAMP(0)"; }
    // The login: after SET ROLE (the module's own connection) current_user
    // names the role instead.
    std::string currentUser() const override { return "session_user"; }
    // KORVA.PKG_KORVA.GET_EMPRESA lives in schema korva as "pkg_korva.get_empresa".
    std::string callFunction(std::string_view name, std::string_view arguments) const override
    {
        const std::string n = lowerAscii(trimBlanks(name));
        const std::size_t dot = n.find('.');
        const std::string routine = dot == std::string::npos
                                        ? quoteIdentifier(n)
                                        : quoteIdentifier(n.substr(0, dot)) + "." + quoteIdentifier(n.substr(dot + 1));
        return routine + "(" + std::string(arguments) + ")";
    }
    std::string callProcedure(std::string_view name, std::string_view arguments) const override
    {
        return "SELECT " + callFunction(name, arguments);
    }
    std::string dateFromText(std::string_view e) const override
    {
        return "to_date(" + std::string(e) + ", 'DD/MM/YYYY')";
    }
    std::string firstDayOfMonth(std::string_view e) const override
    {
        // The inner cast gives a parameter a type even when its value is null.
        return "CAST(date_trunc('month', CAST(" + std::string(e) + " AS timestamp)) AS date)";
    }
    std::string numberRowsFromJson(std::string_view parameter, int columns) const override
    {
        std::string r = "SELECT ";
        for (int c = 0; c < columns; ++c)
            r += (c ? ", " : "") + std::string("CAST(e ->> ") + std::to_string(c) + " AS numeric) c" +
                 std::to_string(c + 1);
        return r + " FROM json_array_elements(CAST(" + std::string(parameter) + " AS json)) WITH ORDINALITY AS t(e, n) ORDER BY n";
    }
    // Through numeric, so that a double keeps 15 significant digits and no
    // exponent; trim_scale drops the zeros a numeric keeps from its scale.
    std::string numberAsText(std::string_view e, std::string_view decimal) const override
    {
        return "REPLACE(CAST(trim_scale(CAST(" + std::string(e) + " AS numeric)) AS VARCHAR), '.', " +
               std::string(decimal) + ")";
    }
    std::string dateAsText(std::string_view e) const override
    {
        const std::string t = "CAST(" + std::string(e) + " AS timestamp)";
        return "CASE WHEN " + t + " = date_trunc('day', " + t + ") THEN to_char(" + t + ", 'DD/MM/YYYY') ELSE to_char(" +
               t + ", 'DD/MM/YYYY HH24:MI:SS') END";
    }
    std::string placeholder(int slot) const override { return "$" + std::to_string(slot + 1); }
    // The server checks that the login is a member of the role; a role needs no
    // password of its own there.
    std::string enableRole(std::string_view role) const override
    {
        return "SET ROLE " + quoteIdentifier(lowerAscii(trimBlanks(role)));
    }
};

const PgDialect kDialect;

FieldType typeOf(Oid oid)
{
    switch (oid) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kNumeric: return FieldType::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz: return FieldType::DateTime;
    case kBytea: return FieldType::Blob;
    default: return FieldType::Text;
    }
}

// varchar(n) and char(n) carry n plus the size of a length header in their
// type modifier; -1 means no limit.
int textSize(Oid type, int modifier)
{
    constexpr int kHeader = 4;
    return (type == kVarchar || type == kBpchar) && modifier > kHeader ? modifier - kHeader : 0;
}

[[noreturn]] void raiseResult(PGconn *conn, PGresult *res)
{
    std::string msg, state;
    if (res) {
        if (const char *p = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) msg = p;
        if (const char *s = PQresultErrorField(res, PG_DIAG_SQLSTATE)) state = s;
        if (msg.empty()) msg = PQresultErrorMessage(res);
        PQclear(res);
    }
    if (msg.empty()) msg = PQerrorMessage(conn);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    // libpq words a lost server in its own text, without a SQLSTATE: give it
    // the server's code for a failed connection, so callers can tell it apart.
    if (state.empty() && PQstatus(conn) == CONNECTION_BAD) state = "08006";
    throw DatabaseError(msg, state);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// How the server writes dates and times as text: its DateStyle, which libpq
// always knows (the server reports every change). The host's session is shared,
// so the driver reads whatever style the host chose instead of setting one.
enum class DateStyle { Iso, SqlDmy, SqlMdy, German, PostgresDmy, PostgresMdy };

DateStyle dateStyleOf(const char *setting)
{
    // Reported as "<output style>, <field order>": "ISO, MDY", "SQL, DMY", "German, DMY".
    const std::string_view s = setting ? setting : "ISO";
    const bool dmy = s.find("DMY") != std::string_view::npos;
    if (s.starts_with("SQL")) return dmy ? DateStyle::SqlDmy : DateStyle::SqlMdy;
    if (s.starts_with("German")) return DateStyle::German;
    if (s.starts_with("Postgres")) return dmy ? DateStyle::PostgresDmy : DateStyle::PostgresMdy;
    return DateStyle::Iso;
}

// "HH:MM:SS" with an optional fraction (kept to milliseconds) at `pos`.
bool timeAt(std::string_view s, std::size_t &pos, int &h, int &mi, int &se, int &ms)
{
    if (!digitsAt(s, pos, 2, h) || s.size() < pos + 8 || s[pos + 2] != ':' || !digitsAt(s, pos + 3, 2, mi) ||
        s[pos + 5] != ':' || !digitsAt(s, pos + 6, 2, se))
        return false;
    pos += 8;
    ms = 0;
    if (pos < s.size() && s[pos] == '.') {
        int n = 0;
        for (++pos; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos)
            if (n < 3) ms = ms * 10 + (s[pos] - '0'), ++n;
        if (n == 0) return false;
        while (n < 3) ms *= 10, ++n;
    }
    return true;
}

int monthOf(std::string_view name)
{
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == kMonths[i]) return i + 1;
    return 0;
}

// A date, timestamp or timestamp with time zone as the server wrote it in
// `style`; the zone is dropped (the time is already the session's local time).
// Nothing for what a DateTime cannot hold: infinity, years before Christ or
// after 9999.
std::optional<DateTime> serverDateTime(std::string_view s, DateStyle style)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, ms = 0;
    std::size_t pos = 0;
    if ((style == DateStyle::PostgresMdy || style == DateStyle::PostgresDmy) && !s.empty() && s[0] >= 'A') {
        // "Wed Jan 31 10:20:30.5 2024 UTC", day first in DMY: "Wed 31 Jan ...".
        if (s.size() < 24 || s[3] != ' ' || s[10] != ' ') return std::nullopt;
        const bool dmy = style == DateStyle::PostgresDmy;
        mo = monthOf(s.substr(dmy ? 7 : 4, 3));
        if (!mo || s[dmy ? 6 : 7] != ' ' || !digitsAt(s, dmy ? 4 : 8, 2, d)) return std::nullopt;
        pos = 11;
        if (!timeAt(s, pos, h, mi, se, ms) || pos + 5 > s.size() || s[pos] != ' ' || !digitsAt(s, pos + 1, 4, y))
            return std::nullopt;
        pos += 5;
    } else {
        bool ok = s.size() >= 10;
        switch (style) {
        case DateStyle::Iso:
            ok = ok && digitsAt(s, 0, 4, y) && s[4] == '-' && digitsAt(s, 5, 2, mo) && s[7] == '-' && digitsAt(s, 8, 2, d);
            break;
        case DateStyle::SqlMdy:
        case DateStyle::PostgresMdy: {
            const char sep = style == DateStyle::SqlMdy ? '/' : '-';
            ok = ok && digitsAt(s, 0, 2, mo) && s[2] == sep && digitsAt(s, 3, 2, d) && s[5] == sep && digitsAt(s, 6, 4, y);
            break;
        }
        case DateStyle::SqlDmy:
        case DateStyle::German:
        case DateStyle::PostgresDmy: {
            const char sep = style == DateStyle::SqlDmy ? '/' : style == DateStyle::German ? '.' : '-';
            ok = ok && digitsAt(s, 0, 2, d) && s[2] == sep && digitsAt(s, 3, 2, mo) && s[5] == sep && digitsAt(s, 6, 4, y);
            break;
        }
        }
        if (!ok) return std::nullopt;
        pos = 10;
        if (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T') && pos + 1 < s.size() && s[pos + 1] >= '0' &&
            s[pos + 1] <= '9') {
            ++pos;
            if (!timeAt(s, pos, h, mi, se, ms)) return std::nullopt;
        }
    }
    // What may follow is the zone of a timestamp with time zone ("+00", "-03:30",
    // " UTC"), never more digits of a longer year, nor an era.
    const std::string_view rest = s.substr(pos);
    if (!rest.empty() && ((rest[0] != ' ' && rest[0] != '+' && rest[0] != '-') || rest.ends_with(" BC")))
        return std::nullopt;
    try {
        return DateTime::fromParts(y, mo, d, h, mi, se, ms);
    } catch (const ConversionError &) {
        return std::nullopt;
    }
}

// bytea as the server writes it: hex ("\x0102") or, with bytea_output set to
// escape by the host, printable bytes as they are, "\\" and "\ooo".
std::optional<Blob> serverBytes(std::string_view s)
{
    Blob b;
    if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
        if (s.size() % 2) return std::nullopt;
        b.reserve((s.size() - 2) / 2);
        for (std::size_t i = 2; i < s.size(); i += 2) {
            const int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            b.push_back(static_cast<unsigned char>(hi * 16 + lo));
        }
        return b;
    }
    b.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            b.push_back(static_cast<unsigned char>(s[i]));
        } else if (i + 1 < s.size() && s[i + 1] == '\\') {
            b.push_back('\\');
            ++i;
        } else {
            int v = 0;
            for (std::size_t k = 1; k <= 3; ++k) {
                if (i + k >= s.size() || s[i + k] < '0' || s[i + k] > '7') return std::nullopt;
                v = v * 8 + (s[i + k] - '0');
            }
            b.push_back(static_cast<unsigned char>(v));
            i += 3;
        }
    }
    return b;
}

class PgStatement final : public Statement {
public:
    PgStatement(PGconn *conn, std::string sql, int slots, std::uint64_t *counter)
        : conn_(conn), sql_(std::move(sql)), slots_(slots), counter_(counter) {}
    ~PgStatement() override
    {
        if (res_) PQclear(res_);
        if (!prepared_.empty() && PQtransactionStatus(conn_) != PQTRANS_INERROR) {
            PGresult *r = PQexec(conn_, ("DEALLOCATE " + prepared_).c_str());
            PQclear(r);
        }
    }

    void execute(std::span<const Value> values) override
    {
        if (res_) {
            PQclear(res_);
            res_ = nullptr;
        }
        row_ = 0;
        if (static_cast<int>(values.size()) < slots_) throw Error("statement expects more values than given");
        types_.assign(static_cast<std::size_t>(slots_), 0);
        texts_.assign(static_cast<std::size_t>(slots_), std::string());
        pointers_.assign(static_cast<std::size_t>(slots_), nullptr);
        lengths_.assign(static_cast<std::size_t>(slots_), 0);
        formats_.assign(static_cast<std::size_t>(slots_), 0);
        lastTypes_.resize(static_cast<std::size_t>(slots_), 0);
        for (int i = 0; i < slots_; ++i) bind(static_cast<std::size_t>(i), values[static_cast<std::size_t>(i)]);

        PGresult *res = nullptr;
        if (++runs_ == 2 && prepared_.empty()) {
            // Run a second time: worth a server-side prepared statement.
            const std::string name = "korva_" + std::to_string(++*counter_);
            PGresult *p = PQprepare(conn_, name.c_str(), sql_.c_str(), slots_, types_.data());
            if (PQresultStatus(p) != PGRES_COMMAND_OK) raiseResult(conn_, p);
            PQclear(p);
            prepared_ = name;
            preparedTypes_ = types_;
        }
        if (!prepared_.empty() && types_ == preparedTypes_) {
            res = PQexecPrepared(conn_, prepared_.c_str(), slots_, pointers_.data(), lengths_.data(), formats_.data(), 0);
        } else {
            res = PQexecParams(conn_, sql_.c_str(), slots_, types_.data(), pointers_.data(), lengths_.data(),
                               formats_.data(), 0);
        }
        const ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) raiseResult(conn_, res);
        res_ = res;
        dateStyle_ = dateStyleOf(PQparameterStatus(conn_, "DateStyle"));
        if (columns_.empty()) {
            const int n = PQnfields(res_);
            for (int i = 0; i < n; ++i)
                columns_.push_back({PQfname(res_, i), typeOf(PQftype(res_, i)), textSize(PQftype(res_, i), PQfmod(res_, i))});
        }
    }

    const std::vector<ColumnInfo> &columns() const override { return columns_; }

    bool fetch(Value *row, TextArena &arena) override
    {
        if (!res_ || row_ >= PQntuples(res_)) return false;
        for (int c = 0; c < static_cast<int>(columns_.size()); ++c) read(row_, c, row[c], arena);
        ++row_;
        return true;
    }

    std::int64_t rowsAffected() const override
    {
        if (!res_) return 0;
        const char *n = PQcmdTuples(res_);
        return n && *n ? std::strtoll(n, nullptr, 10) : 0;
    }

private:
    void bind(std::size_t i, const Value &v)
    {
        if (v.isNull() || (v.text() && v.text()->empty())) {
            // A null (empty text is stored as null) keeps the type this slot had
            // before: the statement was understood with it, and stays prepared.
            types_[i] = lastTypes_[i];
            return;
        }
        switch (v.type()) {
        case ValueType::Null: return;
        case ValueType::Float: {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, v.toFloat());
            texts_[i].assign(buf, r.ptr);
            // numeric, as the ERP's numbers are: a float8 value compared with a
            // numeric key would turn the column to float8 and miss its index.
            types_[i] = kNumeric;
            break;
        }
        case ValueType::Integer:
            texts_[i] = std::to_string(v.toInteger());
            types_[i] = kInt8;
            break;
        case ValueType::Text:
            texts_[i] = std::string(*v.text());
            break;
        case ValueType::DateTime: {
            // A day travels as a date, a moment as a timestamp. The server widens a
            // date to a timestamp where it meets one, so either type compares with
            // date and timestamp columns alike, goes into both, and keeps its type
            // in COALESCE or a bare SELECT; a date also keeps date arithmetic
            // (date - date is a number of days). ISO text reads the same in every DateStyle.
            const DateTime d = v.toDateTime();
            texts_[i] = d.toIso();
            types_[i] = d.hasTime() ? kTimestamp : kDate;
            break;
        }
        case ValueType::Blob: {
            const std::string_view b = v.blobBytes();
            texts_[i] = std::string(b);
            types_[i] = kBytea;
            formats_[i] = 1;
            lengths_[i] = static_cast<int>(b.size());
            break;
        }
        }
        pointers_[i] = texts_[i].c_str();
        lastTypes_[i] = types_[i];
    }

    void read(int r, int c, Value &out, TextArena &arena) const
    {
        if (PQgetisnull(res_, r, c)) {
            out.setNull();
            return;
        }
        const char *p = PQgetvalue(res_, r, c);
        const std::string_view s(p, static_cast<std::size_t>(PQgetlength(res_, r, c)));
        switch (columns_[static_cast<std::size_t>(c)].type) {
        case FieldType::Float:
            if (s == "t" || s == "f") {
                out.setFloat(s == "t" ? 1.0 : 0.0);
                return;
            }
            if (auto n = parseNumber(s)) {
                out.setFloat(*n);
                return;
            }
            break;
        case FieldType::DateTime:
            if (auto d = serverDateTime(s, dateStyle_)) {
                out.setDateTime(*d);
                return;
            }
            break;
        case FieldType::Blob:
            if (auto b = serverBytes(s)) {
                out = Value(*b);
                return;
            }
            break;
        default: break;
        }
        out.setBorrowed(s, arena);
    }

    PGconn *conn_;
    std::string sql_;
    int slots_;
    std::uint64_t *counter_;
    PGresult *res_ = nullptr;
    int row_ = 0;
    int runs_ = 0;
    std::string prepared_;
    std::vector<Oid> preparedTypes_;
    std::vector<ColumnInfo> columns_;
    std::vector<Oid> types_;
    std::vector<Oid> lastTypes_;  // per slot, the type of its last value that was not null
    DateStyle dateStyle_ = DateStyle::Iso;
    std::vector<std::string> texts_;
    std::vector<const char *> pointers_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

// Owns a connection: finished when the owner goes, however it goes.
struct FinishConnection {
    void operator()(PGconn *conn) const { PQfinish(conn); }
};
using OwnedConnection = std::unique_ptr<PGconn, FinishConnection>;

class PgDriver final : public Driver {
public:
    // `owned` holds `conn` when the driver owns it, and nothing otherwise.
    PgDriver(PGconn *conn, OwnedConnection owned) : conn_(conn), owned_(std::move(owned)) {}
    const Dialect &dialect() const override { return kDialect; }
    std::unique_ptr<Statement> prepare(const std::string &sql, int slotCount) override
    {
        if (PQstatus(conn_) != CONNECTION_OK) throw DatabaseError(PQerrorMessage(conn_), "08006");
        return std::make_unique<PgStatement>(conn_, sql, slotCount, &preparedNames);
    }
    void begin(bool) override { exec("BEGIN"); }
    void commit() override { exec("COMMIT"); }
    void rollback() override { exec("ROLLBACK"); }
    bool inTransaction() const override
    {
        const PGTransactionStatusType t = PQtransactionStatus(conn_);
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }
    bool ownsConnection() const override { return owned_ != nullptr; }
    void *nativeHandle() const override { return conn_; }

private:
    void exec(const char *sql)
    {
        PGresult *r = PQexec(conn_, sql);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) raiseResult(conn_, r);
        PQclear(r);
    }
    PGconn *conn_;
    OwnedConnection owned_;
    // Prepared statements live in the server session, which several drivers
    // may share (the host's and the module's on one adopted connection): their
    // names are numbered once for the whole process so that they never meet.
    static inline std::uint64_t preparedNames = 0;
};

void quietNotices(void *, const char *) {}

}  // namespace

const Dialect &dialect() { return kDialect; }

void checkHandle(PGconn *conn)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        throw Error(std::string("the PostgreSQL connection is not open") + (conn ? ": " + std::string(PQerrorMessage(conn)) : ""));
    const char *scs = PQparameterStatus(conn, "standard_conforming_strings");
    // Literals built from typed text double their quotes; that is only safe when
    // a backslash inside a literal is an ordinary character.
    if (!scs || std::strcmp(scs, "on") != 0)
        throw Error("the PostgreSQL server must run with standard_conforming_strings on");
    // Texts go and come as UTF-8; a host session in another encoding would have
    // the server convert them wrongly both ways.
    const char *encoding = PQparameterStatus(conn, "client_encoding");
    if (!encoding || std::strcmp(encoding, "UTF8") != 0)
        throw Error(std::string("the PostgreSQL session must use the UTF8 client encoding, not ") +
                    (encoding ? encoding : "an unknown one"));
}

PGconn *connect(const std::string &conninfo, const std::string &user, const std::string &password)
{
    const char *keys[] = {"dbname", "user", "password", "client_encoding", nullptr};
    const char *values[] = {conninfo.c_str(), user.empty() ? nullptr : user.c_str(),
                            password.empty() ? nullptr : password.c_str(), "UTF8", nullptr};
    // Whatever fails below finishes the connection on the way out.
    OwnedConnection conn(PQconnectdbParams(keys, values, 1));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        // The message is libpq's; it never holds the password.
        std::string msg = PQerrorMessage(conn.get());
        while (!msg.empty() && msg.back() == '\n') msg.pop_back();
        throw DatabaseError("cannot connect to PostgreSQL: " + msg, "08001");
    }
    PQsetNoticeProcessor(conn.get(), quietNotices, nullptr);
    checkHandle(conn.get());
    return conn.release();
}

std::unique_ptr<Driver> makeDriver(PGconn *conn, bool owns)
{
    OwnedConnection owned(owns ? conn : nullptr);
    checkHandle(conn);
    return std::make_unique<PgDriver>(conn, std::move(owned));
}

}  // namespace korva::data::postgres
