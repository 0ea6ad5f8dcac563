#include "data/error.h"
#include "db_fixture.h"

using namespace korva::data;
using korva::test::DbTest;
using korva::test::TempDir;

namespace {

int execRaw(sqlite3 *h, const char *sql)
{
    return sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
}

}  // namespace

TEST_F(DbTest, ParameterListReplaceableOnlyWhileClosed)
{
    EXPECT_THROW(db->setParams({"LANGUAGE=2"}), Error);
    db->close();
    db->setParamsText("SERVER NAME=" + dir.str() + "\r\nLANGUAGE=2\n\nDEFAULT COMPANY= 12\n");
    EXPECT_EQ(db->params().size(), 3u);
    EXPECT_EQ(db->param("language"), "2");
    EXPECT_EQ(db->param("DEFAULT COMPANY"), " 12");
    EXPECT_TRUE(db->hasParam("Default Company"));
    EXPECT_FALSE(db->hasParam("PASSWORD"));
    EXPECT_EQ(Connection::find("data_base"), db.get());
}

TEST_F(DbTest, ClosingTheConnectionClosesItsQueries)
{
    auto a = items();
    auto b = items();
    db->close();
    EXPECT_FALSE(a->isOpen());
    EXPECT_FALSE(b->isOpen());
    // A query opens the connection again by itself, with the after-connect hook.
    int connects = 0;
    db->afterConnect = [&](Connection &) { ++connects; };
    a->open();
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(a->recordCount(), 3);
}

TEST_F(DbTest, FailingAfterConnectLeavesTheConnectionClosed)
{
    db->close();
    db->afterConnect = [](Connection &c) { c.execute("SELECT no_such_function()"); };
    EXPECT_THROW(db->open(), DatabaseError);
    EXPECT_FALSE(db->isOpen());
}

TEST_F(DbTest, AdoptedHandleIsSharedAndNeverClosed)
{
    db->close();
    sqlite3 *host = sqlite::openFolder(dir.str(), {});
    int connects = 0;
    db->afterConnect = [&](Connection &) { ++connects; };

    // The host's open transaction is the module's transaction.
    ASSERT_EQ(execRaw(host, "BEGIN; INSERT INTO KORVA_FIS.LOG VALUES (7, 'host')"), SQLITE_OK);
    db->adopt({KORVA_BACKEND_SQLITE, host});
    EXPECT_EQ(connects, 0) << "adopting runs no after-connect";
    EXPECT_TRUE(db->inTransaction());
    EXPECT_EQ(scalar("SELECT TEXTO FROM KORVA_FIS.LOG WHERE ID = 7").toText(), "host");
    EXPECT_THROW(db->adopt({KORVA_BACKEND_SQLITE, host}), Error) << "already open";

    auto q = items();
    db->detach();
    EXPECT_FALSE(db->isOpen());
    EXPECT_FALSE(q->isOpen());
    // The host's connection and transaction are still there.
    EXPECT_EQ(execRaw(host, "COMMIT"), SQLITE_OK);
    EXPECT_EQ(execRaw(host, "SELECT 1"), SQLITE_OK);

    db->setParams({"LANGUAGE=3"});
    db->adopt({KORVA_BACKEND_SQLITE, host});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_FIS.LOG").toFloat(), 1);
    db->close();
    EXPECT_EQ(execRaw(host, "SELECT 1"), SQLITE_OK);
    EXPECT_EQ(sqlite3_close(host), SQLITE_OK) << "no statement of the module left on the host's handle";
}

TEST(SqliteHandles, UnsafeDatabasesAreRefused)
{
    Connection c("Other");
    sqlite3 *mem = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &mem), SQLITE_OK);
    EXPECT_THROW(c.adopt({KORVA_BACKEND_SQLITE, mem}), Error);
    sqlite3_close(mem);

    TempDir dir;
    sqlite3 *h = sqlite::openFolder(dir.str(), {}, true, {"KORVA_CST"});
    ASSERT_EQ(execRaw(h, "PRAGMA KORVA_CST.journal_mode = WAL"), SQLITE_OK);
    try {
        c.adopt({KORVA_BACKEND_SQLITE, h});
        FAIL() << "a WAL schema was adopted";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("wal"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c.isOpen());
    sqlite3_close(h);

    EXPECT_THROW(c.adopt({KORVA_BACKEND_SQLITE, nullptr}), Error);
    EXPECT_THROW(c.adopt({99, &c}), Error);
    EXPECT_THROW(sqlite::openFolder((dir.path() / "missing").string(), {}), Error);
    TempDir empty;
    EXPECT_THROW(sqlite::openFolder(empty.str(), {}), Error) << "a folder without the main file";
}

TEST(SqliteHandles, OwnConnectionNeedsItsFolder)
{
    Connection c("Own");
    EXPECT_THROW(c.open(), Error) << "no SERVER NAME";
    c.setParams({"SERVER NAME=/nonexistent/korva"});
    EXPECT_THROW(c.open(), Error);
    EXPECT_FALSE(c.isOpen());
}
