#include "data/postgres_driver.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "data/connection.h"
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
        return "CAST(date_trunc('month', " + std::string(e) + ") AS date)";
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
    throw DatabaseError(msg, state);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string sqlDateTime(DateTime d)
{
    return d.toIso();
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
        if (columns_.empty()) {
            const int n = PQnfields(res_);
            for (int i = 0; i < n; ++i) columns_.push_back({PQfname(res_, i), typeOf(PQftype(res_, i))});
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
            if (v.text()->empty()) return;  // empty text is stored as null
            texts_[i] = std::string(*v.text());
            break;
        case ValueType::DateTime:
            // Typed by the context, so that a date column is compared as a date.
            texts_[i] = sqlDateTime(v.toDateTime());
            break;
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
    }

    void read(int r, int c, Value &out, TextArena &arena) const
    {
        if (PQgetisnull(res_, r, c)) {
            out = Value();
            return;
        }
        const char *p = PQgetvalue(res_, r, c);
        const std::string_view s(p, static_cast<std::size_t>(PQgetlength(res_, r, c)));
        switch (columns_[static_cast<std::size_t>(c)].type) {
        case FieldType::Float:
            if (s == "t" || s == "f") {
                out = Value(s == "t" ? 1.0 : 0.0);
                return;
            }
            if (auto n = parseNumber(s)) {
                out = Value(*n);
                return;
            }
            break;
        case FieldType::DateTime:
            if (auto d = DateTime::parseIso(s.substr(0, std::min<std::size_t>(s.size(), 23)))) {
                out = Value(*d);
                return;
            }
            break;
        case FieldType::Blob:
            if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
                Blob b;
                b.reserve((s.size() - 2) / 2);
                for (std::size_t i = 2; i + 1 < s.size(); i += 2)
                    b.push_back(static_cast<unsigned char>(hexDigit(s[i]) * 16 + hexDigit(s[i + 1])));
                out = Value(b);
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
    std::vector<std::string> texts_;
    std::vector<const char *> pointers_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

class PgDriver final : public Driver {
public:
    PgDriver(PGconn *conn, bool owns) : conn_(conn), owns_(owns) {}
    ~PgDriver() override
    {
        if (owns_) PQfinish(conn_);
    }
    const Dialect &dialect() const override { return kDialect; }
    std::unique_ptr<Statement> prepare(const std::string &sql, int slotCount) override
    {
        if (PQstatus(conn_) != CONNECTION_OK) throw DatabaseError(PQerrorMessage(conn_), "08006");
        return std::make_unique<PgStatement>(conn_, sql, slotCount, &counter_);
    }
    void begin(bool) override { exec("BEGIN"); }
    void commit() override { exec("COMMIT"); }
    void rollback() override { exec("ROLLBACK"); }
    bool inTransaction() const override
    {
        const PGTransactionStatusType t = PQtransactionStatus(conn_);
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }
    bool ownsConnection() const override { return owns_; }
    void *nativeHandle() const override { return conn_; }

private:
    void exec(const char *sql)
    {
        PGresult *r = PQexec(conn_, sql);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) raiseResult(conn_, r);
        PQclear(r);
    }
    PGconn *conn_;
    bool owns_;
    std::uint64_t counter_ = 0;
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
}

PGconn *connect(const std::string &conninfo, const std::string &user, const std::string &password)
{
    const char *keys[] = {"dbname", "user", "password", "client_encoding", nullptr};
    const char *values[] = {conninfo.c_str(), user.empty() ? nullptr : user.c_str(),
                            password.empty() ? nullptr : password.c_str(), "UTF8", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message is libpq's; it never holds the password.
        std::string msg = PQerrorMessage(conn);
        PQfinish(conn);
        while (!msg.empty() && msg.back() == '\n') msg.pop_back();
        throw DatabaseError("cannot connect to PostgreSQL: " + msg, "08001");
    }
    PQsetNoticeProcessor(conn, quietNotices, nullptr);
    try {
        checkHandle(conn);
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    return conn;
}

std::unique_ptr<Driver> makeDriver(PGconn *conn, bool owns)
{
    try {
        checkHandle(conn);
    } catch (...) {
        if (owns) PQfinish(conn);
        throw;
    }
    return std::make_unique<PgDriver>(conn, owns);
}

void registerDriver()
{
    Connection::registerDriver("POSTGRES", [](const Connection &c) {
        const std::string server = c.param("SERVER NAME");
        if (server.empty()) throw Error("parameter SERVER NAME (the PostgreSQL connection string) is not set");
        return makeDriver(connect(server, c.param("USER NAME"), c.param("PASSWORD")), true);
    });
    Connection::registerAdopter(KORVA_BACKEND_POSTGRES,
                                [](void *conn) { return makeDriver(static_cast<PGconn *>(conn), false); });
}

}  // namespace korva::data::postgres
