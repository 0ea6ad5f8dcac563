// Entry points of the loadable extension. SQLite derives the first name from
// the file name libkorva_erpdb_sqlite.so; the second is its generic fallback.

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "erpdb/sqlite/ext/init.h"

#define KORVA_EXPORT extern "C" __attribute__((visibility("default")))

KORVA_EXPORT int sqlite3_korvaerpdbsqlite_init(sqlite3 *db, char **error, const sqlite3_api_routines *api)
{
    SQLITE_EXTENSION_INIT2(api);
    return korva::erpdb::ext::init(db, error);
}

KORVA_EXPORT int sqlite3_extension_init(sqlite3 *db, char **error, const sqlite3_api_routines *api)
{
    SQLITE_EXTENSION_INIT2(api);
    return korva::erpdb::ext::init(db, error);
}
