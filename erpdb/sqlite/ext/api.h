#pragma once
// What the routines share. These sources are built twice: into the loadable
// extension (every sqlite3_* call goes through the table the loader hands over)
// and, with SQLITE_CORE defined, into the erpdb library for in-process use.

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korva::erpdb {
struct Table;
}

namespace korva::erpdb::ext {

// A failure of a routine, with the SQLite result code its caller sees.
class SqlError : public std::runtime_error {
public:
    explicit SqlError(const std::string &message, int code = SQLITE_ERROR) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

[[noreturn]] void fail(const std::string &message);

struct Session;

// A prepared statement that is finalized on every path.
class Stmt {
public:
    Stmt(sqlite3 *db, const std::string &sql);
    // The connection's own copy of `sql`, prepared once for the life of the
    // connection (the routines a window calls once per row would otherwise
    // prepare it again on every call), and reset instead of finalized here.
    Stmt(sqlite3 *db, const std::string &sql, Session &cache);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    Stmt &bind(int i, std::int64_t v);
    Stmt &bind(int i, double v);
    Stmt &bind(int i, std::string_view v);
    Stmt &bind(int i, sqlite3_value *v);
    Stmt &bindNull(int i);
    Stmt &bind(int i, const std::optional<double> &v) { return v ? bind(i, *v) : bindNull(i); }
    Stmt &bind(int i, const std::optional<std::string> &v) { return v ? bind(i, std::string_view(*v)) : bindNull(i); }

    bool step();  // true while there is a row
    void run();   // steps to the end
    // Ready to run again; with `keepBindings`, with the values bound so far.
    void reset(bool keepBindings = false);

    bool isNull(int c) const;
    std::int64_t integer(int c) const;
    double real(int c) const;
    std::string text(int c) const;
    std::optional<double> number(int c) const;
    std::optional<std::string> optText(int c) const;
    sqlite3_value *value(int c) const;

private:
    sqlite3 *db_;
    sqlite3_stmt *st_ = nullptr;
    bool cached_ = false;
};

void exec(sqlite3 *db, const std::string &sql);

// A routine's writes are all or nothing, inside the caller's transaction if
// there is one; a statement that calls the routine would otherwise keep the
// writes made before a failure.
class Savepoint {
public:
    explicit Savepoint(sqlite3 *db);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    void release();

private:
    sqlite3 *db_;
    bool done_ = false;
};

struct Inconsistency {
    std::optional<double> company;
    std::optional<std::string> date;
    std::optional<double> key;
    std::optional<std::string> kind;
    std::optional<std::string> document;
    std::optional<std::string> description;
};

// State of one connection: what the ERP keeps per database session.
struct Session {
    int refs = 0;  // one per registered function; the last release frees it
    std::optional<double> company;
    std::string user;  // upper case; empty when none was set
    std::string id;
    std::vector<Inconsistency> pending;
    // The operation of the open transaction in the change history; empty
    // between transactions.
    struct Operation {
        std::string id;
        std::string time;
    };
    Operation operation;
    std::uint64_t operations = 0;
    // The table whose history the running routine records itself (see
    // OwnHistory); empty otherwise.
    std::string ownHistory;
    // Statements kept prepared (see Stmt); finalized when the connection
    // closes, before SQLite checks that none is left.
    std::vector<std::pair<std::string, sqlite3_stmt *>> statements;
};

inline Session &session(sqlite3_context *ctx) { return *static_cast<Session *>(sqlite3_user_data(ctx)); }
inline sqlite3 *dbOf(sqlite3_context *ctx) { return sqlite3_context_db_handle(ctx); }

// Runs a routine's body, turning any exception into the call's error.
template <class F>
void guarded(sqlite3_context *ctx, F &&body) noexcept
{
    try {
        body();
    } catch (const SqlError &e) {
        sqlite3_result_error(ctx, e.what(), -1);
        sqlite3_result_error_code(ctx, e.code());
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(ctx);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// Arguments. NULL gives nullopt; a value of the wrong kind fails naming `what`.
std::optional<double> argNumber(sqlite3_value *v, const char *what);
std::optional<std::string> argText(sqlite3_value *v);
std::optional<long> argDate(sqlite3_value *v, const char *what);  // days since 1970-01-01

void resultNumber(sqlite3_context *ctx, double v);
void resultText(sqlite3_context *ctx, const std::string &s);
std::string formatNumber(double v);

// Dates as days since 1970-01-01.
long daysFromCivil(int y, int m, int d);
void civilFromDays(long days, int &y, int &m, int &d);
std::optional<long> parseIsoDate(std::string_view text);  // "YYYY-MM-DD" with an optional time after it
std::string isoDate(long days);
std::string brDate(long days);  // dd/mm/yyyy

std::string trim(std::string_view s);
std::string upperAscii(std::string_view s);

// Sequences: reserves `count` values at once and returns the first; values
// step by the sequence's increment, returned in `increment`.
std::int64_t reserveSequence(sqlite3 *db, std::string_view qualifiedName, std::int64_t count,
                             std::int64_t *increment = nullptr);

struct RoutineEntry {
    const char *name;
    int args;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
    int flags;
};

std::vector<RoutineEntry> sessionFunctions();
std::vector<RoutineEntry> costingFunctions();
std::vector<RoutineEntry> accountingFunctions();
std::vector<RoutineEntry> historyFunctions();
void registerViews(sqlite3 *db);
// Ends the history's operation with each transaction of the connection.
void watchTransactions(sqlite3 *db, Session &s);
// The summary row of a copy (into `period`, from `source`) or of an import
// (mode "S" or "A") in the change history, in the operation of its rows.
void recordCopy(sqlite3 *db, Session &s, double period, double source);
void recordImport(sqlite3 *db, Session &s, const std::string &mode, double period);

// A routine that writes many rows of one table (an import of 100,000 prices)
// records their history itself, 64 rows an insert, while the table's triggers
// skip them: the rows the triggers would write, for about 60 % of their
// cost. Only for a table whose history is one numeric column beside its key,
// its period (ID_BASE_CUSTO) and one numeric identity column; and only while
// the table's triggers are there and know to skip (the history is off
// without them; older triggers record the rows themselves). Scoped: the
// triggers record again once it is gone, whatever happened.
//
// When the only triggers on the table are those history triggers (and the
// history table has none on insert), the connection's triggers are switched
// off until finish(): a trigger that would only find it has nothing to do
// still starts once per row: about a third of what the history cost an
// import of 100,000 prices.
// Statements prepared meanwhile are prepared again when the switch goes back
// (SQLite does so for every statement when the setting changes).
class OwnHistory {
public:
    OwnHistory(sqlite3 *db, Session &s, const Table &t);
    ~OwnHistory();
    OwnHistory(const OwnHistory &) = delete;
    OwnHistory &operator=(const OwnHistory &) = delete;

    // A row inserted ('I'), changed ('A') or removed ('E'), with its key, its
    // identity, its period and the recorded column's value before and after.
    void record(char action, std::int64_t key, const std::optional<double> &identity, double period,
                const std::optional<double> &before, const std::optional<double> &after);
    // Writes the rows still held and switches the triggers back on: once the
    // routine's writes of the table are done, before anything else it writes.
    void finish();

private:
    static constexpr std::size_t kBatch = 64;
    static constexpr int kShared = 5;
    static constexpr int kPerRow = 7;
    struct Row {
        char action;
        std::int64_t key;
        std::optional<double> identity;
        double period;
        std::optional<double> before, after;
    };
    struct Shared {
        std::string operation, time;
        std::optional<std::string> databaseUser, erpUser;
        std::string table, column;
    };
    std::unique_ptr<Stmt> prepare(std::size_t rows) const;
    void write(Stmt &insert);
    void resumeTriggers();

    Session &session_;
    sqlite3 *db_ = nullptr;
    std::string schema_;  // of the table and of its history
    Shared shared_;
    std::unique_ptr<Stmt> batch_;  // null when the triggers record
    std::vector<Row> pending_;
    bool triggersPaused_ = false;
};

}  // namespace korva::erpdb::ext
