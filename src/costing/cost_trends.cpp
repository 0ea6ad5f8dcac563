/*
 * Turns costing figures into series for a trend: one list of categories and, per series, one value
 * for each category. Line and market trends describe their table in a Source and share periodsOf,
 * which queries the unit's periods and takes captions from the costing tables' descriptions. The
 * distribution trend runs no query of its own; it adds up the rows of a dataset the caller has
 * already opened.
 */
#include "costing/cost_trends.h"

#include <algorithm>

#include "costing/costing_figures.h"

namespace korva::costing {

namespace {

// The texts here are joined into SQL as they are, so they must be constants of the program. The
// naming statement has to take :chave and return the name in its first field.
struct Source {
    const char *table;     // the period's detail table
    const char *keyField;  // what the row is within its period
    std::vector<const char *> columns;
    const char *name;      // the statement that names the row's line or market
};

// The unit's last periods up to the given one, each with the row's figures
// (empty where the period has no such row), oldest first.
Trend periodsOf(data::Connection &db, const Source &s, double period, double key, int periods)
{
    std::string columns;
    for (const char *c : s.columns) columns += std::string(", d.") + c;
    data::Query q(db);
    q.sql().add("SELECT b.PERIODO" + columns);
    q.sql().add("  FROM KORVA_CST.BASE_CUSTO b");
    // c is the period asked for, b each period of the same unit that starts no later than it.
    q.sql().add("  JOIN KORVA_CST.BASE_CUSTO c ON c.ID_UNIDADE = b.ID_UNIDADE AND b.DATA_INICIAL <= c.DATA_INICIAL");
    // The row's key is tested in the join and not in WHERE, which would drop the periods lacking
    // that row instead of leaving their figures null.
    q.sql().add("  LEFT JOIN " + std::string(s.table) + " d ON d.ID_BASE_CUSTO = b.ID_BASE_CUSTO AND d." +
                s.keyField + " = :chave");
    q.sql().add(" WHERE c.ID_BASE_CUSTO = :periodo");
    q.sql().add(" ORDER BY b.DATA_INICIAL DESC");
    // Newest first, so the limit cuts off the oldest periods; zero or a negative count still asks
    // for one.
    q.sql().add(" LIMIT " + std::to_string(std::max(1, periods)));
    q.param("periodo").setFloat(period);
    q.param("chave").setFloat(key);
    q.open();

    const FigureTable *figures = findCostingTable(s.table);
    Trend t;
    data::Query name(db);
    name.sql().setText(s.name);
    name.param("chave").setFloat(key);
    name.open();
    if (!name.isEmpty()) t.name = name.field(0).asText();
    for (const char *c : s.columns) {
        // A column without a described figure is captioned with its own name.
        const Figure *f = figures ? figures->figure(c) : nullptr;
        t.series.push_back({f ? f->caption : c, {}});
    }
    // Read backwards to give oldest first: of 24 rows, 23 comes first and 0 last.
    for (int r = q.recordCount() - 1; r >= 0; --r) {
        t.categories.push_back(q.valueAt(r, 0).toText());
        for (std::size_t i = 0; i < s.columns.size(); ++i) {
            // Field 0 is PERIODO, so column i sits at i + 1. Null stays empty rather than becoming
            // zero.
            const data::Value &v = q.valueAt(r, static_cast<int>(i) + 1);
            t.series[i].values.push_back(v.isNull() ? std::nullopt : std::optional<double>(v.toFloat()));
        }
    }
    return t;
}

}  // namespace

Trend lineTrend(data::Connection &db, double period, double line, int periods)
{
    return periodsOf(db,
                     {"KORVA_CST.BASE_CUSTO_LINHA", "ID_LINHA", {"MOD_LINHA", "CIF_LINHA", "ADMINISTRATIVO"},
                      "SELECT DESCRICAO FROM KORVA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :chave"},
                     period, line, periods);
}

Trend marketTrend(data::Connection &db, double period, double market, int periods)
{
    return periodsOf(db,
                     {"KORVA_CST.BASE_CUSTO_MERCADO", "ID_MERCADO", {"ICMS", "PIS_COFINS", "OUTROS_TRIBUTOS", "FRETE"},
                      "SELECT DESCRICAO FROM KORVA_CST.MERCADO WHERE ID_MERCADO = :chave"},
                     period, market, periods);
}

Trend distributionByUnit(data::Query &distribution, const std::string &unitField, const std::string &valueField)
{
    Trend t;
    t.series.push_back({"Percentual", {}});
    // A closed dataset gives the series without categories or values.
    if (!distribution.isOpen()) return t;
    const int unit = distribution.fieldByName(unitField).index();
    const int value = distribution.fieldByName(valueField).index();
    std::vector<std::optional<double>> &sums = t.series.front().values;
    for (int r = 0; r < distribution.recordCount(); ++r) {
        const std::string name = distribution.valueAt(r, unit).toText();
        // The index is taken before push_back, which may invalidate the iterator; for a new unit
        // it equals the old size, the place it is about to fill. Rows A 30, B 20, A 10 give A 40,
        // B 20. Units are told apart by name alone.
        const auto at = std::find(t.categories.begin(), t.categories.end(), name);
        const std::size_t i = static_cast<std::size_t>(at - t.categories.begin());
        if (at == t.categories.end()) {
            t.categories.push_back(name);
            sums.push_back(0.0);
        }
        const data::Value &v = distribution.valueAt(r, value);
        // A null share adds nothing, yet its unit stays listed, at 0 if it has no other.
        if (!v.isNull()) sums[i] = *sums[i] + v.toFloat();
    }
    return t;
}

}  // namespace korva::costing
