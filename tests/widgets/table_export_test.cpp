// A dataset saved for a spreadsheet, and the chart of named series.

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>

#include "spreadsheet/sheet.h"
#include "widgets/series_chart.h"
#include "widgets/table_export.h"
#include "widgets_fixture.h"

namespace korva::test {
namespace {

class DatasetExport : public WidgetsDbTest {};

// A dataset's fields through chosen columns: numbers stay numbers and dates
// dates in the workbook, texts as texts; the clipboard's text as shown.
TEST_F(DatasetExport, FieldsKeepTheirTypes)
{
    auto q = dist();
    const widgets::TableProducer table = widgets::datasetTable(
        *q, {{QStringLiteral("Unidade"), "UNIDADE"}, {QStringLiteral("Valor"), "VALOR"}, {QStringLiteral("Data"), "DATA"}});
    const QStringList lines = widgets::tableText(table).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Unidade\tValor\tData"));
    EXPECT_EQ(lines[1].section(u'\t', 2, 2), QStringLiteral("31/01/2024"));
    EXPECT_EQ(lines[3].section(u'\t', 0, 0), QStringLiteral("Abatedouro Sul"));

    TempDir dir;
    const QString file = QString::fromStdString(dir.str() + "/tabela.xlsx");
    widgets::writeTableFile(file, QStringLiteral("Histórico"), table);
    const spreadsheet::Sheet sheet = spreadsheet::readFirstSheet(file.toStdString());
    ASSERT_EQ(sheet.rowCount(), 6);
    EXPECT_EQ(sheet.cell(4, 1).text, "Abatedouro Sul");
    EXPECT_EQ(sheet.cell(4, 2).kind, spreadsheet::CellKind::Number);
    EXPECT_EQ(sheet.cell(4, 2).number, 25.5);
    EXPECT_EQ(sheet.cell(2, 3).kind, spreadsheet::CellKind::Number);  // a date is its day number
    EXPECT_EQ(sheet.cell(2, 3).number, 45322);                         // 31/01/2024
    EXPECT_EQ(sheet.cell(3, 3).kind, spreadsheet::CellKind::Empty);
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
