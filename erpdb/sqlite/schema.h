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

// Statements that create every object of the catalog, in order.
std::vector<std::string> ddl(const Catalog &c);

// The name under which the extension serves a view that reads several schemas.
std::string viewModuleName(const View &v);

}  // namespace korva::erpdb::sqlite
