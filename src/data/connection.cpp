/*
 * Opens a database through one of two backends, or works over a connection the host already holds,
 * and runs transactions on it. Parameters and the driver name are consulted when the connection
 * opens by itself; the resulting driver then carries out statements and transaction calls. Actions
 * registered inside a transaction wait in one list that the connection and its nested transaction
 * scopes share, and they learn the outcome when the work commits or is undone. Closing settles
 * those actions first, then the queries, then drops the driver.
 */
#include "data/connection.h"

#include <algorithm>
#include <iterator>

#include "data/error.h"
#include "data/query.h"
#include "data/sql_text.h"
#include "data/postgres_driver.h"
#include "data/sqlite_driver.h"

namespace korva::data {

namespace {

// Keys are upper-cased names, so lookup ignores case. The map holds plain pointers and owns no
// connection.
std::map<std::string, Connection *> &registry()
{
    static std::map<std::string, Connection *> r;
    return r;
}

// The two backends are reached from here only, through makeDriver: by the
// driver name when the connection opens by itself, by the handle's backend
// when it adopts the host's connection.
enum class Backend { Sqlite, Postgres };

Backend backendNamed(const std::string &driverName)
{
    if (driverName == "SQLITE") return Backend::Sqlite;
    if (driverName == "POSTGRES") return Backend::Postgres;
    throw Error("no database driver named " + driverName);
}

Backend backendOf(const KorvaHostHandle &handle)
{
    switch (handle.backend) {
    case KORVA_BACKEND_SQLITE: return Backend::Sqlite;
    case KORVA_BACKEND_POSTGRES: return Backend::Postgres;
    }
    // Reached when the host's number matches neither known backend.
    throw Error("unsupported backend in the host handle");
}

// A driver over the host's connection when `adopted` is given (never closed
// by the module); otherwise one over a connection of its own, opened from the
// parameters.
std::unique_ptr<Driver> makeDriver(Backend backend, const Connection &c, void *adopted)
{
    const std::string server = adopted ? std::string() : c.param("SERVER NAME");
    switch (backend) {
    case Backend::Sqlite: {
        if (adopted) return sqlite::makeDriver(static_cast<sqlite3 *>(adopted), false);
        if (server.empty()) throw Error("parameter SERVER NAME (the database folder) is not set");
        std::vector<std::string> extensions;
        if (const std::string ext = c.param("SQLITE EXTENSION"); !ext.empty()) extensions.push_back(ext);
        return sqlite::makeDriver(sqlite::openFolder(server, extensions), true);
    }
    case Backend::Postgres:
        if (adopted) return postgres::makeDriver(static_cast<PGconn *>(adopted), false);
        if (server.empty()) throw Error("parameter SERVER NAME (the PostgreSQL connection string) is not set");
        return postgres::makeDriver(postgres::connect(server, c.param("USER NAME"), c.param("PASSWORD")), true);
    }
    throw Error("unknown backend");
}

}  // namespace

Connection::Connection(std::string name) : name_(std::move(name))
{
    // A second connection with the same name replaces the first in the registry.
    registry()[upperAscii(name_)] = this;
}

Connection::~Connection()
{
    // An exception must not leave a destructor, so a failing close is swallowed and the registry
    // entry is still removed.
    try {
        close();
    } catch (...) {
    }
    auto &r = registry();
    auto it = r.find(upperAscii(name_));
    // The entry may by now belong to a later connection of the same name, which must stay
    // findable.
    if (it != r.end() && it->second == this) r.erase(it);
}

Connection *Connection::find(const std::string &name)
{
    auto &r = registry();
    auto it = r.find(upperAscii(name));
    return it == r.end() ? nullptr : it->second;
}

void Connection::setParams(const std::vector<std::string> &lines)
{
    if (isOpen() && driver_->ownsConnection())
        throw Error("cannot change the parameters of connection " + name_ + " while it is open");
    params_ = lines;
}

void Connection::setParamsText(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Accepts Windows line ends and skips empty lines: "A=1\r\n\r\nB=2" gives the two lines
        // A=1 and B=2.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    setParams(lines);
}

std::string Connection::paramText() const
{
    std::string t;
    for (const auto &l : params_) t += l + "\n";
    return t;
}

std::string Connection::param(const std::string &name) const
{
    for (const auto &l : params_) {
        const std::size_t eq = l.find('=');
        // Only the first equals sign separates, so "SERVER NAME=host=db" yields "host=db". Blanks
        // around the name are ignored, those in the value are kept, and the first matching line
        // wins.
        if (eq != std::string::npos && equalsNoCase(trimBlanks(std::string_view(l).substr(0, eq)), trimBlanks(name)))
            return l.substr(eq + 1);
    }
    return {};
}

// Tells a parameter that is present but empty from one that is absent, which param() cannot.
bool Connection::hasParam(const std::string &name) const
{
    for (const auto &l : params_) {
        const std::size_t eq = l.find('=');
        if (eq != std::string::npos && equalsNoCase(trimBlanks(std::string_view(l).substr(0, eq)), trimBlanks(name))) return true;
    }
    return false;
}

void Connection::setDriverName(std::string name)
{
    if (isOpen()) throw Error("cannot change the driver of connection " + name_ + " while it is open");
    // Stored in upper case because backendNamed compares exactly. An unknown name is accepted here
    // and fails only in open().
    driverName_ = upperAscii(name);
}

void Connection::open()
{
    if (isOpen()) return;
    driver_ = makeDriver(backendNamed(driverName_), *this, nullptr);
    if (afterConnect) {
        try {
            afterConnect(*this);
        } catch (...) {
            // A connection whose setup failed must not stay open, or the next open() would return
            // at once and skip the setup.
            close();
            throw;
        }
    }
}

void Connection::close()
{
    // Actions still waiting are told their work is undone while the driver still exists. Queries
    // close next, and the driver goes last.
    if (!endActions_.empty()) endTransaction(false);
    closeQueries();
    driver_.reset();
}

void Connection::adopt(const KorvaHostHandle &handle)
{
    if (isOpen()) throw Error("connection " + name_ + " is already open");
    if (!handle.connection) throw Error("the host handle holds no connection");
    driver_ = makeDriver(backendOf(handle), *this, handle.connection);
}

void Connection::detach()
{
    close();
}

void Connection::attachDriver(std::unique_ptr<Driver> driver)
{
    if (isOpen()) throw Error("connection " + name_ + " is already open");
    driver_ = std::move(driver);
}

bool Connection::inTransaction() const
{
    return driver_ && driver_->inTransaction();
}

void Connection::startTransaction(bool forWrite)
{
    open();
    if (driver_->inTransaction()) throw Error("connection " + name_ + " is already in a transaction");
    driver_->begin(forWrite);
}

void Connection::commit()
{
    if (!inTransaction()) throw Error("connection " + name_ + " is not in a transaction");
    try {
        // If the commit fails but the transaction survives, the actions stay registered for the
        // next commit or rollback.
        driver_->commit();
    } catch (...) {
        // A commit the server refused ends the transaction on PostgreSQL; a
        // busy SQLite keeps it open for another try or a rollback.
        if (!inTransaction()) endTransaction(false);
        throw;
    }
    endTransaction(true);
}

void Connection::rollback()
{
    if (!inTransaction()) throw Error("connection " + name_ + " is not in a transaction");
    try {
        driver_->rollback();
    } catch (...) {
        if (!inTransaction()) endTransaction(false);
        throw;
    }
    endTransaction(false);
}

void Connection::onTransactionEnd(std::function<void(bool committed)> action)
{
    if (!inTransaction()) throw Error("connection " + name_ + " is not in a transaction");
    endActions_.push_back(std::move(action));
}

void Connection::endTransaction(bool committed)
{
    std::vector<std::function<void(bool)>> actions;
    // The list is emptied before any action runs, so an action may register new ones or close the
    // connection without disturbing this loop or being called twice.
    actions.swap(endActions_);
    savepoints_ = 0;
    for (auto &a : actions) a(committed);
}

const Dialect &Connection::dialect() const
{
    // While closed this is the SQLite dialect whatever driver name is set, so open the connection
    // before building SQL for another backend.
    if (driver_) return driver_->dialect();
    return sqlite::dialect();
}

Driver &Connection::driver() const
{
    if (!driver_) throw Error("connection " + name_ + " is not open");
    return *driver_;
}

std::int64_t Connection::execute(const std::string &sql)
{
    open();
    const Dialect &d = driver_->dialect();
    ParsedSql p = parseSql(sql, [&](int, int slot) { return d.placeholder(slot); });
    // No values are bound here, so a statement with named parameters is rejected before it reaches
    // the database.
    if (!p.names.empty()) throw Error("statement has parameters; use a query: " + p.names.front());
    auto st = driver_->prepare(p.text, 0);
    st->execute({});
    return st->rowsAffected();
}

void Connection::registerQuery(Query *q)
{
    queries_.push_back(q);
}

void Connection::unregisterQuery(Query *q)
{
    queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end());
}

void Connection::closeQueries()
{
    // A query's close handler may open or close others: work on a copy.
    const std::vector<Query *> copy = queries_;
    // A handler may have unregistered a later query in the copy; its pointer is looked up again
    // before it is used.
    for (Query *q : copy)
        if (std::find(queries_.begin(), queries_.end(), q) != queries_.end()) q->close();
}

Transaction::Transaction(Connection &db, bool forWrite) : db_(db)
{
    db_.open();
    if (!db_.inTransaction()) {
        db_.startTransaction(forWrite);
        return;
    }
    actionsMark_ = db_.endActions_.size();
    // The counter restarts when the transaction ends, so two scopes nested in an outer one get
    // korva_sp1 and korva_sp2.
    savepoint_ = "korva_sp" + std::to_string(++db_.savepoints_);
    db_.execute("SAVEPOINT " + savepoint_);
}

Transaction::~Transaction()
{
    if (!done_) {
        try {
            undo();
        } catch (...) {
        }
    }
}

void Transaction::undo()
{
    if (outermost()) {
        if (db_.inTransaction()) db_.rollback();
        return;
    }
    // SQLite ends the whole transaction by itself after some failures (a full
    // disk, an interrupt): then there is no savepoint left to return to.
    if (!db_.inTransaction()) {
        if (!db_.endActions_.empty()) db_.endTransaction(false);
        return;
    }
    // Takes only the actions registered since this scope began: with a mark of 2 and five waiting,
    // the last three are told false and the first two keep waiting for the outer scope.
    std::vector<std::function<void(bool)>> undone(
        std::make_move_iterator(db_.endActions_.begin() + static_cast<std::ptrdiff_t>(actionsMark_)),
        std::make_move_iterator(db_.endActions_.end()));
    db_.endActions_.resize(actionsMark_);
    for (auto &a : undone) a(false);
    db_.execute("ROLLBACK TO SAVEPOINT " + savepoint_);
    // Rolling back to a savepoint leaves it in place, so it is released afterwards.
    db_.execute("RELEASE SAVEPOINT " + savepoint_);
}

void Transaction::commit()
{
    // Releasing a savepoint runs no actions; they wait for the outermost commit. If either branch
    // throws, done_ stays false and the destructor undoes the work.
    if (outermost())
        db_.commit();
    else
        db_.execute("RELEASE SAVEPOINT " + savepoint_);
    done_ = true;
}

}  // namespace korva::data
