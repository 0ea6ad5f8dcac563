#include "erpdb/erpdb.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "data/driver.h"
#include "data/error.h"
#include "data/sqlite_driver.h"
#include "erpdb/catalog.h"
#include "erpdb/sqlite/ext/init.h"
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
    void setSequence(const Sequence &s, std::int64_t last) override
    {
        auto st = driver_.prepare("UPDATE " + s.schema + "." + sqlite::kSequenceTable +
                                      " SET ULTIMO_VALOR = ?1 WHERE NOME = ?2",
                                  2);
        const data::Value values[] = {data::Value(last), data::Value(s.name)};
        st->execute(values);
        if (st->rowsAffected() != 1) throw data::Error("sequence " + s.qualifiedName() + " is missing");
    }
};

std::vector<fs::path> databaseFiles(const fs::path &dir)
{
    std::vector<fs::path> files = {dir / data::sqlite::kMainFile};
    for (const std::string &s : catalog().schemas) files.push_back(dir / (s + ".db"));
    return files;
}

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
        const std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw data::DatabaseError(message, {}, rc);
    }
}

std::string extensionFile()
{
    if (const char *env = std::getenv("KORVA_ERPDB_EXTENSION"); env && *env) return env;
    return KORVA_ERPDB_EXTENSION_FILE;
}

sqlite3 *openSqliteFolder(const std::string &dir)
{
    sqlite3 *db = data::sqlite::openFolder(dir, {}, false, catalog().schemas);
    try {
        registerRoutines(db);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

InitResult initSqlite(const std::string &dir, const DemoOptions &options, bool replace)
{
    const auto started = std::chrono::steady_clock::now();
    const fs::path folder(dir);
    if (fs::exists(folder / data::sqlite::kMainFile)) {
        if (!replace) throw data::Error("'" + dir + "' already holds a database (use --replace to build it again)");
        removeDatabase(folder);
    }

    InitResult result;
    sqlite3 *db = data::sqlite::openFolder(dir, {}, true, catalog().schemas);
    try {
        registerRoutines(db);
        for (const std::string &s : catalog().schemas) {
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
            driver->commit();
        } catch (...) {
            driver->rollback();
            throw;
        }
        driver->prepare("ANALYZE", 0)->execute({});
    } catch (...) {
        if (db) sqlite3_close_v2(db);
        removeDatabase(folder);
        throw;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

}  // namespace korva::erpdb
