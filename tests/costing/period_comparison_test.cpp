// Two small periods with known differences, side by side.

#include "costing/costing_figures.h"
#include "costing/groups_fixture.h"
#include "costing/period_comparison.h"
#include "costing/period_comparison_window.h"
#include "framework/listing.h"
#include "support/temp_dir.h"

#include <QProcess>

namespace korva::test {
namespace {

using data::Value;

// Turns a value into the text the expected rows are written in: null becomes "-", text stays as it
// is, and other types go through formatNumber, so the price 12.5 reads "12.5".
std::string cell(const Value &v) { return v.isNull() ? "-" : v.type() == data::ValueType::Text ? v.toText() : data::formatNumber(v.toFloat()); }

// Both tests rest on the same six differences: one figure of the period, three line rows and two
// prices. SetUp writes them, compared() reads them back as text, and the window test counts them
// and checks their highlights.
class PeriodComparison : public CostingContext {
protected:
    // The open period of unit 1 and the one before, made alike but for what
    // the tests expect to differ: M.O. of the slaughter, two lines changed,
    // added or gone, one price changed and one added.
    void SetUp() override
    {
        CostingContext::SetUp();
        // An open period is one without DATA_FINAL; the previous one is the closed period of the
        // unit that began last.
        current = number("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 AND DATA_FINAL IS NULL");
        previous = number("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 AND DATA_INICIAL = "
                          "(SELECT MAX(DATA_INICIAL) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 "
                          "AND DATA_FINAL IS NOT NULL)");
        // The child rows of both periods go, so that the lines and prices inserted below are the
        // only ones compared. BASE_CUSTO_MERCADO and BASE_CUSTO_UF stay empty on both sides.
        for (const char *t : {"BASE_CUSTO_LINHA", "BASE_CUSTO_MERCADO", "BASE_CUSTO_UF", "BASE_CUSTO_REFERENCIA"})
            exec(std::string("DELETE FROM KORVA_CST.") + t + " WHERE ID_BASE_CUSTO IN (:a, :b)",
                 {{"a", Value(previous)}, {"b", Value(current)}});
        // Collects one assignment per numeric figure of the table, each a subselect on the
        // previous period, so a figure added to the costing table is copied without a change here.
        std::string same;
        for (const costing::Figure &f : costing::findCostingTable("KORVA_CST.BASE_CUSTO")->figures)
            if (f.kind == costing::FigureKind::Number)
                same += (same.empty() ? "" : ", ") + f.column + " = (SELECT p." + f.column +
                        " FROM KORVA_CST.BASE_CUSTO p WHERE p.ID_BASE_CUSTO = :a)";
        exec("UPDATE KORVA_CST.BASE_CUSTO SET " + same + " WHERE ID_BASE_CUSTO = :b",
             {{"a", Value(previous)}, {"b", Value(current)}});
        // Comes after the copy, which could level MOD_ABATE again. From 2 to 3 is a difference of
        // 1, or 50 %.
        exec("UPDATE KORVA_CST.BASE_CUSTO SET MOD_ABATE = CASE WHEN ID_BASE_CUSTO = :a THEN 2 ELSE 3 END "
             "WHERE ID_BASE_CUSTO IN (:a, :b)",
             {{"a", Value(previous)}, {"b", Value(current)}});

        const auto lines = [&] {
            data::Query q(*db);
            q.sql().setText("SELECT i.ID_LINHA, l.DESCRICAO FROM KORVA_CST.LINHA_INDUSTRIAL i JOIN KORVA_PCP.LINHA_PRODUCAO l "
                            "ON l.ID_LINHA_PRODUCAO = i.ID_LINHA ORDER BY i.ID_LINHA");
            q.open();
            std::vector<std::pair<double, std::string>> r;
            for (int i = 0; i < 3; ++i) r.emplace_back(q.valueAt(i, 0).toFloat(), q.valueAt(i, 1).toText());
            return r;
        }();
        lineNames = {lines[0].second, lines[1].second, lines[2].second};
        const auto line = [&](double period, double id, const Value &mod, const Value &cif) {
            exec("INSERT INTO KORVA_CST.BASE_CUSTO_LINHA (ID_BASE_CUSTO_LINHA, ID_BASE_CUSTO, ID_LINHA, MOD_LINHA, "
                 "CIF_LINHA) VALUES (" + db->dialect().nextValue("KORVA_CST.SQ_BASE_CUSTO_LINHA") + ", :p, :l, :m, :c)",
                 {{"p", Value(period)}, {"l", Value(id)}, {"m", mod}, {"c", cif}});
        };
        line(previous, lines[0].first, Value(10.0), Value(5.0));
        line(previous, lines[1].first, Value(8.0), Value());
        line(current, lines[0].first, Value(11.0), Value(5.0));
        line(current, lines[2].first, Value(4.0), Value());

        // Stays open while the prices are inserted, because price() takes the product's key from
        // it by row number.
        data::Query products(*db);
        products.sql().setText("SELECT SEQUENCIAL_PRODUTO, CODIGO_PRODUTO || ' - ' || DESCRICAO FROM KORVA_VEN.PRODUTO "
                               "ORDER BY SEQUENCIAL_PRODUTO");
        products.open();
        const auto price = [&](double period, int product, double value) {
            exec("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA (ID_BASE_CUSTO_REFERENCIA, ID_BASE_CUSTO, ID_PRODUTO, "
                 "PRECO_UNITARIO) VALUES (" + db->dialect().nextValue("KORVA_CST.SQ_BASE_CUSTO_REFERENCIA") +
                     ", :p, :pr, :v)",
                 {{"p", Value(period)}, {"pr", products.valueAt(product, 0)}, {"v", Value(value)}});
        };
        productNames = {products.valueAt(0, 1).toText(), products.valueAt(1, 1).toText()};
        // From 10 to 12.5 is 2.5 more, or 25 %. The second product has a price only in the current
        // period, so it gets neither difference nor percentage.
        price(previous, 0, 10);
        price(current, 0, 12.5);
        price(current, 1, 3);
    }

    std::vector<std::vector<std::string>> compared(bool onlyDifferences)
    {
        data::Query q(*db);
        // Gives eight columns in this order: group, item, figure, previous value, current value,
        // difference, percentage and situation.
        costing::prepareComparison(q, previous, current, onlyDifferences);
        q.open();
        std::vector<std::vector<std::string>> out;
        for (int r = 0; r < q.recordCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < q.fieldCount(); ++c) row.push_back(cell(q.valueAt(r, c)));
            out.push_back(row);
        }
        return out;
    }

    double previous = 0, current = 0;
    std::vector<std::string> lineNames, productNames;
};

TEST_P(PeriodComparison, EveryDifferenceWithItsPercentageAndTheRowsOnlyOneHas)
{
    ASSERT_EQ(costing::previousPeriod(*db, current).toFloat(), previous);
    std::vector<std::vector<std::string>> lines = {
        {"Linhas de produção", lineNames[0], "M.O.", "10", "11", "1", "10", "Alterado"},
        {"Linhas de produção", lineNames[1], "M.O.", "8", "-", "-", "-", "Excluído"},
        {"Linhas de produção", lineNames[2], "M.O.", "-", "4", "-", "-", "Incluído"}};
    // The line names come from the demo data, so their order is not known beforehand. Sorting puts
    // the rows by name, as the comparison delivers them; the group text is the same in all three.
    std::sort(lines.begin(), lines.end());
    std::vector<std::vector<std::string>> expected = {{"Período", "-", "M.O. abate", "2", "3", "1", "50", "Alterado"}};
    expected.insert(expected.end(), lines.begin(), lines.end());
    expected.push_back({"Preços de referência", productNames[0], "Preço unitário", "10", "12.5", "2.5", "25", "Alterado"});
    expected.push_back({"Preços de referência", productNames[1], "Preço unitário", "-", "3", "-", "-", "Incluído"});
    EXPECT_EQ(compared(true), expected);

    // Everything: the figures that did not change too, the ones empty on both sides left out.
    const auto all = compared(false);
    const std::vector<std::string> unchanged = {"Linhas de produção", lineNames[0], "C.I.", "5", "5", "0", "0", ""};
    EXPECT_NE(std::find(all.begin(), all.end(), unchanged), all.end());
    for (const auto &row : all) EXPECT_FALSE(row[3] == "-" && row[4] == "-") << row[1] << " " << row[2];
    // The six differences plus more than twenty figures that are equal in both periods. It is a
    // lower bound, so new figures do not break the test.
    EXPECT_GT(all.size(), expected.size() + 20);
}

TEST_P(PeriodComparison, TheWindowStartsOnThePreviousPeriodAndHighlightsBeyondTheThreshold)
{
    costing::TF_ComparacaoPeriodos w(current);
    EXPECT_EQ(w.cmbPeriodo->currentData().toDouble(), previous);
    w.chkDiferencas->setChecked(true);
    ASSERT_EQ(w.Q_Comparacao->recordCount(), 6);
    using H = costing::TF_ComparacaoPeriodos::Highlight;
    const auto highlights = [&] {
        std::vector<H> h;
        for (int r = 0; r < w.Q_Comparacao->recordCount(); ++r) h.push_back(w.highlightOf(r));
        return h;
    };
    // Rows as in the test above: the period's 50 %, three lines, two prices.
    auto expectedLines = std::vector<std::pair<std::string, H>>{
        {lineNames[0], H::None}, {lineNames[1], H::Removed}, {lineNames[2], H::Added}};
    std::sort(expectedLines.begin(), expectedLines.end());
    std::vector<H> expected = {H::Beyond};
    for (const auto &l : expectedLines) expected.push_back(l.second);
    expected.insert(expected.end(), {H::Beyond, H::Added});
    w.edtDestaque->setValue(10);  // 10 % is not beyond 10 %
    EXPECT_EQ(highlights(), expected);
    w.edtDestaque->setValue(9.5);
    for (std::size_t i = 0; i < expectedLines.size(); ++i)
        if (expectedLines[i].first == lineNames[0]) expected[1 + i] = H::Beyond;
    EXPECT_EQ(highlights(), expected);

    EXPECT_EQ(widgets::tableText(w.exportTable()).count(u'\n'), 7);  // the titles and six rows
    // Every column on the page, however wide the window stretched them.
    w.resize(1600, 620);
    // Showing the window and processing events lets the new width reach the grid before the
    // listing is made from it.
    w.show();
    QCoreApplication::processEvents();
    TempDir dir;
    const QString file = QString::fromStdString(dir.str() + "/comparacao.pdf");
    ASSERT_TRUE(framework::saveReportAsPdf(*w.listing(), file));
    // pdftotext has to be installed: "-layout" keeps the columns apart and "-" sends the text to
    // standard output. If it cannot start, waitForFinished returns false and the test stops there.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const std::string &expected : {std::string("Comparação de Períodos"), std::string("M.O. abate"), lineNames[2],
                                        std::string("Incluído"), std::string("Excluído"), std::string("Situação"), std::string("Diferença")})
        EXPECT_TRUE(printed.contains(QString::fromStdString(expected))) << expected;
    // With no period chosen there is nothing to compare with, so the query must close instead of
    // keeping the old rows.
    w.cmbPeriodo->setCurrentIndex(-1);
    EXPECT_FALSE(w.Q_Comparacao->isOpen());
}

INSTANTIATE_TEST_SUITE_P(Backends, PeriodComparison, ::testing::ValuesIn(test::backends()), test::BackendName());

}  // namespace
}  // namespace korva::test
