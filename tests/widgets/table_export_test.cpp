// Tables saved for a spreadsheet, and the chart of named series.

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>

#include "data/error.h"
#include "spreadsheet/sheet.h"
#include "widgets/series_chart.h"
#include "widgets/table_export.h"
#include "widgets_fixture.h"

namespace korva::test {
namespace {

using widgets::ExportTable;

ExportTable sample()
{
    ExportTable t;
    t.headers << QStringLiteral("Tabela") << QStringLiteral("Valor; novo") << QStringLiteral("Observação");
    t.rows.push_back({QStringLiteral("Preços"), 1234.5, QStringLiteral("diz \"não\"; e quebra\nde linha")});
    t.rows.push_back({QStringLiteral("Linhas"), -0.25, QVariant()});
    t.rows.push_back({QVariant(), 3.0, QStringLiteral("12,5")});
    return t;
}

TEST(TableExport, CsvAsTheUsersSpreadsheetsReadIt)
{
    EXPECT_EQ(widgets::toCsv(sample()),
              "Tabela;\"Valor; novo\";Observação\r\n"
              "Preços;1234,5;\"diz \"\"não\"\"; e quebra\nde linha\"\r\n"
              "Linhas;-0,25;\r\n"
              ";3;12,5\r\n");
}

TEST(TableExport, XlsxKeepsNumbersAsNumbersAndTextAsText)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.str() + "/tabela.xlsx");
    widgets::saveXlsx(sample(), file, QStringLiteral("Histórico"));
    const spreadsheet::Sheet sheet = spreadsheet::readFirstSheet(file.toStdString());
    ASSERT_EQ(sheet.rowCount(), 4);
    EXPECT_EQ(sheet.cell(1, 2).text, "Valor; novo");
    EXPECT_EQ(sheet.cell(2, 1).text, "Preços");
    EXPECT_EQ(sheet.cell(2, 2).kind, spreadsheet::CellKind::Number);
    EXPECT_EQ(sheet.cell(2, 2).number, 1234.5);
    EXPECT_EQ(sheet.cell(3, 3).kind, spreadsheet::CellKind::Empty);
    // Text that looks like a number stays the text it was.
    EXPECT_EQ(sheet.cell(4, 3).kind, spreadsheet::CellKind::Text);
    EXPECT_EQ(sheet.cell(4, 3).text, "12,5");
    EXPECT_THROW(widgets::saveXlsx(sample(), QString::fromStdString(dir.str() + "/nao/existe.xlsx"), {}), data::Error);
}

class DatasetExport : public WidgetsDbTest {};

TEST_F(DatasetExport, FieldsInTheirTypes)
{
    auto q = dist();
    const ExportTable t = widgets::exportTableOf(*q, {{QStringLiteral("Unidade"), "UNIDADE"},
                                                      {QStringLiteral("Valor"), "VALOR"},
                                                      {QStringLiteral("Data"), "DATA"}});
    ASSERT_EQ(t.rows.size(), 5u);
    EXPECT_EQ(t.headers, (QStringList{QStringLiteral("Unidade"), QStringLiteral("Valor"), QStringLiteral("Data")}));
    EXPECT_EQ(t.rows[2][0].toString(), QStringLiteral("Abatedouro Sul"));
    EXPECT_EQ(t.rows[2][1].typeId(), QMetaType::Double);
    EXPECT_EQ(t.rows[2][1].toDouble(), 25.5);
    EXPECT_EQ(t.rows[0][2].toString(), QStringLiteral("31/01/2024"));
    EXPECT_FALSE(t.rows[1][2].isValid());
}

// ------------------------------------------------------------------ chart

// What the legend shows, once the chart has been laid out.
int visibleMarkers(widgets::SeriesChart &view, QChart *chart)
{
    view.grab();
    int n = 0;
    for (QLegendMarker *m : chart->legend()->markers())
        if (m->isVisible()) ++n;
    return n;
}

TEST(SeriesChart, ALineBreaksWhereAMonthHasNoValue)
{
    widgets::SeriesChart chart(widgets::SeriesChart::Style::Lines);
    chart.setData(QStringLiteral("Linha"), {"01/2024", "02/2024", "03/2024", "04/2024"},
                  {{QStringLiteral("M.O."), {1.0, std::nullopt, 3.0, 4.0}}, {QStringLiteral("C.I."), {2.0, 2.5, 2.0, 2.5}}});
    const QList<QAbstractSeries *> series = chart.chart()->series();
    ASSERT_EQ(series.size(), 3);  // M.O. in two runs, C.I. in one
    std::vector<int> points;
    for (QAbstractSeries *s : series) points.push_back(static_cast<int>(static_cast<QLineSeries *>(s)->count()));
    EXPECT_EQ(points, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(static_cast<QLineSeries *>(series[1])->at(0).x(), 2.0);  // placed at its month
    EXPECT_EQ(static_cast<QLineSeries *>(series[0])->color(), static_cast<QLineSeries *>(series[1])->color());
    EXPECT_EQ(visibleMarkers(chart, chart.chart()), 2);

    chart.clear(QStringLiteral("Nada"));
    EXPECT_TRUE(chart.chart()->series().isEmpty());
    EXPECT_TRUE(chart.chart()->axes().isEmpty());
}

TEST(SeriesChart, ABarPerCategory)
{
    widgets::SeriesChart chart(widgets::SeriesChart::Style::Bars);
    chart.setData(QStringLiteral("Distribuição"), {"Norte", "Sul"}, {{QStringLiteral("Percentual"), {60.0, 40.0}}});
    ASSERT_EQ(chart.chart()->series().size(), 1);
    auto *bars = static_cast<QBarSeries *>(chart.chart()->series().front());
    ASSERT_EQ(bars->count(), 1);
    EXPECT_EQ(bars->barSets().front()->at(0), 60.0);
    EXPECT_EQ(bars->barSets().front()->at(1), 40.0);
}

}  // namespace
}  // namespace korva::test
