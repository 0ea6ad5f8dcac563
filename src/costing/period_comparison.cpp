/*
 * Builds one SQL statement that sets the number figures of two periods side by side, and finds the
 * period before a given one. For each costing table kept by period, branch() joins the rows of
 * both periods through sameRow() and turns each joined pair into one row per figure.
 * prepareComparison() unites the branches, then works out difference, percentage and situation
 * over them. It leaves the query closed with both periods bound, so the caller has to open it.
 */
#include "costing/period_comparison.h"

#include "costing/costing_figures.h"

namespace korva::costing {

namespace {

std::string literal(const std::string &text) { return data::Dialect::quoteText(text); }

// What matches a row of one period to a row of the other. An empty part
// (a family exception has no group) matches an empty part: a full join takes
// only equalities, so both sides stand in for their empty value alike.
std::string sameRow(const FigureTable &t)
{
    std::string s;
    for (const std::string &c : t.identity) {
        const Figure *f = t.figure(c);
        const std::string none = f && f->kind == FigureKind::Text ? "''" : "-1";
        s += (s.empty() ? "" : " AND ") + std::string("COALESCE(a.") + c + ", " + none + ") = COALESCE(b." + c + ", " +
             none + ")";
    }
    return s;
}

// One table's figures as rows: (table order, caption, item, figure order,
// figure, previous, current, presence).
std::string branch(const FigureTable &t, int order)
{
    std::vector<const Figure *> figures;
    for (const Figure &f : t.figures)
        if (f.kind == FigureKind::Number) figures.push_back(&f);
    if (figures.empty()) return {};

    // Turns columns into rows: each joined pair of rows is crossed with a numbered list of the
    // figures, and a CASE picks the values. For the second figure, pairs gives A_2 and B_2, list
    // gives a row with N = 2 and the caption, and the CASE expressions read r.A_2 and r.B_2.
    std::string pairs, list, previous = "CASE f.N", current = "CASE f.N";
    for (const std::string &c : t.identity) pairs += "COALESCE(b." + c + ", a." + c + ") " + c + ", ";
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        pairs += "a." + figures[i]->column + " A_" + n + ", b." + figures[i]->column + " B_" + n + ", ";
        list += (i ? " UNION ALL SELECT " : "SELECT ") + n + (i ? ", " : " N, ") + literal(figures[i]->caption) +
                (i ? "" : " FIGURA") + " FROM DUAL";
        previous += " WHEN " + n + " THEN r.A_" + n;
        current += " WHEN " + n + " THEN r.B_" + n;
    }
    const std::string item = t.identity.empty() ? "CAST(NULL AS VARCHAR(200))"
                                                : t.labelOver([](const std::string &c) { return "r." + c; });
    // Each side is cut to its period before the join: a condition on the period applied after a
    // full join would drop the rows that only one side has.
    const std::string from = "(SELECT * FROM " + t.table + " WHERE ID_BASE_CUSTO = :anterior) a ";
    const std::string to = "(SELECT * FROM " + t.table + " WHERE ID_BASE_CUSTO = :atual) b";
    return "SELECT " + std::to_string(order) + " ORDEM, " + literal(t.caption) + " GRUPO, " + item +
           " ITEM, f.N ORDEM_FIGURA, f.FIGURA, " + previous + " END ANTERIOR, " + current +
           " END ATUAL, r.PRESENCA FROM (SELECT " + pairs +
           "CASE WHEN a." + t.key + " IS NULL THEN 'I' WHEN b." + t.key + " IS NULL THEN 'E' ELSE '' END PRESENCA " +
           "FROM " + from + (t.identity.empty() ? "CROSS JOIN " + to : "FULL JOIN " + to + " ON " + sameRow(t)) +
           ") r CROSS JOIN (" + list + ") f";
}

}  // namespace

void prepareComparison(data::Query &q, double previous, double current, bool onlyDifferences)
{
    q.close();
    std::string branches;
    int order = 0;
    for (const FigureTable &t : costingTables()) {
        if (!t.inPeriod()) continue;
        // The order number grows even when a branch comes back empty; it only sorts, so a gap does
        // no harm.
        const std::string b = branch(t, ++order);
        if (!b.empty()) branches += (branches.empty() ? "" : "\n UNION ALL ") + b;
    }
    data::SqlLines &sql = q.sql();
    sql.clear();
    sql.add("SELECT x.GRUPO, x.ITEM, x.FIGURA, x.ANTERIOR, x.ATUAL, x.DIFERENCA, x.PERCENTUAL,");
    sql.add("       CASE WHEN x.PRESENCA = 'I' THEN 'Incluído' WHEN x.PRESENCA = 'E' THEN 'Excluído'");
    sql.add("            WHEN x.DIFERENCA <> 0 OR (x.ANTERIOR IS NULL) <> (x.ATUAL IS NULL) THEN 'Alterado'");
    sql.add("            ELSE '' END SITUACAO");
    sql.add("  FROM (SELECT y.*, y.ATUAL - y.ANTERIOR DIFERENCA,");
    // From 80 to 100 this gives 20 * 100 / 80 = 25. ABS keeps the sign of the change when the
    // start is negative: from -50 to -25 gives +50. A zero or empty previous value leaves the
    // percentage null.
    sql.add("               CASE WHEN y.ANTERIOR <> 0 THEN (y.ATUAL - y.ANTERIOR) * 100.0 / ABS(y.ANTERIOR) END PERCENTUAL");
    sql.add("          FROM (" + branches + ") y");
    sql.add("         WHERE y.ANTERIOR IS NOT NULL OR y.ATUAL IS NOT NULL) x");
    // DIFERENCA is null when one side is empty, so the IS NULL pair catches a figure that appeared
    // or vanished. These conditions have to stay the same as those that give SITUACAO its text.
    if (onlyDifferences)
        sql.add(" WHERE x.PRESENCA <> '' OR x.DIFERENCA <> 0 OR (x.ANTERIOR IS NULL) <> (x.ATUAL IS NULL)");
    sql.add(" ORDER BY x.ORDEM, x.ITEM, x.ORDEM_FIGURA");
    q.param("anterior").setFloat(previous);
    q.param("atual").setFloat(current);
}

// Takes the unit's periods with an earlier DATA_INICIAL, latest first, and reads only the first
// row; the end dates play no part.
data::Value previousPeriod(data::Connection &db, double period)
{
    data::Query q(db);
    q.sql().add("SELECT p.ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO p");
    q.sql().add("  JOIN KORVA_CST.BASE_CUSTO c ON c.ID_UNIDADE = p.ID_UNIDADE AND p.DATA_INICIAL < c.DATA_INICIAL");
    q.sql().add(" WHERE c.ID_BASE_CUSTO = :periodo");
    q.sql().add(" ORDER BY p.DATA_INICIAL DESC");
    q.param("periodo").setFloat(period);
    q.open();
    return q.isEmpty() ? data::Value() : q.field(0).value();
}

}  // namespace korva::costing
