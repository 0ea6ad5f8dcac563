#pragma once
// A named database connection shared by every query of the module.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/driver.h"
#include "korva/host_handle.h"

namespace korva::data {

class Query;

class Connection {
public:
    explicit Connection(std::string name = "Data_Base");
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const std::string &name() const { return name_; }
    // The open connection with this name, if any was created.
    static Connection *find(const std::string &name);

    // The parameter list: name=value lines. Replaceable while closed, and while
    // working on an adopted connection (whose parameters describe the session,
    // not how to open it); never while a connection of its own is open.
    void setParams(const std::vector<std::string> &lines);
    void setParamsText(const std::string &text);  // one name=value per line
    const std::vector<std::string> &params() const { return params_; }
    std::string paramText() const;
    // Value of a parameter, compared without case; empty when absent.
    std::string param(const std::string &name) const;
    bool hasParam(const std::string &name) const;

    // Backend used when the connection opens by itself: "SQLITE" ("SERVER NAME"
    // is the database folder, "SQLITE EXTENSION" a loadable extension) or
    // "POSTGRES" ("SERVER NAME" is the connection string, "USER NAME" and
    // "PASSWORD" the login).
    void setDriverName(std::string name);
    const std::string &driverName() const { return driverName_; }

    // Runs after the connection has opened by itself, never after adopt().
    std::function<void(Connection &)> afterConnect;

    void open();  // opens its own connection (no-op when open)
    void close(); // closes every query first; frees an own connection, forgets an adopted one
    bool isOpen() const { return driver_ != nullptr; }

    // Works on the host's connection: same session and transaction; never closes it.
    void adopt(const KorvaHostHandle &handle);
    // Forgets the adopted handle, closing the queries first.
    void detach();
    // Uses a driver created elsewhere (tests, tools).
    void attachDriver(std::unique_ptr<Driver> driver);

    // One transaction at a time. Saving goes through Transaction (below),
    // which joins an open transaction instead of failing on it.
    bool inTransaction() const;
    void startTransaction(bool forWrite = true);
    // Commits, then tells every waiting action that the work is permanent.
    void commit();
    // Rolls back, then tells every waiting action that its work is undone.
    void rollback();
    // Runs `action(true)` once the transaction open now has committed, or
    // `action(false)` once it has been rolled back (or the connection closed
    // in it). What a dataset wrote is forgotten from its cache only then.
    void onTransactionEnd(std::function<void(bool committed)> action);

    const Dialect &dialect() const;
    Driver &driver() const;  // throws when closed

    // Runs one statement with positional values, for routines that need no dataset.
    std::int64_t execute(const std::string &sql);

    // Queries register themselves; closing the connection closes them.
    void registerQuery(Query *q);
    void unregisterQuery(Query *q);
    void closeQueries();
    const std::vector<Query *> &queries() const { return queries_; }

private:
    std::string name_;
    std::string driverName_ = "SQLITE";
    std::vector<std::string> params_;
    std::unique_ptr<Driver> driver_;
    std::vector<Query *> queries_;
    friend class Transaction;
    std::vector<std::function<void(bool)>> endActions_;
    int savepoints_ = 0;
    void endTransaction(bool committed);
};

// One unit of work, undone when it leaves scope uncommitted. With no
// transaction open it begins one (on SQLite taking the write lock at once when
// `forWrite`) and its commit is the transaction's. Inside an open transaction
// (an outer scope's, one started by hand, the host's) it works in a savepoint:
// its commit releases the savepoint, its failure rolls back its own writes
// only, and the outermost commit makes them permanent. Never hold one while
// the user is asked something: on SQLite every other writer waits for it.
class Transaction {
public:
    explicit Transaction(Connection &db, bool forWrite = true);
    ~Transaction();
    void commit();
    // Whether this scope began the transaction (rather than joining one).
    bool outermost() const { return savepoint_.empty(); }
    Connection &connection() const { return db_; }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
private:
    void undo();
    Connection &db_;
    std::string savepoint_;
    std::size_t actionsMark_ = 0;  // end actions registered before this scope
    bool done_ = false;
};

}  // namespace korva::data
