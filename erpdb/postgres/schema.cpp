#include "erpdb/postgres/schema.h"

#include "erpdb/postgres/history.h"
#include "erpdb/postgres/routines.h"

namespace korva::erpdb::postgres {

namespace {

std::vector<std::string> lowerAll(const std::vector<std::string> &names)
{
    std::vector<std::string> r;
    for (const std::string &n : names) r.push_back(lower(n));
    return r;
}

std::string literal(const std::string &text)
{
    std::string r = "'";
    for (char c : text) r += c == '\'' ? std::string("''") : std::string(1, c);
    return r + "'";
}

std::string quotedName(const std::string &name)
{
    std::string r = "\"";
    for (char c : name) r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

std::string columnType(const Column &c)
{
    switch (c.type) {
    case ColumnType::Number: return "numeric";
    case ColumnType::Text: return c.size > 0 ? "varchar(" + std::to_string(c.size) + ")" : "text";
    case ColumnType::Date: return "date";
    case ColumnType::Timestamp: return "timestamp(0)";
    case ColumnType::Blob: return "bytea";
    }
    return "text";
}

// The history's columns go without the check, as on the other backend: only
// its triggers write them, and the executor reads a table's checks again for
// every statement (about a seventh of what a trigger cost a one-row save).
std::string columnDefinition(const Column &c, bool checks = true)
{
    const std::string n = lower(c.name);
    if (c.identity) return n + " bigint GENERATED ALWAYS AS IDENTITY";
    std::string d = n + " " + columnType(c);
    if (c.bytewise) d += " COLLATE \"C\"";
    if (c.notNull) d += " NOT NULL";
    // Empty text is stored as NULL, as the ERP always did; the other backend
    // refuses it in the same way.
    if (c.type == ColumnType::Text && checks) d += " CHECK (" + n + " <> '')";
    return d;
}

const char *action(RefAction a) { return a == RefAction::Cascade ? "CASCADE" : "NO ACTION"; }

std::string primaryKey(const Table &t)
{
    return "CONSTRAINT pk_" + lower(t.name) + " PRIMARY KEY (" + join(lowerAll(t.primaryKey)) + ")";
}

std::vector<std::string> foreignKeys(const Table &t)
{
    std::vector<std::string> out;
    for (const Reference &r : t.references) {
        // A reference across schemas stays documentation, as on every backend.
        if (!t.isEnforced(r)) continue;
        out.push_back("CONSTRAINT " + lower(r.name) + " FOREIGN KEY (" + join(lowerAll(r.columns)) + ") REFERENCES " +
                      qualified(r.refSchema, r.refTable) + " (" + join(lowerAll(r.refColumns)) + ") ON DELETE " +
                      action(r.onDelete) + " ON UPDATE " + action(r.onUpdate));
    }
    return out;
}

// Keys and references come with the table, or after its rows (see ddl()).
std::string createTable(const Table &t, const std::string &name, const std::vector<std::string> &columnLines,
                        bool withKeys)
{
    std::vector<std::string> parts;
    for (const std::string &c : columnLines) parts.push_back("  " + c);
    if (withKeys) {
        if (!t.primaryKey.empty()) parts.push_back("  " + primaryKey(t));
        for (const std::string &fk : foreignKeys(t)) parts.push_back("  " + fk);
    }
    for (const Check &k : t.checks) parts.push_back("  CONSTRAINT " + lower(k.name) + " CHECK (" + k.expression + ")");
    return "CREATE TABLE " + qualified(t.schema, name) + " (\n" + join(parts, ",\n") + "\n)" +
           (t.fillFactor ? " WITH (fillfactor = " + std::to_string(t.fillFactor) + ")" : "");
}

void indexes(const Table &t, std::vector<std::string> &out)
{
    for (const Index &i : t.indexes) {
        std::string s = std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " + lower(i.name) + " ON " +
                        qualified(t.schema, t.name) + " (" + join(lowerAll(i.columns)) + ")";
        if (!i.where.empty()) s += " WHERE " + i.where;
        out.push_back(s);
    }
    // A search for a part of a text ("%PERNIL%") reads a trigram index instead
    // of raising every row of the table. Without pg_trgm on the server (or the
    // right to install it) the search still works, by reading every row.
    for (const std::string &c : t.searchedByPart) {
        const std::string name = lower("ix_" + t.name + "_" + c + "_partes");
        out.push_back(R"sql(DO $$
DECLARE
  v_esquema name;
BEGIN
  BEGIN
    CREATE EXTENSION IF NOT EXISTS pg_trgm WITH SCHEMA korva;
  EXCEPTION WHEN undefined_file OR insufficient_privilege OR feature_not_supported THEN
    RAISE NOTICE 'pg_trgm unavailable (%): searches for a part of a text read every row', SQLERRM;
    RETURN;
  END;
  SELECT n.nspname INTO v_esquema FROM pg_catalog.pg_opclass o JOIN pg_catalog.pg_namespace n ON n.oid = o.opcnamespace
   JOIN pg_catalog.pg_am a ON a.oid = o.opcmethod WHERE o.opcname = 'gin_trgm_ops' AND a.amname = 'gin';
  EXECUTE pg_catalog.format('CREATE INDEX )sql" + name + R"sql( ON )sql" + qualified(t.schema, t.name) +
                      R"sql( USING gin (upper()sql" + lower(c) + R"sql() %I.gin_trgm_ops)', v_esquema);
END
$$)sql");
    }
}

// The rows live in a table of their own, each tagged with the session that wrote
// it; the name the module uses is a view of the current session's rows. A simple
// view like this one takes inserts, updates and deletes by itself and reports
// the rows it really changed.
void sessionPrivateTable(const Table &t, std::vector<std::string> &out)
{
    const std::string rows = lower(t.name) + kSessionRowsSuffix;
    const std::string rowsName = qualified(t.schema, rows);
    // The session's id kept in its setting is trusted only while it names this
    // process, and checked here in the default itself: a function call per
    // staged row cost 2 microseconds a row, a fifth of a second for a list of
    // 100,000 prices. The function that keeps the id runs only for the first
    // row, or when the setting does not name this process.
    std::vector<std::string> columns = {"id_sessao text NOT NULL DEFAULT CASE WHEN "
                                        "pg_catalog.split_part(pg_catalog.current_setting('korva.sessao', true), '-', "
                                        "1) = pg_catalog.pg_backend_pid()::text THEN "
                                        "pg_catalog.current_setting('korva.sessao', true) ELSE "
                                        "korva.session_id_for_rows() END",
                                        // the order in which the session wrote its rows
                                        "ordem bigint GENERATED ALWAYS AS IDENTITY"};
    for (const Column &c : t.columns) columns.push_back(columnDefinition(c));
    columns.push_back("data_inclusao timestamp(0) NOT NULL DEFAULT LOCALTIMESTAMP(0)");
    // Every staged row costs each index an entry (for a list of 100,000
    // prices, up to a tenth of a second an index): the key is what the
    // session reads its rows by, in their order, and the rows left a day are
    // found through a block-range index, which a row written at the end of
    // the table does not change.
    Table rowsTable = t;
    rowsTable.primaryKey = {"ID_SESSAO", "ORDEM"};
    rowsTable.name = t.name + kSessionRowsSuffix;
    out.push_back(createTable(rowsTable, rows, columns, true));
    // A session's rows live as long as its work: a crash, which ends the
    // session, may take them, so they go without the write-ahead log.
    out.push_back("ALTER TABLE " + rowsName + " SET UNLOGGED");
    out.push_back("CREATE INDEX ix_" + rows + "_inclusao ON " + rowsName + " USING brin (data_inclusao)");

    std::vector<std::string> names;
    for (const Column &c : t.columns) names.push_back(lower(c.name));
    out.push_back("CREATE VIEW " + qualified(t.schema, t.name) + " AS SELECT " + join(names) + " FROM " + rowsName +
                  " WHERE id_sessao = korva.session_id()");
    // Rows left behind by sessions that ended without consuming them are dropped a day later.
    out.push_back("CREATE TRIGGER tg_" + rows + "_limpa AFTER DELETE ON " + rowsName +
                  " FOR EACH STATEMENT EXECUTE FUNCTION korva.limpa_linhas_de_sessao()");
}

// The KORVA schema holds the ERP's configuration, users, rights and error
// texts: its users read them, only the database's administrators change them.
bool usersMayWrite(const Table &t) { return t.schema != "KORVA" && !t.schema.empty(); }

void privileges(const Catalog &c, std::vector<std::string> &out)
{
    const std::string role = kUserRole;
    std::vector<std::string> schemas;
    for (const std::string &s : c.schemas) schemas.push_back(lower(s));
    out.push_back("GRANT USAGE ON SCHEMA " + join(schemas) + " TO " + role);
    for (const Table &t : c.tables) {
        // The history is written by its triggers, which run with their owner's rights.
        const bool write = (usersMayWrite(t) || t.sessionPrivate) && !t.isHistory;
        out.push_back(std::string("GRANT ") + (write ? "SELECT, INSERT, UPDATE, DELETE" : "SELECT") + " ON " +
                      qualified(t.schema, t.name) + " TO " + role);
    }
    for (const View &v : c.views) out.push_back("GRANT SELECT ON " + qualified(v.schema, v.name) + " TO " + role);
    for (const Sequence &s : c.sequences)
        out.push_back("GRANT USAGE ON SEQUENCE " + qualified(s.schema, s.name) + " TO " + role);
}

}  // namespace

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string qualified(const std::string &schema, const std::string &name)
{
    return (schema.empty() ? std::string("public") : lower(schema)) + "." + lower(name);
}

std::vector<std::string> ddl(const Catalog &c, DdlPart part)
{
    std::vector<std::string> out;
    const bool all = part == DdlPart::All;
    if (all || part == DdlPart::BeforeRows) {
        for (const std::string &s : c.schemas) out.push_back("CREATE SCHEMA " + lower(s));
        for (const std::string &s : sessionHelpers()) out.push_back(s);
        for (const Table &t : c.tables) {
            if (t.sessionPrivate) {
                sessionPrivateTable(t, out);
                continue;
            }
            std::vector<std::string> columns;
            for (const Column &col : t.columns) columns.push_back(columnDefinition(col, !t.isHistory));
            out.push_back(createTable(t, t.name, columns, all));
            if (all) indexes(t, out);
        }
        for (const Sequence &s : c.sequences) out.push_back("CREATE SEQUENCE " + qualified(s.schema, s.name));
    }
    if (part == DdlPart::AfterRows) {
        // Parents' keys before the references to them.
        for (const Table &t : c.tables)
            if (!t.sessionPrivate && !t.primaryKey.empty())
                out.push_back("ALTER TABLE " + qualified(t.schema, t.name) + " ADD " + primaryKey(t));
        for (const Table &t : c.tables) {
            if (t.sessionPrivate) continue;
            indexes(t, out);
            for (const std::string &fk : foreignKeys(t))
                out.push_back("ALTER TABLE " + qualified(t.schema, t.name) + " ADD " + fk);
        }
    }
    if (all || part == DdlPart::AfterRows) {
        for (const View &v : c.views) {
            std::vector<std::string> names;
            for (const Column &col : v.columns) names.push_back(lower(col.name));
            out.push_back("CREATE VIEW " + qualified(v.schema, v.name) + " (" + join(names) + ") AS " + v.select);
        }
        for (const std::string &s : routines(c)) out.push_back(s);
        for (const std::string &s : historyObjects(c)) out.push_back(s);
        privileges(c, out);
        for (const std::string &s : routinePrivileges()) out.push_back(s);
    }
    return out;
}

std::vector<std::string> dropAll(const Catalog &c)
{
    std::vector<std::string> schemas;
    for (const std::string &s : c.schemas) schemas.push_back(lower(s));
    std::vector<std::string> out = {"DROP SCHEMA IF EXISTS " + join(schemas) + " CASCADE"};
    for (const Table &t : c.tables)
        if (t.schema.empty()) out.push_back("DROP TABLE IF EXISTS " + qualified(t.schema, t.name) + " CASCADE");
    return out;
}

std::string ensureRoles(const std::vector<std::string> &logins)
{
    std::vector<std::string> quoted;
    for (const std::string &l : logins) quoted.push_back(literal(l));
    // Two builds on one server may create the same role at the same moment: the
    // loser of that race finds it made.
    return std::string("DO $$\nDECLARE\n  v_login text;\nBEGIN\n"
                       "  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ") +
           literal(kUserRole) +
           ") THEN\n"
           "    BEGIN\n      CREATE ROLE " +
           quotedName(kUserRole) +
           " NOLOGIN;\n"
           "    EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;\n    END;\n  END IF;\n"
           "  FOREACH v_login IN ARRAY ARRAY[" +
           join(quoted) +
           "]::text[] LOOP\n"
           "    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = v_login) THEN\n"
           "      BEGIN\n        EXECUTE format('CREATE ROLE %I LOGIN', v_login);\n"
           "      EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;\n      END;\n    END IF;\n"
           "    IF NOT pg_catalog.pg_has_role(v_login, " +
           literal(kUserRole) +
           ", 'MEMBER') THEN\n"
           "      EXECUTE format('GRANT %I TO %I', " +
           literal(kUserRole) +
           ", v_login);\n"
           "    END IF;\n  END LOOP;\nEND $$";
}

}  // namespace korva::erpdb::postgres
