#pragma once
// The change history on SQLite: triggers stored in each schema's file, beside
// the tables they watch.
//
// A trigger stored in a file may only read and write that file's tables (a
// TEMP trigger may reach every attached file, but exists only on the
// connections that create it, and a connection without it would write
// without a trace). So each schema with recorded tables keeps its own history
// table, which its triggers fill; the catalog's view shows them as one. The
// triggers call the routines' extension for the operation, the time and the
// users: a connection without the extension cannot change a recorded table
// at all ("no such function"), rather than change it unrecorded.

#include <string>
#include <vector>

#include "erpdb/catalog.h"

namespace korva::erpdb::sqlite {

// The triggers that record every insert, update and delete of the catalog's
// recorded tables; created once the demo rows are in.
std::vector<std::string> historyTriggers(const Catalog &c);
// Drops them (the history is then off: for measuring what it costs).
std::vector<std::string> dropHistoryTriggers(const Catalog &c);

}  // namespace korva::erpdb::sqlite
