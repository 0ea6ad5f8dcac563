#pragma once
// Sets up a connection of an ERP database folder: attaches the schema files the
// opener has not attached, refuses what would break atomic commits across
// schemas, and registers the routines and cross-schema views with a fresh session.

struct sqlite3;

namespace korva::erpdb::ext {

// SQLITE_OK, or an error code with *error set by sqlite3_mprintf.
int init(sqlite3 *db, char **error);

}  // namespace korva::erpdb::ext
