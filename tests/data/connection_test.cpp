/*
 * Exercises a connection in its two modes: opened by itself from a parameter list, and adopted
 * from a handle that a host opened with sqlite3 or libpq. The adoption tests share one path: close
 * the fixture's connection, open a HostConnection, adopt its handle, run queries through the
 * module, let go, then use the host's connection again to show that it survived. Further tests
 * cover handles and sessions that must be refused, host settings that must stay untouched, and a
 * row deleted by a second session. DbTest cases branch on the backend, while PgOnly cases leave
 * out the first backend of the list.
 */
#include "data/error.h"
#include "db_fixture.h"

using namespace korva::data;
using korva::test::DbTest;
using korva::test::TempDir;

#include <libpq-fe.h>

namespace {

// Without a callback any rows are dropped, and without an error pointer there is no message to
// free; the SQLite result code is the only outcome.
int execRaw(sqlite3 *h, const char *sql)
{
    return sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
}

}  // namespace

TEST_P(DbTest, ParameterListReplaceableOnlyWhileClosed)
{
    EXPECT_THROW(db->setParams({"LANGUAGE=2"}), Error);
    db->close();
    // Mixes CRLF, an empty line and LF on purpose: the empty line adds no entry, so three
    // parameters remain.
    db->setParamsText("SERVER NAME=" + dir.str() + "\r\nLANGUAGE=2\n\nDEFAULT COMPANY= 12\n");
    EXPECT_EQ(db->params().size(), 3u);
    EXPECT_EQ(db->param("language"), "2");
    // Only the first part up to the equals sign is the name; the space after it belongs to the
    // value and is kept.
    EXPECT_EQ(db->param("DEFAULT COMPANY"), " 12");
    EXPECT_TRUE(db->hasParam("Default Company"));
    EXPECT_FALSE(db->hasParam("PASSWORD"));
    // The connection is closed at this point and can still be found by name.
    EXPECT_EQ(Connection::find("data_base"), db.get());
}

TEST_P(DbTest, ClosingTheConnectionClosesItsQueries)
{
    auto a = items();
    auto b = items();
    db->close();
    EXPECT_FALSE(a->isOpen());
    EXPECT_FALSE(b->isOpen());
    // A query opens the connection again by itself, with the after-connect hook.
    int connects = 0;
    // Set after the first open, so the count covers only the reopening that a->open() causes.
    db->afterConnect = [&](Connection &) { ++connects; };
    a->open();
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(a->recordCount(), 3);
}

TEST_P(DbTest, FailingAfterConnectLeavesTheConnectionClosed)
{
    db->close();
    // The hook's statement fails once the connection itself is already up, so open() has to undo
    // its own work before passing the error on.
    db->afterConnect = [](Connection &c) { c.execute("SELECT no_such_function()"); };
    EXPECT_THROW(db->open(), DatabaseError);
    EXPECT_FALSE(db->isOpen());
}

// The host's own connection, opened and driven with the native library.
class HostConnection {
public:
    // `where` is a conninfo string for PostgreSQL and a folder for SQLite. PQconnectdb returns an
    // object even when connecting fails, so such a failure first shows as false from exec().
    HostConnection(bool postgres, const std::string &where) : postgres_(postgres)
    {
        if (postgres_) {
            pg_ = PQconnectdb(where.c_str());
        } else {
            lite_ = sqlite::openFolder(where, {});
        }
    }
    ~HostConnection() { close(); }
    bool exec(const char *sql)
    {
        if (!postgres_) return execRaw(lite_, sql) == SQLITE_OK;
        PGresult *r = PQexec(pg_, sql);
        // A command without rows reports COMMAND_OK and a query reports TUPLES_OK, even with zero
        // rows; both count as success.
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        return ok;
    }
    // The first value of a query's first row (PostgreSQL).
    std::string value(const char *sql)
    {
        PGresult *r = PQexec(pg_, sql);
        // The text is copied into the string before PQclear, because PQgetvalue points into the
        // result. An error and an empty result both give "(failed)".
        std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) ? PQgetvalue(r, 0, 0) : "(failed)";
        PQclear(r);
        return v;
    }
    // Lends the raw pointer only; closing it remains the job of this object.
    KorvaHostHandle handle() const
    {
        return postgres_ ? KorvaHostHandle{KORVA_BACKEND_POSTGRES, pg_} : KorvaHostHandle{KORVA_BACKEND_SQLITE, lite_};
    }
    // True when nothing of the module was left behind on the host's connection.
    bool clean()
    {
        // Asking for the statement after null gives the first one on the connection, so null means
        // that none is left unfinalized.
        if (!postgres_) return sqlite3_next_stmt(lite_, nullptr) == nullptr;
        // The view lists the named statements of this session only. The count itself goes through
        // PQexec, which prepares nothing by name and so does not count itself.
        PGresult *r = PQexec(pg_, "SELECT COUNT(*) FROM pg_prepared_statements");
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) == "0";
        PQclear(r);
        return ok;
    }
    // Resetting both pointers makes a second call harmless, which the destructor relies on after
    // an explicit close.
    void close()
    {
        if (lite_) sqlite3_close(lite_);
        if (pg_) PQfinish(pg_);
        lite_ = nullptr;
        pg_ = nullptr;
    }

private:
    bool postgres_;
    sqlite3 *lite_ = nullptr;
    PGconn *pg_ = nullptr;
};

TEST_P(DbTest, AdoptedHandleIsSharedAndNeverClosed)
{
    db->close();
    HostConnection host(postgres(), postgres() ? pg->conninfo() : dir.str());
    int connects = 0;
    db->afterConnect = [&](Connection &) { ++connects; };

    // The host's open transaction is the module's transaction.
    ASSERT_TRUE(host.exec("BEGIN"));
    // The row is not committed yet, so the module can read 'host' below only if it works in this
    // very session and transaction.
    ASSERT_TRUE(host.exec("INSERT INTO KORVA_FIS.LOG VALUES (7, 'host')"));
    db->adopt(host.handle());
    EXPECT_EQ(connects, 0) << "adopting runs no after-connect";
    EXPECT_TRUE(db->inTransaction());
    EXPECT_EQ(scalar("SELECT TEXTO FROM KORVA_FIS.LOG WHERE ID = 7").toText(), "host");
    EXPECT_THROW(db->adopt(host.handle()), Error) << "already open";

    auto q = items();
    auto twice = items();
    // Two rows get a new PRECO, 1 and then 2, so that one update text is executed repeatedly and a
    // statement kept for reuse is there for detach() to remove.
    twice->first();
    twice->edit();
    twice->fieldByName("PRECO").setFloat(1);
    twice->post();
    twice->next();
    twice->edit();
    twice->fieldByName("PRECO").setFloat(2);
    twice->post();
    twice->applyUpdates();  // the same update statement runs twice
    // q is still open here: detach() must close the datasets and release their statements itself.
    db->detach();
    EXPECT_FALSE(db->isOpen());
    EXPECT_FALSE(q->isOpen());
    EXPECT_TRUE(host.clean()) << "statements of the module left on the host's connection";
    // The host's connection and transaction are still there.
    EXPECT_TRUE(host.exec("COMMIT"));
    EXPECT_TRUE(host.exec("SELECT 1"));

    // Allowed because detach() left the connection closed. The reads that follow show that the
    // host's COMMIT also kept the module's updates.
    db->setParams({"LANGUAGE=3"});
    db->adopt(host.handle());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_FIS.LOG").toFloat(), 1);
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 2").toFloat(), 2);
    // On an adopted handle close() only lets go, as the host's next statement shows.
    db->close();
    EXPECT_TRUE(host.exec("SELECT 1"));
    EXPECT_TRUE(host.clean());
}

// The host and the module may both run statements on one adopted connection;
// statements run more than once are prepared in the server session they share.
TEST_P(DbTest, AdoptedConnectionTakesNewParametersWithoutLettingGo)
{
    db->close();
    HostConnection host(postgres(), postgres() ? pg->conninfo() : dir.str());
    db->adopt(host.handle());
    auto q = items();
    ASSERT_TRUE(q->isOpen());
    // Unlike a connection that opened itself, an adopted one takes a new list while open. The list
    // is replaced as a whole, hence two entries.
    db->setParamsText("LANGUAGE=3\nDEFAULT COMPANY=10\n");
    EXPECT_EQ(db->param("LANGUAGE"), "3");
    EXPECT_EQ(db->params().size(), 2u);
    EXPECT_TRUE(db->isOpen()) << "the host's connection is kept";
    EXPECT_TRUE(q->isOpen()) << "its datasets too";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_FIS.LOG").toFloat(), 0);
    EXPECT_THROW(db->setDriverName("POSTGRES"), Error) << "the backend is the handle's";
    // The fixture's connection outlives `host`, so it has to let go before the host's destructor
    // closes the handle.
    db->close();
    EXPECT_TRUE(host.exec("SELECT 1"));
}

TEST_P(DbTest, TwoConnectionsOnOneHandleKeepTheirStatementsApart)
{
    db->close();
    HostConnection host(postgres(), postgres() ? pg->conninfo() : dir.str());
    // Declared after `host`, and the queries after this, so destruction runs from queries to
    // connection to handle.
    Connection other("Other");
    db->adopt(host.handle());
    other.adopt(host.handle());
    Query mine(*db);
    // No row has this ID, so the update can be repeated without effect. PostgreSQL keeps statement
    // names per session: if both connections chose the same name, one would run the other's SQL or
    // fail to prepare.
    mine.sql().setText("UPDATE KORVA_FIS.LOG SET TEXTO = 'mine' WHERE ID = -1");
    Query theirs(other);
    theirs.sql().setText("INSERT INTO KORVA_FIS.LOG VALUES (8, 'theirs')");
    mine.execute();
    mine.execute();  // run twice: prepared in the shared session
    theirs.execute();
    EXPECT_NO_THROW(mine.execute());
    theirs.sql().setText("UPDATE KORVA_FIS.LOG SET TEXTO = 'again' WHERE ID = 8");
    theirs.execute();
    EXPECT_NO_THROW(theirs.execute());  // prepared beside the first connection's statement
    mine.execute();
    mine.close();
    theirs.close();
    other.detach();
    db->detach();
    EXPECT_TRUE(host.clean());
    EXPECT_TRUE(host.exec("SELECT 1"));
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
    // Only one attached schema is switched, so looking at the main database alone would miss it.
    // With WAL, SQLite commits a transaction over several attached files atomically per file, but
    // not as a set after a power loss.
    ASSERT_EQ(execRaw(h, "PRAGMA KORVA_CST.journal_mode = WAL"), SQLITE_OK);
    // Caught by hand rather than with EXPECT_THROW because the message must also name the journal
    // mode.
    try {
        c.adopt({KORVA_BACKEND_SQLITE, h});
        FAIL() << "a WAL schema was adopted";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("wal"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c.isOpen());
    sqlite3_close(h);
    {
        sqlite3 *back = sqlite::openFolder(dir.str(), {});  // nobody holds it: back on a rollback journal
        // sqlite3_close reports SQLITE_BUSY while statements are unfinalized, so SQLITE_OK also
        // shows that openFolder left none.
        EXPECT_EQ(sqlite3_close(back), SQLITE_OK);
    }

    TempDir other;
    sqlite3 *s = sqlite::openFolder(other.str(), {}, true, {"KORVA_CST"});
    // Unlike WAL, this setting belongs to the connection and is not stored in the file, so it has
    // to be read from the handle itself.
    ASSERT_EQ(execRaw(s, "PRAGMA KORVA_CST.synchronous = OFF"), SQLITE_OK);
    EXPECT_THROW(c.adopt({KORVA_BACKEND_SQLITE, s}), Error);
    sqlite3_close(s);

    // Each half of the handle is tested alone: a known backend with a null pointer, then an
    // unknown backend number with a pointer that is not null.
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

// A server that takes backslashes in literals as escapes would let typed text
// break out of the quotes the filter and search dialogs put around it.
class PgOnly : public DbTest {};
// With a single backend the list below is empty, and googletest would otherwise report the suite
// as a failure for having no instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PgOnly);
INSTANTIATE_TEST_SUITE_P(Backends, PgOnly,
                         ::testing::ValuesIn([] {
                             // Held in a local so that both iterators come from one container; the
                             // list must have at least one entry for begin() + 1 to be valid.
                             auto b = korva::test::backends();
                             return std::vector<std::string>(b.begin() + 1, b.end());
                         }()),
                         korva::test::BackendName());

TEST_P(PgOnly, UnsafeSessionsAreRefused)
{
    // The option applies from the start of the session, so adopt() meets a live connection whose
    // only peculiarity is this setting.
    PGconn *c = PQconnectdb((pg->conninfo() + " options='-c standard_conforming_strings=off'").c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK);
    Connection other("Other");
    EXPECT_THROW(other.adopt({KORVA_BACKEND_POSTGRES, c}), Error);
    EXPECT_EQ(PQstatus(c), CONNECTION_OK) << "a refused handle is not closed";
    PQfinish(c);

    Connection own("Own");
    own.setDriverName("POSTGRES");
    own.setParams({"SERVER NAME=" + pg->conninfo() + " options='-c standard_conforming_strings=off'"});
    EXPECT_THROW(own.open(), Error);
    own.close();
    // The same object opens once the option is gone, so the refusal left nothing behind in it.
    own.setParams({"SERVER NAME=" + pg->conninfo(), "PASSWORD=segredo-que-nao-aparece"});
    own.open();
    EXPECT_TRUE(own.isOpen());

    // A host session in another client encoding would have every accented text
    // converted wrongly, both ways.
    HostConnection latin(true, pg->conninfo() + " client_encoding=LATIN1");
    try {
        other.adopt(latin.handle());
        FAIL() << "a LATIN1 session was adopted";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("UTF8"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(latin.exec("SELECT 1")) << "a refused handle is not closed";
}

// The host's session is shared: the module reads dates, times and bytes in
// whatever format the host set, and changes none of its settings.
TEST_P(PgOnly, HostSessionSettingsAreReadAsTheyAre)
{
    db->execute("CREATE TABLE korva_cst.momento (dia date, hora timestamp, fracao timestamp(3), zona timestamptz, "
                "foto bytea)");
    // Day and month both at most 12 in `fracao`: read in the wrong order it would still be a date.
    db->execute("INSERT INTO korva_cst.momento VALUES ('2024-01-31', '2024-01-31 10:20:30', "
                "'2024-12-05 08:09:10.125', '2024-01-31 10:20:30-03', '\\x005c41ff27')");
    db->close();
    // `shown` differs from `value` where the server fills in a part: "German" is reported as
    // "German, DMY".
    const struct {
        const char *setting, *value, *shown;  // shown: as the server reports the value
    } settings[] = {
        {"DateStyle", "ISO, MDY", "ISO, MDY"},
        {"DateStyle", "SQL, DMY", "SQL, DMY"},
        {"DateStyle", "SQL, MDY", "SQL, MDY"},
        {"DateStyle", "German", "German, DMY"},
        {"DateStyle", "Postgres, MDY", "Postgres, MDY"},
        {"DateStyle", "Postgres, DMY", "Postgres, DMY"},
        {"bytea_output", "escape", "escape"},
    };
    // SET lasts as long as the session, so each setting gets a host connection of its own.
    for (const auto &s : settings) {
        SCOPED_TRACE(s.value);
        HostConnection host(true, pg->conninfo());
        // The stored instant, 10:20:30-03, is 13:20:30 UTC; in this zone, three hours behind, it
        // reads 10:20:30 again.
        ASSERT_TRUE(host.exec("SET TimeZone = 'America/Sao_Paulo'"));
        ASSERT_TRUE(host.exec((std::string("SET ") + s.setting + " = '" + s.value + "'").c_str()));
        db->adopt(host.handle());

        Query q(*db);
        q.sql().setText("SELECT dia, hora, fracao, zona, foto, dia + 1 AS amanha FROM korva_cst.momento "
                        "WHERE dia = :d AND hora > :d");
        // One parameter meets two column types: it equals the date 2024-01-31, and as midnight it
        // lies before the timestamp 10:20:30.
        q.param("d").setDateTime(DateTime::fromDate(2024, 1, 31));
        q.open();
        ASSERT_EQ(q.recordCount(), 1);
        EXPECT_EQ(q.fieldByName("dia").value(), Value(DateTime::fromDate(2024, 1, 31)));
        EXPECT_EQ(q.fieldByName("hora").value(), Value(DateTime::fromParts(2024, 1, 31, 10, 20, 30)));
        // With "SQL, MDY" the server sends 12/05/2024 and with "SQL, DMY" 05/12/2024; taking one
        // for the other would give 12 May instead of 5 December.
        EXPECT_EQ(q.fieldByName("fracao").value(), Value(DateTime::fromParts(2024, 12, 5, 8, 9, 10, 125)));
        EXPECT_EQ(q.fieldByName("zona").value(), Value(DateTime::fromParts(2024, 1, 31, 10, 20, 30)))
            << "the time of day where the session is";
        // A computed column has no table column behind it, so its type must come from the result:
        // 31 January plus 1 is 1 February.
        EXPECT_EQ(q.fieldByName("amanha").value(), Value(DateTime::fromDate(2024, 2, 1)));
        // The bytes are awkward for the escape format: the zero arrives as \000, the backslash
        // doubled and 0xff as \377.
        EXPECT_EQ(q.fieldByName("foto").value(), Value(Blob{0, '\\', 'A', 0xff, '\''}));
        q.close();
        db->detach();

        EXPECT_EQ(host.value((std::string("SHOW ") + s.setting).c_str()), s.shown) << "the host's setting was changed";
        EXPECT_EQ(host.value("SHOW TimeZone"), "America/Sao_Paulo");
    }
}

// Two users of the same database: a row deleted by one is never silently
// "updated" by the other.
TEST_P(DbTest, RowDeletedByAnotherSessionIsNotUpdatedSilently)
{
    // Loaded before the other session deletes, so this dataset still holds the row with ID 2.
    auto mine = items();
    Connection other("Other");
    other.setDriverName(db->driverName());
    other.setParams(db->params());
    other.open();
    {
        Transaction t(other);
        other.execute("DELETE FROM KORVA_CST.ITEM WHERE ID = 2");
        other.execute("UPDATE KORVA_CST.ITEM SET NOME = 'Mudado' WHERE ID = 3");
        // Must come before the update below: on PostgreSQL an uncommitted delete would make that
        // update wait for this transaction.
        t.commit();
    }
    // Positions count from zero, so this is the second row, ID 2.
    mine->moveTo(1);
    mine->edit();
    mine->fieldByName("PRECO").setFloat(5);
    mine->post();
    {
        Transaction t(*db);
        // For SQL an update that matches no row is a success with a count of zero, so the error
        // depends on applyUpdates() checking that count.
        EXPECT_THROW(mine->applyUpdates(), RowChangedError);
    }
    // The failed edit stays pending instead of being dropped, and the deleted row is not inserted
    // again.
    EXPECT_TRUE(mine->updatesPending());
    EXPECT_TRUE(scalar("SELECT ID FROM KORVA_CST.ITEM WHERE ID = 2").isNull());
    other.close();
}
