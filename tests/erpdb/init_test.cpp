// erpdb init: a database that already holds the ERP is built again only when
// asked to, and a PostgreSQL database whose text rules would break the ERP's is
// refused before anything is written.

#include <libpq-fe.h>

#include <cstdlib>
#include <optional>
#include <random>

#include "data/postgres_driver.h"
#include "data/sqlite_driver.h"
#include "erpdb/erp_fixture.h"
#include "erpdb/erpdb.h"
#include "support/temp_dir.h"
#include "support/test_databases.h"

namespace korva::test {
namespace {

// Each run works for the one backend that GetParam() names. init() and open() address the same
// database, a folder in dir or the PostgreSQL database in pg, and periods() opens a new connection
// for its count, so it reads what is stored after a rebuild.
class Init : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // For SQLite pg stays empty, so any use of pg-> has to sit behind postgres().
        if (postgres()) pg.emplace();
    }
    bool postgres() const { return GetParam() == "postgres"; }
    void init(bool replace)
    {
        if (postgres())
            erpdb::initPostgres(pg->conninfo(), {0.01}, replace);
        else
            erpdb::initSqlite(dir.str(), {0.01}, replace);
    }
    std::unique_ptr<data::Connection> open()
    {
        auto c = std::make_unique<data::Connection>("Init");
        if (postgres()) {
            c->attachDriver(data::postgres::makeDriver(data::postgres::connect(pg->conninfo()), true));
        } else {
            c->attachDriver(data::sqlite::makeDriver(erpdb::openSqliteFolder(dir.str()), true));
        }
        return c;
    }
    std::int64_t periods()
    {
        auto c = open();
        return count(*c, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO");
    }

    TempDir dir;
    std::optional<PgTestDatabase> pg;
};

TEST_P(Init, BuildsAgainOnlyWhenAskedTo)
{
    init(false);
    const std::int64_t built = periods();
    // An empty build would let the last comparison pass as 0 == 0, so the test stops here.
    ASSERT_GT(built, 0);
    // Emptying the table tells the two outcomes apart: 0 rows later means nothing was built, the
    // count in built means it was built again. The connection closes at the end of this statement,
    // before init runs.
    exec(*open(), "DELETE FROM KORVA_CST.BASE_CUSTO");

    EXPECT_TRUE(mentions(failureOf([&] { init(false); }), "already holds"));
    EXPECT_EQ(periods(), 0);  // untouched by the refusal
    init(true);
    EXPECT_EQ(periods(), built);
}

INSTANTIATE_TEST_SUITE_P(Erp, Init, ::testing::ValuesIn(demoBackends()), BackendParamName());

// A database created with other text rules than the server's default.
class PgDatabaseWith {
public:
    explicit PgDatabaseWith(const std::string &options)
    {
        std::random_device rd;
        // The random name lets several runs share one server. It holds only lower-case letters,
        // digits and underscores, so it needs no quotes in SQL and reads the same in dbname=.
        name_ = "korva_i_" + std::to_string(rd()) + std::to_string(rd() % 100000);
        // PostgreSQL takes an encoding or locale other than the template's only when copying
        // template0.
        admin("CREATE DATABASE " + name_ + " TEMPLATE template0 " + options);
    }
    // FORCE ends sessions still connected, which would otherwise make the drop fail.
    ~PgDatabaseWith() { admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
    std::string conninfo() const { return test::pgServer() + " dbname=" + name_; }

private:
    void admin(const std::string &sql)
    {
        PGconn *c = PQconnectdb(test::pgServer().c_str());
        PGresult *r = PQexec(c, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        // The message belongs to the result, so it is copied before PQclear frees it.
        const std::string message = PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
        if (!ok) ADD_FAILURE() << sql << ": " << message;
    }
    std::string name_;
};

class PgInit : public ::testing::TestWithParam<std::string> {};

TEST_P(PgInit, RefusesADatabaseWhoseTextRulesBreakTheErps)
{
    const struct {
        // named is the word the refusal must contain. The second case has the right encoding, so
        // only its LC_CTYPE can be the reason.
        const char *options, *named;
    } cases[] = {
        {"ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C'", "UTF8"},
        {"ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'", "LC_CTYPE"},
    };
    for (const auto &c : cases) {
        PgDatabaseWith db(c.options);
        EXPECT_TRUE(mentions(failureOf([&] { erpdb::initPostgres(db.conninfo(), {0.01}); }), c.named)) << c.options;
        auto conn = data::postgres::connect(db.conninfo());
        PGresult *r = PQexec(conn, "SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'korva%'");
        EXPECT_STREQ(PQgetvalue(r, 0, 0), "0") << c.options;
        PQclear(r);
        PQfinish(conn);
    }
}

INSTANTIATE_TEST_SUITE_P(Erp, PgInit, ::testing::ValuesIn(serverBackends()), BackendParamName());
// GoogleTest fails a parameterized suite that ends up without parameters; this accepts an empty
// serverBackends().
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PgInit);

}  // namespace
}  // namespace korva::test
