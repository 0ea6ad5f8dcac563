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

// One INSERT for a change: its recorded columns are the rows of a subquery,
// one arm a column (column, before, after), and the values every row
// carries and the texts of the values are coded once, not once a column.
// The trigger of a table of 53 columns is then a fraction of the program it
// would be with an INSERT a column, and every statement that fires it is
// prepared that much sooner (a window's save, a copy). An arm has no FROM,
// which keeps SQLite from merging the INSERT's work back into each arm.
std::string insertRows(const std::string &common, const std::vector<std::string> &arms)
{
    return std::string("INSERT INTO ") + kHistoryTable +
           " (ID_OPERACAO, DATA_ALTERACAO, USUARIO_BANCO, USUARIO_ERP, TABELA, ACAO, CHAVE, REGISTRO, ID_BASE_CUSTO, "
           "ID_UNIDADE, ID_GRUPO_RATEIO, COLUNA, VALOR_ANTERIOR, VALOR_NOVO) SELECT " +
           common + ", c.COLUNA, " + historyText("c.ANTES") + ", " + historyText("c.DEPOIS") + " FROM (" +
           join(arms, " UNION ALL ") + ") AS c; ";
}

std::string arm(const std::string &column, const std::string &before, const std::string &after,
                const std::string &condition)
{
    return "SELECT " + column + " AS COLUNA, " + before + " AS ANTES, " + after + " AS DEPOIS" +
           (condition.empty() ? "" : " WHERE " + condition);
}

// An update: one row per column whose value changed. The arms' own tests
// are all an update that changes nothing it records costs: the same tests
// again in the WHEN would only make the program a third longer.
std::string updateTrigger(const Table &t)
{
    std::vector<std::string> arms;
    for (const std::string &c : t.trackedColumns())
        arms.push_back(arm(quoted(c), "OLD." + c, "NEW." + c, "OLD." + c + " IS NOT NEW." + c));
    return "CREATE TRIGGER " + t.schema + "." + triggerName(t, Action::Update) + " AFTER UPDATE ON " + t.name +
           " WHEN " + notByItsRoutine(t) + " BEGIN " + insertRows(commonValues(t, Action::Update, "NEW"), arms) +
           "END";
}

// An insert or a delete: one row per recorded column that holds a value. A
// row of a fully recorded table whose columns are all empty still leaves
// one row, without a column, so that its coming or going is seen.
std::string insertOrDeleteTrigger(const Table &t, Action a)
{
    const std::string row = a == Action::Insert ? "NEW" : "OLD";
    std::vector<std::string> filled, arms;
    for (const std::string &c : t.recordedOnInsertAndDelete()) {
        filled.push_back(row + "." + c + " IS NOT NULL");
        arms.push_back(arm(quoted(c), a == Action::Insert ? "NULL" : row + "." + c,
                           a == Action::Insert ? row + "." + c : "NULL", filled.back()));
    }
    std::string when = " WHEN " + notByItsRoutine(t);
    if (t.historyColumns.empty()) {
        arms.push_back(arm("NULL", "NULL", "NULL", filled.empty() ? "" : "NOT (" + join(filled, " OR ") + ")"));
    } else {
        if (filled.empty()) throw std::logic_error(t.qualifiedName() + " records no column");
        when += " AND (" + join(filled, " OR ") + ")";
    }
    return "CREATE TRIGGER " + t.schema + "." + triggerName(t, a) + " AFTER " +
           (a == Action::Insert ? "INSERT" : "DELETE") + " ON " + t.name + when + " BEGIN " +
           insertRows(commonValues(t, a, row), arms) + "END";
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
