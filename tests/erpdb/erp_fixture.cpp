/*
 * Builds demo ERP databases on SQLite or PostgreSQL, opens user sessions on them and runs SQL for
 * the tests. A test gets its database from sharedDemo or makeErpDatabase, takes a connection from
 * connect, and passes it to the SQL helpers, which all go through statementAlone. The shared demos
 * live until the process ends, so ErpTest puts each test in a transaction and rolls it back.
 * Sequence changes on PostgreSQL escape that rollback, which is why endTest has to follow it.
 */
#include "erpdb/erp_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "data/sql_text.h"
#include "data/sqlite_driver.h"
#include "erpdb/erpdb.h"
#include "erpdb/postgres/schema.h"
#include "support/temp_dir.h"
#include "support/test_databases.h"

namespace korva::test {

namespace {

// The counter is shared by the whole process and atomic, so two connections get different names
// even when opened from different threads; the first is Erp_1.
std::string uniqueName()
{
    static std::atomic<int> n{0};
    return "Erp_" + std::to_string(++n);
}

class SqliteErp final : public ErpDatabase {
public:
    // Both variants build the same files; inProcess changes only how connect reaches them.
    SqliteErp(double scale, bool inProcess) : inProcess_(inProcess) { erpdb::initSqlite(dir_.str(), {scale}); }

    std::unique_ptr<data::Connection> connect(const std::string &user) override
    {
        auto c = std::make_unique<data::Connection>(uniqueName());
        if (inProcess_) {
            // The driver gets a handle that erpdb has already opened, so this branch loads no
            // extension file and calls no open().
            c->attachDriver(data::sqlite::makeDriver(erpdb::openSqliteFolder(dir_.str()), true));
        } else {
            c->setDriverName("SQLITE");
            c->setParams({"SERVER NAME=" + dir_.str(), "SQLITE EXTENSION=" + erpdb::extensionFile()});
            c->open();
        }
        // SQLite has no logins: the host names the user after opening.
        if (!user.empty()) exec(*c, "SELECT \"korva.set_user\"(:u) FROM DUAL", {{"u", data::Value(user)}});
        return c;
    }

    // The name must be qualified: "KORVA_CST.SQ_X" is split at its first dot, and row SQ_X of
    // KORVA_CST.KORVA_SEQUENCIA is updated. The update goes through the caller's session, so
    // rolling back its transaction also restores the sequence, and endTest has nothing to do here.
    void setSequence(data::Connection &db, const std::string &name, std::int64_t last) override
    {
        const auto dot = name.find('.');
        exec(db, "UPDATE " + name.substr(0, dot) + ".KORVA_SEQUENCIA SET ULTIMO_VALOR = :v WHERE NOME = :n",
             {{"v", data::Value(last)}, {"n", data::Value(name.substr(dot + 1))}});
    }

    std::string location() const override { return dir_.str(); }

private:
    TempDir dir_;
    bool inProcess_;
};

// A database of its own on the test server, built by erpdb. Sessions log in as
// the user's role, as the host does.
class PgErp final : public ErpDatabase {
public:
    explicit PgErp(double scale) { erpdb::initPostgres(db_.conninfo(), {scale}); }

    std::unique_ptr<data::Connection> connect(const std::string &user) override
    {
        auto c = std::make_unique<data::Connection>(uniqueName());
        c->setDriverName("POSTGRES");
        std::vector<std::string> params = {"SERVER NAME=" + db_.conninfo()};
        if (!user.empty()) {
            // The ERP's logins are upper case, as the server reports them.
            const std::string login = data::upperAscii(user);
            // A user the ERP does not know still needs a login to try.
            const auto known = erpdb::demoLogins();
            // ensureRoles runs on an admin session, which is connect with an empty user; that call
            // skips this block, so the recursion ends there.
            if (std::find(known.begin(), known.end(), login) == known.end())
                exec(*admin(), erpdb::postgres::ensureRoles({login}));
            params.push_back("USER NAME=" + login);
        }
        c->setParams(params);
        c->open();
        return c;
    }

    void setSequence(data::Connection &, const std::string &name, std::int64_t last) override
    {
        // setval needs more than the users' role may do, and ignores transactions.
        if (!saved_.count(name)) {
            // The state is read only at the first change of a sequence in a test. A second
            // setSequence on the same name must not replace the original state with the test's own
            // value.
            const auto r = rows(*admin(), "SELECT last_value, is_called FROM " + name);
            saved_[name] = {r.at(0).at(0).toInteger(), r.at(0).at(1).toBool()};
        }
        // With last = 5 the sequence counts as called and goes on after 5. With last = 0 it is set
        // to 1 and not called, so 1 comes next; 0 itself lies below the default minimum of a
        // PostgreSQL sequence.
        setval(name, last, last >= 1);
    }

    void endTest() override
    {
        for (const auto &[name, state] : saved_) setval(name, state.first, state.second);
        saved_.clear();
    }

    // A database name, not a folder as in SqliteErp, so callers that open files from it must know
    // their backend.
    std::string location() const override { return db_.name(); }

private:
    // Opened for each use: a connection kept in this object would outlive the
    // data layer's own statics when the shared demo is destroyed at exit.
    std::unique_ptr<data::Connection> admin() { return connect({}); }
    // When called is false the value passed in is not used: the sequence is set to 1.
    void setval(const std::string &name, std::int64_t value, bool called)
    {
        one(*admin(), "SELECT setval(:n, :v, " + std::string(called ? "true" : "false") + ")",
            {{"n", data::Value(name)}, {"v", data::Value(called ? value : 1)}});
    }

    PgTestDatabase db_;
    // Per sequence, last_value and is_called as they stood before the test's first change; endTest
    // writes them back and empties the map.
    std::map<std::string, std::pair<std::int64_t, bool>> saved_;
};

// On PostgreSQL a failed statement spoils the whole transaction; on SQLite only
// the statement is undone, and the tests go on after a refusal. A savepoint
// around each statement gives PostgreSQL the same.
template <class F>
auto statementAlone(data::Connection &db, F &&f)
{
    // Outside a transaction there is nothing to protect, and SAVEPOINT would be an error on
    // PostgreSQL. Because the result is held in a variable below, f has to return a value.
    if (db.dialect().name() != "postgres" || !db.inTransaction()) return f();
    db.execute("SAVEPOINT korva_teste");
    try {
        auto r = f();
        db.execute("RELEASE SAVEPOINT korva_teste");
        return r;
    } catch (...) {
        db.execute("ROLLBACK TO SAVEPOINT korva_teste");
        // Rolling back to a savepoint keeps it defined, so it is released too; otherwise one would
        // pile up for each refused statement.
        db.execute("RELEASE SAVEPOINT korva_teste");
        throw;
    }
}

// Returns the query it was given, so callers can chain open() or execute() on it.
data::Query &prepared(data::Query &q, const std::string &sql, const Params &params)
{
    q.sql().setText(sql);
    for (const auto &[name, value] : params) q.param(name).setValue(value);
    return q;
}

// For n = 3 this gives ":a0, :a1, :a2", for 0 an empty string. The names must stay in step with
// those of argParams.
std::string argList(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += (i ? ", :a" : ":a") + std::to_string(i);
    return s;
}

Params argParams(const std::vector<data::Value> &args)
{
    Params p;
    for (std::size_t i = 0; i < args.size(); ++i) p.emplace_back("a" + std::to_string(i), args[i]);
    return p;
}

}  // namespace

std::vector<std::string> erpBackends()
{
    std::vector<std::string> b = {"sqlite", "sqlite-inproc"};
    if (onPostgres()) b.push_back("postgres");
    return b;
}

std::vector<std::string> demoBackends()
{
    std::vector<std::string> b = {"sqlite"};
    if (onPostgres()) b.push_back("postgres");
    return b;
}

std::vector<std::string> serverBackends()
{
    // An empty list leaves a suite without instances, which the suite has to allow explicitly.
    if (onPostgres()) return {"postgres"};
    return {};
}

std::unique_ptr<ErpDatabase> makeErpDatabase(const std::string &backend, double scale)
{
    if (backend == "sqlite") return std::make_unique<SqliteErp>(scale, false);
    if (backend == "sqlite-inproc") return std::make_unique<SqliteErp>(scale, true);
    if (backend == "postgres") return std::make_unique<PgErp>(scale);
    throw std::invalid_argument("no ERP database for backend " + backend);
}

// If building throws, the slot stays null and the next call tries again.
ErpDatabase &sharedDemo(const std::string &backend)
{
    static std::map<std::string, std::unique_ptr<ErpDatabase>> built;
    auto &slot = built[backend];
    if (!slot) slot = makeErpDatabase(backend, 0.05);
    return *slot;
}

// First column of the first row. No row gives a null value, so a caller cannot tell it from a
// stored null.
data::Value one(data::Connection &db, const std::string &sql, const Params &params)
{
    return statementAlone(db, [&] {
        data::Query q(db);
        prepared(q, sql, params).open();
        return q.isEmpty() ? data::Value() : q.field(0).value();
    });
}

std::int64_t count(data::Connection &db, const std::string &sql, const Params &params)
{
    return one(db, sql, params).toInteger();
}

std::int64_t exec(data::Connection &db, const std::string &sql, const Params &params)
{
    return statementAlone(db, [&] {
        data::Query q(db);
        return prepared(q, sql, params).execute();
    });
}

std::vector<std::vector<data::Value>> rows(data::Connection &db, const std::string &sql, const Params &params)
{
    return statementAlone(db, [&] {
        data::Query q(db);
        prepared(q, sql, params).open();
        std::vector<std::vector<data::Value>> out;
        // Values are copied out because the query ends with the lambda, before the savepoint is
        // released.
        for (q.first(); !q.eof(); q.next()) {
            std::vector<data::Value> r;
            for (int i = 0; i < q.fieldCount(); ++i) r.push_back(q.field(i).value());
            out.push_back(std::move(r));
        }
        return out;
    });
}

// FROM DUAL is sent to PostgreSQL as well, so the database there has to provide a relation of that
// name.
data::Value callFunction(data::Connection &db, const std::string &routine, const std::vector<data::Value> &args)
{
    return one(db, "SELECT " + db.dialect().callFunction(routine, argList(args.size())) + " AS R FROM DUAL",
               argParams(args));
}

void callProcedure(data::Connection &db, const std::string &routine, const std::vector<data::Value> &args)
{
    statementAlone(db, [&] {
        data::Query q(db);
        prepared(q, db.dialect().callProcedure(routine, argList(args.size())), argParams(args));
        if (db.dialect().name() == "sqlite")
            q.open();  // a procedure is a function call in a SELECT there
        else
            q.execute();
        // A dummy result, since statementAlone cannot store void.
        return 0;
    });
}

// Catches only data::Error; any other exception passes through to the test.
std::string failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const data::Error &e) {
        return e.what();
    }
    return {};
}

bool mentions(const std::string &message, const std::string &what)
{
    return data::upperAscii(message).find(data::upperAscii(what)) != std::string::npos;
}

data::Value date(int y, int m, int d) { return data::Value(data::DateTime::fromDate(y, m, d)); }

void ErpTest::SetUp()
{
    db = demo().connect("ANA.SILVA");
    // Deferred, so that a test may also use other sessions before it writes.
    db->startTransaction(false);
}

void ErpTest::TearDown()
{
    // db is null when connect failed in SetUp. The session is rolled back and closed before
    // endTest restores the sequences through a session of its own.
    if (db && db->inTransaction()) db->rollback();
    db.reset();
    demo().endTest();
}

}  // namespace korva::test
