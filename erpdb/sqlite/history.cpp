#include "erpdb/sqlite/history.h"

#include <stdexcept>

#include "erpdb/sqlite/schema.h"

namespace korva::erpdb::sqlite {

namespace {

enum class Action { Insert, Update, Delete };

const char *suffix(Action a)
{
    switch (a) {
    case Action::Insert: return "I";
    case Action::Update: return "A";
    case Action::Delete: return "E";
    }
    return "";
}

std::string triggerName(const Table &t, Action a) { return historyTriggerName(t, *suffix(a)); }

std::string quoted(const std::string &text) { return "'" + text + "'"; }

std::string columnOrNull(const Table &t, const std::string &row, const char *name)
{
    return t.column(name) ? row + "." + name : std::string("NULL");
}

// What every row of one change carries; `row` is NEW or OLD.
std::string commonValues(const Table &t, Action a, const std::string &row)
{
    std::string identity;
    for (const std::string &c : t.historyIdentity())
        identity += (identity.empty() ? "" : " || ' / ' || ") + std::string("COALESCE(") + historyText(row + "." + c) +
                    ", '')";
    return "\"korva.historico_operacao\"(), \"korva.historico_data\"(), \"korva.usuario_sistema\"(), "
           "\"korva.current_user\"(), " +
           quoted(t.qualifiedName()) + ", " + quoted(suffix(a)) + ", " + row + "." + t.singleNumericKey() + ", " +
           (identity.empty() ? std::string("NULL") : identity) + ", " + columnOrNull(t, row, "ID_BASE_CUSTO") + ", " +
           columnOrNull(t, row, "ID_UNIDADE") + ", " + columnOrNull(t, row, "ID_GRUPO_RATEIO");
}

// Rows a routine records itself (a price import) are not recorded twice.
std::string notByItsRoutine(const Table &t)
{
    return "\"" + std::string(kOwnHistoryFunction) + "\"(" + quoted(t.qualifiedName()) + ") = 0";
}

// One INSERT a column: a plain SELECT of values, no subquery to walk, is
// what keeps the cost of a change low (a copy or an import fires these
// triggers 100,000 times).
std::string insertRow(const std::string &common, const std::string &column, const std::string &before,
                      const std::string &after, const std::string &condition)
{
    return std::string("INSERT INTO ") + kHistoryTable +
           " (ID_OPERACAO, DATA_ALTERACAO, USUARIO_BANCO, USUARIO_ERP, TABELA, ACAO, CHAVE, REGISTRO, ID_BASE_CUSTO, "
           "ID_UNIDADE, ID_GRUPO_RATEIO, COLUNA, VALOR_ANTERIOR, VALOR_NOVO) SELECT " +
           common + ", " + column + ", " + before + ", " + after + (condition.empty() ? "" : " WHERE " + condition) +
           "; ";
}

// An update: one row per column whose value changed; an update that changes
// nothing it records costs only the WHEN test.
std::string updateTrigger(const Table &t)
{
    const std::string common = commonValues(t, Action::Update, "NEW");
    std::vector<std::string> changed;
    std::string body;
    for (const std::string &c : t.trackedColumns()) {
        const std::string differs = "OLD." + c + " IS NOT NEW." + c;
        changed.push_back(differs);
        body += insertRow(common, quoted(c), historyText("OLD." + c), historyText("NEW." + c), differs);
    }
    return "CREATE TRIGGER " + t.schema + "." + triggerName(t, Action::Update) + " AFTER UPDATE ON " + t.name +
           " WHEN " + notByItsRoutine(t) + " AND (" + join(changed, " OR ") + ") BEGIN " + body + "END";
}

// An insert or a delete: one row per recorded column that holds a value. A
// row of a fully recorded table whose columns are all empty still leaves
// one row, without a column, so that its coming or going is seen.
std::string insertOrDeleteTrigger(const Table &t, Action a)
{
    const std::string row = a == Action::Insert ? "NEW" : "OLD";
    const std::string common = commonValues(t, a, row);
    std::vector<std::string> filled;
    std::string body;
    for (const std::string &c : t.recordedOnInsertAndDelete()) {
        const std::string value = historyText(row + "." + c);
        filled.push_back(row + "." + c + " IS NOT NULL");
        body += insertRow(common, quoted(c), a == Action::Insert ? "NULL" : value, a == Action::Insert ? value : "NULL",
                          filled.back());
    }
    std::string when = " WHEN " + notByItsRoutine(t);
    if (t.historyColumns.empty()) {
        body += insertRow(common, "NULL", "NULL", "NULL", filled.empty() ? "" : "NOT (" + join(filled, " OR ") + ")");
    } else {
        if (filled.empty()) throw std::logic_error(t.qualifiedName() + " records no column");
        when += " AND (" + join(filled, " OR ") + ")";
    }
    return "CREATE TRIGGER " + t.schema + "." + triggerName(t, a) + " AFTER " +
           (a == Action::Insert ? "INSERT" : "DELETE") + " ON " + t.name + when + " BEGIN " + body + "END";
}

}  // namespace

std::vector<std::string> historyTriggers(const Catalog &c)
{
    std::vector<std::string> out;
    for (const Table *t : c.historyTables()) {
        if (t->singleNumericKey().empty()) throw std::logic_error(t->qualifiedName() + " has no numeric key");
        out.push_back(insertOrDeleteTrigger(*t, Action::Insert));
        out.push_back(updateTrigger(*t));
        out.push_back(insertOrDeleteTrigger(*t, Action::Delete));
    }
    return out;
}

std::vector<std::string> dropHistoryTriggers(const Catalog &c)
{
    std::vector<std::string> out;
    for (const Table *t : c.historyTables())
        for (Action a : {Action::Insert, Action::Update, Action::Delete})
            out.push_back("DROP TRIGGER IF EXISTS " + t->schema + "." + triggerName(*t, a));
    return out;
}

}  // namespace korva::erpdb::sqlite
