#pragma once
// The ERP's stored routines in PL/pgSQL, with the behaviour of the SQLite
// extension's: the same results, refusals and messages.

#include <string>
#include <vector>

#include "erpdb/catalog.h"

namespace korva::erpdb::postgres {

// Functions the tables themselves need (the session key of session-private rows
// and their clean-up); created before the tables.
std::vector<std::string> sessionHelpers();

// Every routine the module and the ERP call; created after the tables.
std::vector<std::string> routines(const Catalog &c);

// Who may run the routines that act with their owner's rights.
std::vector<std::string> routinePrivileges();

}  // namespace korva::erpdb::postgres
