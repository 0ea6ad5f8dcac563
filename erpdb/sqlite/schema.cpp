#include "erpdb/sqlite/schema.h"

#include <stdexcept>

namespace korva::erpdb::sqlite {

namespace {

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Objects of the default schema live in the main file.
std::string prefix(const std::string &schema) { return schema.empty() ? std::string("main.") : schema + "."; }

// SQLite stores any value in any column; these checks keep each column to what
// the other backends' types would accept, so that both hold the same data.
// The history's columns go without: only its triggers write them, each value
// in its type, and its checks would cost every recorded change.
std::string columnDefinition(const Column &c, bool typeChecks = true)
{
    // The rowid itself: numbered by SQLite on insert.
    if (c.identity) return c.name + " INTEGER PRIMARY KEY";
    std::string d = c.name + " " + typeName(c.type);
    if (c.type == ColumnType::Text && c.size > 0) d += "(" + std::to_string(c.size) + ")";
    if (c.notNull) d += " NOT NULL";
    if (!typeChecks) return d;
    const std::string &n = c.name;
    switch (c.type) {
    case ColumnType::Number:
        d += " CHECK (typeof(" + n + ") = 'integer' OR typeof(" + n + ") = 'real' OR " + n + " IS NULL)";
        break;
    case ColumnType::Text:
        // Empty text is stored as NULL, as the ERP always did.
        d += " CHECK (" + n + " IS NULL OR (typeof(" + n + ") = 'text' AND " + n + " <> ''";
        if (c.size > 0) d += " AND length(" + n + ") <= " + std::to_string(c.size);
        d += "))";
        break;
    case ColumnType::Date: d += " CHECK (" + n + " IS NULL OR " + n + " = date(julianday(" + n + ")))"; break;
    case ColumnType::Timestamp:
        d += " CHECK (" + n + " IS NULL OR " + n + " = date(julianday(" + n + ")) OR " + n + " = datetime(julianday(" +
             n + ")))";
        break;
    case ColumnType::Blob: d += " CHECK (typeof(" + n + ") = 'blob' OR " + n + " IS NULL)"; break;
    }
    return d;
}

const char *action(RefAction a) { return a == RefAction::Cascade ? "CASCADE" : "NO ACTION"; }

std::string createTable(const Table &t, const std::string &name, const std::vector<Column> &columns,
                        bool withConstraints)
{
    std::vector<std::string> parts;
    for (const Column &c : columns) parts.push_back("  " + columnDefinition(c, !t.isHistory));
    if (withConstraints) {
        const bool rowid = t.primaryKey.size() == 1 && t.column(t.primaryKey[0])->identity;
        if (!t.primaryKey.empty() && !rowid)
            parts.push_back("  CONSTRAINT PK_" + t.name + " PRIMARY KEY (" + join(t.primaryKey) + ")");
        for (const Reference &r : t.references) {
            if (!t.isEnforced(r)) continue;
            parts.push_back("  CONSTRAINT " + r.name + " FOREIGN KEY (" + join(r.columns) + ") REFERENCES " +
                            r.refTable + " (" + join(r.refColumns) + ") ON DELETE " + action(r.onDelete) +
                            " ON UPDATE " + action(r.onUpdate));
        }
        for (const Check &k : t.checks) parts.push_back("  CONSTRAINT " + k.name + " CHECK (" + k.expression + ")");
    }
    return "CREATE TABLE " + prefix(t.schema) + name + " (\n" + join(parts, ",\n") + "\n)";
}

void sessionPrivateTable(const Table &t, std::vector<std::string> &out)
{
    const std::string rows = t.name + kSessionRowsSuffix;
    const std::string session = "\"korva.session_id\"()";
    std::vector<Column> columns;
    columns.push_back({"ID_SESSAO", ColumnType::Text, 64, true});
    for (const Column &c : t.columns) columns.push_back(c);
    columns.push_back({"DATA_INCLUSAO", ColumnType::Timestamp, 0, true});
    out.push_back(createTable(t, rows, columns, true));
    // The view's triggers find one row by the session and all its values:
    // with every one of them in the index, emptying n rows takes n lookups,
    // not n scans of the session's rows.
    std::vector<std::string> indexed = {"ID_SESSAO"};
    for (const Column &c : t.columns) indexed.push_back(c.name);
    out.push_back("CREATE INDEX " + prefix(t.schema) + "IX_" + rows + "_SESSAO ON " + rows + " (" + join(indexed) +
                  ")");
    out.push_back("CREATE INDEX " + prefix(t.schema) + "IX_" + rows + "_INCLUSAO ON " + rows + " (DATA_INCLUSAO)");

    std::vector<std::string> names, newValues, sameRow, assignments;
    for (const Column &c : t.columns) {
        names.push_back(c.name);
        newValues.push_back("NEW." + c.name);
        sameRow.push_back(c.name + " IS OLD." + c.name);
        assignments.push_back(c.name + " = NEW." + c.name);
    }
    const std::string mine = "ID_SESSAO = " + session;
    out.push_back("CREATE VIEW " + prefix(t.schema) + t.name + " AS SELECT " + join(names) + " FROM " + rows +
                  " WHERE " + mine);
    out.push_back("CREATE TRIGGER " + prefix(t.schema) + "TG_" + t.name + "_INSERE INSTEAD OF INSERT ON " + t.name +
                  " BEGIN INSERT INTO " + rows + " (ID_SESSAO, " + join(names) + ", DATA_INCLUSAO) VALUES (" +
                  session + ", " + join(newValues) + ", datetime('now')); END");
    out.push_back("CREATE TRIGGER " + prefix(t.schema) + "TG_" + t.name + "_ALTERA INSTEAD OF UPDATE ON " + t.name +
                  " BEGIN UPDATE " + rows + " SET " + join(assignments) + " WHERE " + mine + " AND " +
                  join(sameRow, " AND ") + "; END");
    // Rows left behind by sessions that ended without consuming them are dropped a day later.
    out.push_back("CREATE TRIGGER " + prefix(t.schema) + "TG_" + t.name + "_EXCLUI INSTEAD OF DELETE ON " + t.name +
                  " BEGIN DELETE FROM " + rows + " WHERE " + mine + " AND " + join(sameRow, " AND ") +
                  "; DELETE FROM " + rows + " WHERE ID_SESSAO <> " + session +
                  " AND DATA_INCLUSAO < datetime('now', '-1 day'); END");
}

}  // namespace

std::string viewModuleName(const View &v) { return "korva_view_" + lower(v.schema) + "_" + lower(v.name); }

std::string historyText(const std::string &value)
{
    return "CASE typeof(" + value + ") WHEN 'real' THEN printf('%.15g', " + value + ") WHEN 'integer' THEN CAST(" +
           value + " AS TEXT) ELSE " + value + " END";
}

std::string historyTriggerName(const Table &t, char action) { return "TG_" + t.name + "_HISTORICO_" + action; }

std::string historyGuardName(const Table &history, const char *change)
{
    return "TG_" + history.name + "_" + change;
}

std::vector<std::string> ddl(const Catalog &c)
{
    std::vector<std::string> out;
    for (const Table &t : c.tables) {
        if (t.sessionPrivate) {
            sessionPrivateTable(t, out);
            continue;
        }
        out.push_back(createTable(t, t.name, t.columns, true));
        for (const Index &i : t.indexes) {
            std::string s = std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " + prefix(t.schema) +
                            i.name + " ON " + t.name + " (" + join(i.columns) + ")";
            if (!i.where.empty()) s += " WHERE " + i.where;
            out.push_back(s);
        }
        if (t.isHistory) {
            // Nobody corrects the record, not even by mistake.
            for (const char *change : {"UPDATE", "DELETE"})
                out.push_back("CREATE TRIGGER " + prefix(t.schema) + historyGuardName(t, change) + " BEFORE " +
                              change + " ON " + t.name +
                              " BEGIN SELECT RAISE(ABORT, 'O histórico de alterações não pode ser alterado nem "
                              "excluído.'); END");
        }
    }
    for (const std::string &schema : c.schemas) {
        out.push_back("CREATE TABLE " + schema + "." + kSequenceTable +
                      " (\n  NOME VARCHAR2(30) NOT NULL PRIMARY KEY,\n"
                      "  ULTIMO_VALOR INTEGER NOT NULL CHECK (typeof(ULTIMO_VALOR) = 'integer'),\n"
                      "  INCREMENTO INTEGER NOT NULL DEFAULT 1 CHECK (typeof(INCREMENTO) = 'integer' AND "
                      "INCREMENTO <> 0)\n)");
    }
    for (const Sequence &s : c.sequences)
        out.push_back("INSERT INTO " + s.schema + "." + kSequenceTable + " (NOME, ULTIMO_VALOR, INCREMENTO) VALUES ('" +
                      s.name + "', 0, 1)");
    for (const View &v : c.views) {
        std::vector<std::string> names;
        for (const Column &col : v.columns) names.push_back(col.name);
        // SQLite keeps a view in one file, which cannot name another file's
        // tables; the extension's table function does the reading instead.
        const std::string source = v.crossSchema ? viewModuleName(v) : "(" + v.select + ")";
        out.push_back("CREATE VIEW " + prefix(v.schema) + v.name + " AS SELECT " + join(names) + " FROM " + source);
    }
    return out;
}

}  // namespace korva::erpdb::sqlite
