#pragma once
// The change history on PostgreSQL: statement triggers that see every row a
// statement changed at once (its transition tables) and record them in one
// insert, in functions that run with their owner's rights: the users' role
// reads the history and cannot write it.

#include <string>
#include <vector>

#include "erpdb/catalog.h"

namespace korva::erpdb::postgres {

// The trigger functions, the triggers of every recorded table, and the
// summary routines of the copy and the import, with their privileges.
std::vector<std::string> historyObjects(const Catalog &c);

// Turns the triggers off or on again (the table owner's right): for
// measuring what the history costs.
std::vector<std::string> switchHistory(const Catalog &c, bool on);

}  // namespace korva::erpdb::postgres
