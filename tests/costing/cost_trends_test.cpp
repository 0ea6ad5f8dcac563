// A line's and a market's figures over known periods, a group's distribution
// per unit, and charts that read only when shown.

#include <QTest>

#include "costing/cost_trends.h"
#include "costing/groups_fixture.h"
#include "costing/trend_charts.h"

namespace korva::test {
namespace {

using data::Value;
using Values = std::vector<std::optional<double>>;

// Replaces one production line's rows with known figures, so that its trend over three periods
// must show a value, a gap and a value, whatever the demo data held. The tests share the period
// keys and month names collected here, index by index.
class CostTrends : public CostingContext {
protected:
    // Unit 1's three latest periods, oldest first; the line in the first and
    // the last with known figures, missing from the middle one.
    void SetUp() override
    {
        CostingContext::SetUp();
        data::Query q(*db);
        // Latest first, so the three rows wanted are at the top however many periods the unit has.
        q.sql().setText("SELECT ID_BASE_CUSTO, PERIODO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 "
                        "ORDER BY DATA_INICIAL DESC");
        q.open();
        ASSERT_GE(q.recordCount(), 3);
        // Reading rows 2, 1, 0 turns the order round: periods[0] is the oldest of the three and
        // periods[2] the latest.
        for (int r = 2; r >= 0; --r) {
            periods.push_back(q.valueAt(r, 0).toFloat());
            months.push_back(q.valueAt(r, 1).toText());
        }
        line = number("SELECT MIN(ID_LINHA) FROM KORVA_CST.LINHA_INDUSTRIAL");
        // Removes the line from all periods, not just these three, so that no older figure can
        // slip into a trend.
        exec("DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_LINHA = :l", {{"l", Value(line)}});
        // The key comes from the sequence through the dialect, because the backends write the next
        // value differently.
        const auto put = [&](double period, double mod, double cif, double adm) {
            exec("INSERT INTO KORVA_CST.BASE_CUSTO_LINHA (ID_BASE_CUSTO_LINHA, ID_BASE_CUSTO, ID_LINHA, MOD_LINHA, "
                 "CIF_LINHA, ADMINISTRATIVO) VALUES (" +
                     db->dialect().nextValue("KORVA_CST.SQ_BASE_CUSTO_LINHA") + ", :p, :l, :m, :c, :a)",
                 {{"p", Value(period)}, {"l", Value(line)}, {"m", Value(mod)}, {"c", Value(cif)}, {"a", Value(adm)}});
        };
        // Distinct figures per period and column: a swapped column or period cannot pass
        // unnoticed. periods[1] gets no row on purpose.
        put(periods[0], 1, 2, 3);
        put(periods[2], 4, 5, 6);
    }

    std::vector<double> periods;
    std::vector<std::string> months;
    double line = 0;
};

TEST_P(CostTrends, ALinesFiguresOverTheUnitsLastPeriods)
{
    const costing::Trend t = costing::lineTrend(*db, periods[2], line, 3);
    EXPECT_EQ(t.categories, months);
    EXPECT_EQ(t.name, scalar("SELECT DESCRICAO FROM KORVA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :l",
                             {{"l", Value(line)}})
                          .toText());
    ASSERT_EQ(t.series.size(), 3u);
    EXPECT_EQ(t.series[0].caption, "M.O.");
    // The period without a row keeps its place as an empty value; left out, 4.0 would slide under
    // the middle month.
    EXPECT_EQ(t.series[0].values, (Values{1.0, std::nullopt, 4.0}));
    EXPECT_EQ(t.series[1].values, (Values{2.0, std::nullopt, 5.0}));
    EXPECT_EQ(t.series[2].caption, "Administrativo");
    EXPECT_EQ(t.series[2].values, (Values{3.0, std::nullopt, 6.0}));

    // Up to the middle period: the later one is not part of it; and at most as many as asked.
    const costing::Trend earlier = costing::lineTrend(*db, periods[1], line, 2);
    // Counting back two from the middle period gives months[0] and months[1]; the latest month,
    // with its 4.0, lies after the period asked for.
    EXPECT_EQ(earlier.categories, (std::vector<std::string>{months[0], months[1]}));
    EXPECT_EQ(earlier.series[0].values, (Values{1.0, std::nullopt}));
}

// Only the middle period gets a row, and its other-taxes column is NULL. A stored NULL and an
// absent row must both come out as empty values, not as 0.
TEST_P(CostTrends, AMarketsTaxesAndFreight)
{
    const double market = number("SELECT MIN(ID_MERCADO) FROM KORVA_CST.MERCADO");
    exec("DELETE FROM KORVA_CST.BASE_CUSTO_MERCADO WHERE ID_MERCADO = :m AND ID_BASE_CUSTO IN (:a, :b, :c)",
         {{"m", Value(market)}, {"a", Value(periods[0])}, {"b", Value(periods[1])}, {"c", Value(periods[2])}});
    exec("INSERT INTO KORVA_CST.BASE_CUSTO_MERCADO (ID_BASE_CUSTO_MERCADO, ID_BASE_CUSTO, ID_MERCADO, ICMS, PIS_COFINS, "
         "OUTROS_TRIBUTOS, FRETE) VALUES (" +
             db->dialect().nextValue("KORVA_CST.SQ_BASE_CUSTO_MERCADO") + ", :p, :m, 12, 9.25, NULL, 0.5)",
         {{"p", Value(periods[1])}, {"m", Value(market)}});
    const costing::Trend t = costing::marketTrend(*db, periods[2], market, 3);
    std::vector<std::string> captions;
    for (const auto &s : t.series) captions.push_back(s.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"ICMS", "PIS/COFINS", "Outros tributos", "Frete"}));
    EXPECT_EQ(t.series[1].values, (Values{std::nullopt, 9.25, std::nullopt}));
    EXPECT_EQ(t.series[2].values, (Values{std::nullopt, std::nullopt, std::nullopt}));
}

// The function under test adds up rows it is handed, so the same sums are computed by the database
// and compared unit by unit, in the order of the unit keys.
TEST_P(CostTrends, AGroupsDistributionSummedPerUnitInTheListsOrder)
{
    const double group = number("SELECT MIN(ID_GRUPO_RATEIO) FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO");
    data::Query lines(*db);
    lines.sql().setText("SELECT u.DESCRICAO DESCRICAO_EMPRESA, d.VALOR_DISTRIBUICAO FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO d "
                        "JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = d.ID_UNIDADE WHERE d.ID_GRUPO_RATEIO = :g "
                        "ORDER BY u.ID_UNIDADE, d.CODIGO_OBJETO_CUSTO");
    lines.param("g").setFloat(group);
    lines.open();
    data::Query sums(*db);
    sums.sql().setText("SELECT u.DESCRICAO, SUM(d.VALOR_DISTRIBUICAO) FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO d "
                       "JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = d.ID_UNIDADE WHERE d.ID_GRUPO_RATEIO = :g "
                       "GROUP BY u.ID_UNIDADE, u.DESCRICAO ORDER BY u.ID_UNIDADE");
    sums.param("g").setFloat(group);
    sums.open();
    // With no rows the loop below would check nothing and the test would pass emptily.
    ASSERT_GT(sums.recordCount(), 0);
    const costing::Trend t = costing::distributionByUnit(lines);
    ASSERT_EQ(t.categories.size(), static_cast<std::size_t>(sums.recordCount()));
    for (int r = 0; r < sums.recordCount(); ++r) {
        EXPECT_EQ(t.categories[static_cast<std::size_t>(r)], sums.valueAt(r, 0).toText());
        // Sums of doubles added in another order may differ in the last digits, hence the small
        // tolerance.
        EXPECT_NEAR(*t.series[0].values[static_cast<std::size_t>(r)], sums.valueAt(r, 1).toFloat(), 1e-9);
    }
}

// Opening the window that holds a chart reads nothing; showing it reads the
// row's trend once; moving to another row reads again, but only while shown.
TEST_P(CostTrends, AChartReadsWhenShownAndFollowsTheRow)
{
    data::Query period(*db);
    period.sql().setText("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :p");
    period.param("p").setFloat(periods[2]);
    period.open();
    data::Query rows(*db);
    rows.sql().setText("SELECT b.ID_LINHA, l.DESCRICAO FROM KORVA_CST.BASE_CUSTO_LINHA b JOIN KORVA_PCP.LINHA_PRODUCAO l "
                       "ON l.ID_LINHA_PRODUCAO = b.ID_LINHA WHERE b.ID_BASE_CUSTO = :p ORDER BY b.ID_LINHA");
    rows.param("p").setFloat(periods[2]);
    rows.open();
    ASSERT_GE(rows.recordCount(), 2);
    // The fixture's line must be the first row, because the 4.0 expected from the chart below is
    // its labour figure in the latest period.
    ASSERT_EQ(rows.fieldByName("ID_LINHA").asFloat(), line);
    widgets::DataSource source;
    source.setDataSet(&rows);

    costing::TrendPanel panel(costing::TrendPanel::Subject::ProductionLine);
    panel.follow(&source, &period);
    // Gives a queued read its chance to run; otherwise 0 loads could just mean that it was still
    // waiting.
    QApplication::processEvents();
    EXPECT_EQ(panel.loads(), 0);

    panel.show();
    QTRY_COMPARE(panel.loads(), 1);
    const double unitPeriods = number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1");
    // The chart holds at most 24 periods: with 30 in the unit it shows 24, with 10 it shows 10.
    EXPECT_EQ(panel.chart()->categories().size(), static_cast<qsizetype>(std::min(24.0, unitPeriods)));
    EXPECT_EQ(panel.chart()->series()[0].values.back(), std::optional<double>(4.0));

    rows.next();
    rows.next();
    rows.prior();  // scrolled through: read once, at the row it stops on
    QTRY_COMPARE(panel.loads(), 2);
    // Another round of events, so a second read still queued for the rows passed over would be
    // counted.
    QApplication::processEvents();
    EXPECT_EQ(panel.loads(), 2);

    panel.hide();
    // Moves back to the fixture's line while the panel is hidden. The count stays at 2 until the
    // panel is shown again, and that third read must give this line's 4.0.
    rows.first();
    QApplication::processEvents();
    EXPECT_EQ(panel.loads(), 2);
    panel.show();
    QTRY_COMPARE(panel.loads(), 3);
    EXPECT_EQ(panel.chart()->series()[0].values.back(), std::optional<double>(4.0));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(Backends, CostTrends, ::testing::ValuesIn(test::backends()), test::BackendName());

}  // namespace
}  // namespace korva::test
