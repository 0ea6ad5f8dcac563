#pragma once
// The ERP database stand-in: create a database folder with demo data, open one
// with the stored routines, or find the loadable extension for other openers.

#include <cstdint>
#include <map>
#include <string>

#include "erpdb/demo/demo.h"

struct sqlite3;

namespace korva::data {
class Connection;
}

namespace korva::erpdb {

// Registers the routines and cross-schema views on a connection, in-process:
// the same code as the loadable extension.
void registerRoutines(sqlite3 *db);

// The loadable extension for openers that do not link this library (the host,
// the module, the sqlite3 shell). KORVA_ERPDB_EXTENSION overrides the path
// recorded at build time.
std::string extensionFile();

// Opens a database folder: every schema attached, rollback journal, foreign
// keys on, routines registered. The caller closes it with sqlite3_close.
sqlite3 *openSqliteFolder(const std::string &dir);

// Turns the change history's triggers off or on again, for measuring what
// they cost; on PostgreSQL `db` must be the tables' owner. Off, the database
// no longer records its changes: never for a database in use.
void keepHistory(data::Connection &db, bool on);

struct InitResult {
    std::map<std::string, std::int64_t> rows;  // demo rows per table
    double seconds = 0;
};

// Builds a new database folder with demo data. Refuses a folder that already
// holds a database unless `replace` is set.
InitResult initSqlite(const std::string &dir, const DemoOptions &options, bool replace = false);

// Builds the ERP's schemas, routines and demo data in the PostgreSQL database
// that `conninfo` (a libpq connection string or URI) names, all in one
// transaction, and makes sure the role korva_user and a login role for each demo
// user (without a password) exist on the server. Refuses a database that
// already holds the ERP's schemas unless `replace` is set, and one whose text
// rules would break the ERP's (not UTF-8, or UPPER blind to accented letters).
InitResult initPostgres(const std::string &conninfo, const DemoOptions &options, bool replace = false);

}  // namespace korva::erpdb
