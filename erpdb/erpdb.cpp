/*
 * Builds the ERP database on SQLite or PostgreSQL, and opens or adjusts an existing one. Both
 * builds follow the same path: refuse or clear what is there, create the tables in one
 * transaction, write base data and then demo data through a row writer, commit, and gather planner
 * statistics. They differ in cleaning up: SQLite deletes its files after a failure, while
 * PostgreSQL relies on rollback. The catalog supplies the schemas, tables and statements to both,
 * and the row counts returned are those of the demo data alone.
 */
#include "erpdb/erpdb.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "data/connection.h"
#include "data/driver.h"
#include "data/error.h"
#include "data/postgres_driver.h"
#include "data/sqlite_driver.h"
#include "erpdb/catalog.h"
#include "erpdb/postgres/copy_writer.h"
#include "erpdb/postgres/history.h"
#include "erpdb/postgres/schema.h"
#include "erpdb/sqlite/ext/init.h"
#include "erpdb/sqlite/history.h"
#include "erpdb/sqlite/schema.h"

#ifndef KORVA_ERPDB_EXTENSION_FILE
#define KORVA_ERPDB_EXTENSION_FILE ""
#endif

namespace korva::erpdb {

namespace {

namespace fs = std::filesystem;

class SqliteRowWriter final : public DriverRowWriter {
public:
    using DriverRowWriter::DriverRowWriter;
    // SQLite has no sequence objects, so each sequence is a row of a table in its schema, holding
    // the last value used.
    void setSequence(const Sequence &s, std::int64_t last) override
    {
        auto st = driver_.prepare("UPDATE " + s.schema + "." + sqlite::kSequenceTable +
                                      " SET ULTIMO_VALOR = ?1 WHERE NOME = ?2",
                                  2);
        const data::Value values[] = {data::Value(last), data::Value(s.name)};
        st->execute(values);
        // An UPDATE that matches nothing succeeds silently; the count exposes a sequence without a
        // row, and the exception undoes the build.
        if (st->rowsAffected() != 1) throw data::Error("sequence " + s.qualifiedName() + " is missing");
    }
};

void run(data::Driver &d, const std::string &sql) { d.prepare(sql, 0)->execute({}); }

// Gives the first row's value, or a null Value when there is no row. The query must select a
// single column, because fetch gets room for one value.
data::Value scalar(data::Driver &d, const std::string &sql)
{
    auto st = d.prepare(sql, 0);
    st->execute({});
    data::TextArena arena;
    data::Value v;
    if (!st->fetch(&v, arena)) return data::Value();
    return data::Value(v);  // owns its text beyond the arena
}

// UPPER and LOWER follow the database's character classification; under C or
// POSIX they leave accented letters alone, and every case-blind search of the
// windows ("São" for "SÃO") would miss.
void checkTextRules(data::Driver &d)
{
    const std::string encoding = scalar(d, "SELECT current_setting('server_encoding')").toText();
    if (encoding != "UTF8")
        throw data::Error("the database's encoding is " + encoding + "; the ERP's texts need UTF8");
    const std::string provider =
        scalar(d, "SELECT datlocprovider::text FROM pg_catalog.pg_database WHERE datname = current_database()").toText();
    const std::string ctype = scalar(d, "SELECT current_setting('lc_ctype')").toText();
    // Under ICU (provider "i") case mapping comes from the ICU locale, so LC_CTYPE may be C there
    // without harm.
    if (provider != "i" && (ctype == "C" || ctype == "POSIX"))
        throw data::Error("the database's LC_CTYPE is " + ctype +
                          ", under which UPPER and LOWER ignore accented letters; create it with LC_CTYPE "
                          "'C.UTF-8' or 'pt_BR.UTF-8'");
}

bool holdsErpSchemas(data::Driver &d)
{
    std::string names;
    // Schemas A and B give 'a', 'b': lower case, because the comparison with nspname is exact.
    for (const std::string &s : catalog().schemas) names += (names.empty() ? "'" : ", '") + postgres::lower(s) + "'";
    // to_regclass gives NULL for an unknown relation instead of an error, so this also finds a
    // leftover public.dual when the schemas themselves are gone.
    return scalar(d, "SELECT count(*) FROM pg_catalog.pg_namespace WHERE nspname IN (" + names + ")").toFloat() > 0 ||
           !scalar(d, "SELECT to_regclass('public.dual')").isNull();
}

// Roles belong to the whole server and outlive this database. Two builds at
// once (parallel tests) may still collide on one of them; another try finds
// what the other made.
void ensureRoles(data::Driver &d)
{
    const std::string sql = postgres::ensureRoles(demoLogins());
    // Up to five tries, with waits of 50, 100, 150 and 200 ms between them; the fifth failure goes
    // to the caller.
    for (int attempt = 1;; ++attempt) {
        try {
            run(d, sql);
            return;
        } catch (const data::DatabaseError &e) {
            if (attempt == 5 || e.sqlState() == "42501") throw;  // insufficient_privilege: no point in trying again
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
        }
    }
}

std::vector<fs::path> databaseFiles(const fs::path &dir)
{
    std::vector<fs::path> files = {dir / data::sqlite::kMainFile};
    for (const std::string &s : catalog().schemas) files.push_back(dir / (s + ".db"));
    return files;
}

// Deletes only the files that the catalog accounts for, with their rollback journals; the folder
// and anything else in it stay. fs::remove merely returns false for a missing file, so a
// half-built set is no problem.
void removeDatabase(const fs::path &dir)
{
    for (const fs::path &f : databaseFiles(dir)) {
        fs::remove(f);
        fs::remove(f.string() + "-journal");
    }
}

}  // namespace

void registerRoutines(sqlite3 *db)
{
    char *err = nullptr;
    const int rc = ext::init(db, &err);
    if (rc != SQLITE_OK) {
        // The text is copied before it is freed. When init leaves no message, SQLite's general
        // text for the code stands in, and sqlite3_free accepts null.
        const std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw data::DatabaseError(message, {}, rc);
    }
}

std::string extensionFile()
{
    // A variable that is set but empty counts as not set.
    if (const char *env = std::getenv("KORVA_ERPDB_EXTENSION"); env && *env) return env;
    return KORVA_ERPDB_EXTENSION_FILE;
}

sqlite3 *openSqliteFolder(const std::string &dir)
{
    sqlite3 *db = data::sqlite::openFolder(dir, {}, false, catalog().schemas);
    try {
        registerRoutines(db);
    } catch (...) {
        // The caller never receives the handle when registration throws, so it has to be closed
        // here.
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

void keepHistory(data::Connection &db, bool on)
{
    const Catalog &c = catalog();
    std::vector<std::string> statements;
    if (db.dialect().name() == "postgres") {
        statements = postgres::switchHistory(c, on);
    } else {
        // The triggers are dropped even when turning history on, so that switching it on twice
        // does not create them twice.
        statements = sqlite::dropHistoryTriggers(c);
        if (on)
            for (std::string &s : sqlite::historyTriggers(c)) statements.push_back(std::move(s));
    }
    // The commit is reached only after every statement has run, so the tables are not left with
    // half their triggers switched.
    data::Transaction t(db);
    for (const std::string &s : statements) db.execute(s);
    t.commit();
}

InitResult initSqlite(const std::string &dir, const DemoOptions &options, bool replace)
{
    const auto started = std::chrono::steady_clock::now();
    const fs::path folder(dir);
    if (fs::exists(folder / data::sqlite::kMainFile)) {
        // Thrown before the try block below, whose handler deletes the database files: a refusal
        // must leave the existing database untouched.
        if (!replace) throw data::Error("'" + dir + "' already holds a database (use --replace to build it again)");
        removeDatabase(folder);
    }

    InitResult result;
    sqlite3 *db = data::sqlite::openFolder(dir, {}, true, catalog().schemas);
    try {
        registerRoutines(db);
        for (const std::string &s : catalog().schemas) {
            // A negative cache_size counts KiB, so -131072 is 128 MiB. Each attached file has a
            // page cache of its own, hence the loop.
            char *err = nullptr;
            // A large page cache keeps the index builds of the bigger scales in memory.
            sqlite3_exec(db, ("PRAGMA " + s + ".cache_size = -131072").c_str(), nullptr, nullptr, &err);
            sqlite3_free(err);
        }
        auto driver = data::sqlite::makeDriver(db, true);
        db = nullptr;  // the driver owns it now
        driver->begin(true);
        try {
            for (const std::string &statement : sqlite::ddl(catalog())) driver->prepare(statement, 0)->execute({});
            SqliteRowWriter writer(*driver);
            writeBaseData(writer);
            result.rows = writeDemoData(writer, options);
            // The demo's rows are where the history starts, not changes in it.
            for (const std::string &statement : sqlite::historyTriggers(catalog()))
                driver->prepare(statement, 0)->execute({});
            driver->commit();
        } catch (...) {
            driver->rollback();
            throw;
        }
        // Runs after the commit, so that the statistics describe the finished tables and indexes.
        driver->prepare("ANALYZE", 0)->execute({});
    } catch (...) {
        // Non-null only if the failure came before the driver took the handle. Otherwise the
        // driver was already destroyed as the try block unwound, ahead of the file removal below.
        if (db) sqlite3_close_v2(db);
        removeDatabase(folder);
        throw;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

InitResult initPostgres(const std::string &conninfo, const DemoOptions &options, bool replace)
{
    const auto started = std::chrono::steady_clock::now();
    auto driver = data::postgres::makeDriver(data::postgres::connect(conninfo), true);
    checkTextRules(*driver);
    if (!replace && holdsErpSchemas(*driver))
        throw data::Error("the database already holds the ERP's schemas (use --replace to build them again)");
    // Done before the transaction opens: in PostgreSQL a failed statement aborts the whole
    // transaction, which would make another try impossible. Roles made here therefore remain even
    // if the build fails later.
    ensureRoles(*driver);

    InitResult result;
    driver->begin(true);
    try {
        // PostgreSQL can roll back DDL, so dropping inside the transaction keeps the old schemas
        // if the new build fails.
        if (replace)
            for (const std::string &statement : postgres::dropAll(catalog())) run(*driver, statement);
        for (const std::string &statement : postgres::ddl(catalog(), postgres::DdlPart::BeforeRows))
            run(*driver, statement);
        postgres::CopyRowWriter writer(*driver);
        writeBaseData(writer);
        result.rows = writeDemoData(writer, options);
        // Sends the rows still buffered; they must be in the tables before the AfterRows
        // statements run.
        writer.finish();
        for (const std::string &statement : postgres::ddl(catalog(), postgres::DdlPart::AfterRows))
            run(*driver, statement);
        driver->commit();
    } catch (...) {
        // A failed commit may already have ended the transaction, leaving nothing to roll back.
        if (driver->inTransaction()) driver->rollback();
        throw;
    }
    // Statistics for the planner, and the pages marked all-visible as the
    // server's autovacuum would mark them after a load (so that reading an
    // index alone needs no visit to the table), of the ERP's tables only:
    // the database may hold others.
    std::string tables;
    for (const Table &t : catalog().tables)
        if (!t.sessionPrivate) tables += (tables.empty() ? "" : ", ") + postgres::qualified(t.schema, t.name);
    // VACUUM is not allowed inside a transaction block, so it has to follow the commit.
    run(*driver, "VACUUM (ANALYZE) " + tables);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

}  // namespace korva::erpdb
