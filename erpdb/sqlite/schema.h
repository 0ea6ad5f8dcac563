#pragma once
// The catalog as SQLite DDL: one file per schema, so every foreign key stays
// inside its file, and the stored routines come from the extension.

#include <string>
#include <vector>

#include "erpdb/catalog.h"

namespace korva::erpdb::sqlite {

// Sequences live as rows of this table in their schema's file.
inline constexpr const char *kSequenceTable = "KORVA_SEQUENCIA";
// A session-private table keeps its rows here, tagged with the writer's session;
// the table's own name is a view that shows and removes that session's rows only.
inline constexpr const char *kSessionRowsSuffix = "_POR_SESSAO";

// A value as the change history keeps it: numbers as their shortest text of
// 15 digits (3 and 3.0 alike, as the other backend writes them), text and
// dates as they are stored. Written by the triggers (a routine that records
// its own rows makes the same texts itself).
std::string historyText(const std::string &value);
// The trigger that records a table's inserts ('I'), changes ('A') or
// removals ('E'), and the history table's guard against an "UPDATE" or a
// "DELETE".
std::string historyTriggerName(const Table &t, char action);
std::string historyGuardName(const Table &history, const char *change);
// The extension's function that tells a table's triggers that the running
// routine records the history of its rows itself: called with the table's
// qualified name, 1 while that routine writes, else 0.
inline constexpr const char *kOwnHistoryFunction = "korva.historico_pela_rotina";

// Statements that create every object of the catalog, in order.
std::vector<std::string> ddl(const Catalog &c);

// The name under which the extension serves a view that reads several schemas.
std::string viewModuleName(const View &v);

}  // namespace korva::erpdb::sqlite
