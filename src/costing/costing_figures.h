#pragma once
// The costing tables as the history, the comparison and the trends show
// them: each table's title, and each figure's caption and kind. The ERP
// database records the changes of exactly these tables and columns.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::costing {

// A Code is a number that names something (a unit, a product, a criterion):
// shown and compared as it is, never summed or taken a percentage of.
enum class FigureKind { Number, Code, Text, Date, DateTime };

struct Figure {
    std::string column;   // as the table names it
    std::string caption;  // as the windows show it
    FigureKind kind = FigureKind::Number;
};

struct FigureTable {
    std::string table;    // qualified, as the history names it: "KORVA_CST.BASE_CUSTO_LINHA"
    std::string caption;  // "Linhas de produção"
    std::string key;      // its key column
    // What tells a row apart within its period (a line's ID_LINHA), for the
    // comparison of two periods; empty for the period row itself and for the
    // tables that hang from no period.
    std::vector<std::string> identity;
    // An SQL expression naming the row to a user (the line's name, the
    // product's code and description): over the row as `r`, and over its
    // identity as {COLUMN}, so that a row that is gone is named by the
    // identity its history kept.
    std::string label;
    std::vector<Figure> figures;

    bool inPeriod() const { return !identity.empty() || table == "KORVA_CST.BASE_CUSTO"; }
    const Figure *figure(std::string_view column) const;
    // The label with each {COLUMN} replaced by what `identity` gives for it.
    std::string labelOver(const std::function<std::string(const std::string &)> &identity) const;
};

// Every recorded table, the period first, then its details in the order the
// windows show them, then the tables outside periods.
const std::vector<FigureTable> &costingTables();
const FigureTable *findCostingTable(std::string_view table);

}  // namespace korva::costing
