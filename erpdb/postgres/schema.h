#pragma once
// The catalog as PostgreSQL DDL: one schema per ERP schema, every name unquoted
// and so in lower case (the module writes KORVA_CST.BASE_CUSTO unquoted), the
// stored routines as PL/pgSQL, and the privileges of the role the module's users
// work under.

#include <string>
#include <vector>

#include "erpdb/catalog.h"

namespace korva::erpdb::postgres {

// The role whose members may use the ERP's objects; the module's own connection
// switches to it with SET ROLE.
inline constexpr const char *kUserRole = "korva_user";
// A session-private table keeps its rows here, tagged with the writer's session;
// the table's own name is a view that shows and changes that session's rows only.
inline constexpr const char *kSessionRowsSuffix = "_por_sessao";

// Lower case, as PostgreSQL folds an unquoted name.
std::string lower(std::string name);
// "KORVA_CST" + "BASE_CUSTO" -> "korva_cst.base_custo"; the default schema is public.
std::string qualified(const std::string &schema, const std::string &name);

enum class DdlPart {
    All,         // everything, in order
    BeforeRows,  // schemas, tables with their checks but no keys, sequences
    AfterRows,   // keys, references, indexes, views, routines, privileges
};

// Statements that create every object of the catalog, in order, inside one
// transaction: schemas, tables with their keys and checks, indexes, sequences,
// views, routines, and the privileges of kUserRole (which must exist). A bulk
// load runs BeforeRows, writes the rows, then AfterRows: building a key once
// over all rows is quicker than keeping it up to date row by row.
std::vector<std::string> ddl(const Catalog &c, DdlPart part = DdlPart::All);

// The stored routines, as CREATE FUNCTION statements.
std::vector<std::string> routines(const Catalog &c);

// Statements that drop what ddl() creates (for a database built again).
std::vector<std::string> dropAll(const Catalog &c);

// A statement that makes sure kUserRole and the given login roles exist, each
// login a member of kUserRole. Roles belong to the whole server, so this runs in
// a transaction of its own. Logins get no password: the server's
// authentication rules decide how they log in.
std::string ensureRoles(const std::vector<std::string> &logins);

}  // namespace korva::erpdb::postgres
