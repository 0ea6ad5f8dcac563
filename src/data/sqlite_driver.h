#pragma once
// The SQLite backend. A database folder holds the main file "erp.db" and one
// file per ERP schema ("KORVA_CST.db", ...), attached under the schema's name.
// The journal is a rollback journal (never WAL) so that a transaction spanning
// several schemas commits atomically in all files or in none.

#include <memory>
#include <string>
#include <vector>

#include "data/driver.h"

struct sqlite3;

namespace korva::data::sqlite {

inline constexpr const char *kMainFile = "erp.db";

// Opens the folder: main file, schema files attached, busy timeout, foreign
// keys on, then each loadable extension in order. With `create` missing files
// are created for the given schemas. The caller closes the handle (sqlite3_close).
sqlite3 *openFolder(const std::string &dir, const std::vector<std::string> &extensions,
                    bool create = false, const std::vector<std::string> &schemas = {});

// Refuses a handle the data layer cannot keep consistent: an in-memory or
// temporary main database, or any attached database in WAL mode.
void checkHandle(sqlite3 *db);

// A driver over `db`. With `owns` the driver closes the handle; otherwise it
// only forgets it.
std::unique_ptr<Driver> makeDriver(sqlite3 *db, bool owns);

const Dialect &dialect();

// Throws DatabaseError with the connection's current message.
[[noreturn]] void raise(sqlite3 *db, int rc, const std::string &context = {});

}  // namespace korva::data::sqlite
