/*
 * Collects the texts and sample prices of an instruction page once, in the constructor, and then
 * paints them without going back to the database. Positions are kept in millimetres from the
 * paper's corner and turned into device units through Mm as they are drawn, so the same numbers
 * serve any resolution. paintPages walks the pipeline query and paints the same page for each row;
 * the query sets the number of pages, and none of its fields is read.
 */
#include "costing/import_layout_report.h"

#include <QLinearGradient>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include "widgets/locale_format.h"

namespace korva::costing {

namespace {

// The page has no margins; the bands above the detail take 3.44 mm.
constexpr double kDetailTop = 3.44;
constexpr double kLeft = 27.25;
constexpr double kWidth = 158.0;
// Caps the rows read as well as the rows drawn, and the sheet's row height is derived from it, so
// a change here rescales the grid.
constexpr int kSampleRows = 20;

const QColor kNavy(0, 0, 128);
const QColor kFrame(200, 205, 214);
const QColor kBand(238, 242, 248);
const QColor kSheetLines(208, 212, 218);
const QColor kSheetHeader(234, 236, 240);

// The size stays in points, which Qt converts with the paint device's own DPI; Mm must not be
// applied to it as well.
QFont tahoma(double points, bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Millimetres on a device of any resolution.
struct Mm {
    double k;
    QRectF operator()(const QRectF &r) const { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }
    QPointF operator()(double x, double y) const { return {x * k, y * k}; }
    double operator()(double v) const { return v * k; }
};

// The page background of a printed instruction sheet: a light frame, a
// tinted band where the title goes, a rule closing the page.
void paintBackground(QPainter &p, const Mm &mm)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = mm(QRectF(12, 10, 186, 277));
    QPainterPath outline;
    outline.addRoundedRect(frame, mm(3), mm(3));
    p.setPen(QPen(kFrame, mm(0.35)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);

    const QRectF band = mm(QRectF(12, 10, 186, 16));
    QLinearGradient shade(band.topLeft(), band.bottomLeft());
    shade.setColorAt(0, kBand.darker(104));
    shade.setColorAt(1, kBand);
    // The clip keeps the band's square corners inside the frame's rounded ones. The inner save and
    // restore drop it again before the rules below are drawn.
    p.save();
    p.setClipPath(outline);
    p.fillRect(band, shade);
    p.restore();
    p.setPen(QPen(kNavy, mm(0.6)));
    p.drawLine(mm(12, 26), mm(198, 26));
    // A short accent under the band, at the text's left edge.
    p.setPen(QPen(kNavy.lighter(160), mm(1.2)));
    p.drawLine(mm(kLeft, 41.5), mm(kLeft + 24, 41.5));
    p.setPen(QPen(kFrame, mm(0.35)));
    p.drawLine(mm(20, 279), mm(190, 279));
    p.restore();
}

// A small worksheet: column letters, row numbers, the titles in row 1 and
// the sample rows below them, in the area given (millimetres).
void paintSampleSheet(QPainter &p, const Mm &mm, const QRectF &area,
                      const std::vector<ImportLayoutReport::SampleRow> &rows)
{
    p.save();
    const double header = 6.0, numbers = 10.0;
    // The last column takes what is left: 157.69 - 10 - 38 - 80 = 29.69 mm for sampleArea(), so an
    // area must be wider than 128 mm.
    const double widths[] = {38.0, 80.0, area.width() - numbers - 38.0 - 80.0};
    // One row more than the samples, for the titles: (146.05 - 6) / 21 gives about 6.67 mm.
    const double rowHeight = (area.height() - header) / (kSampleRows + 1);
    const QFont cell = tahoma(8, false), bold = tahoma(8, true);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(mm(area), Qt::white);

    // Column letters and row numbers.
    p.fillRect(mm(QRectF(area.left(), area.top(), area.width(), header)), kSheetHeader);
    p.fillRect(mm(QRectF(area.left(), area.top(), numbers, area.height())), kSheetHeader);
    p.setFont(cell);
    p.setPen(QColor(80, 80, 80));
    double x = area.left() + numbers;
    const char *letters[] = {"A", "B", "C"};
    for (int c = 0; c < 3; ++c) {
        p.drawText(mm(QRectF(x, area.top(), widths[c], header)), Qt::AlignCenter, QLatin1String(letters[c]));
        x += widths[c];
    }
    for (int r = 0; r <= kSampleRows; ++r)
        p.drawText(mm(QRectF(area.left(), area.top() + header + r * rowHeight, numbers, rowHeight)), Qt::AlignCenter,
                   QString::number(r + 1));

    // The grid.
    p.setPen(QPen(kSheetLines, 0));
    x = area.left() + numbers;
    p.drawLine(mm(x, area.top()), mm(x, area.bottom()));
    for (double w : widths) {
        x += w;
        p.drawLine(mm(x, area.top()), mm(x, area.bottom()));
    }
    // Twenty-one rows need twenty-two lines; the last falls on the area's bottom edge.
    for (int r = 0; r <= kSampleRows + 1; ++r) {
        const double y = area.top() + header + r * rowHeight;
        p.drawLine(mm(area.left(), y), mm(area.right(), y));
    }
    p.setPen(QPen(QColor(150, 150, 150), 0));
    p.drawRect(mm(area));

    // Row 1: the titles; then the rows.
    const auto put = [&](int row, int column, const QString &text, Qt::Alignment align) {
        // Row 0 holds the titles, so sample r goes to row r + 1. Text keeps 1.2 mm clear on either
        // side: column 1 starts at 27.25 + 10 + 38 = 75.25 mm and its text at 76.45.
        double left = area.left() + numbers;
        for (int c = 0; c < column; ++c) left += widths[c];
        const QRectF r(left + 1.2, area.top() + header + row * rowHeight, widths[column] - 2.4, rowHeight);
        p.drawText(mm(r), int(align | Qt::AlignVCenter), text);
    };
    p.setPen(Qt::black);
    p.setFont(bold);
    put(0, 0, QStringLiteral("Código do Produto"), Qt::AlignLeft);
    put(0, 1, QStringLiteral("Descrição do Produto"), Qt::AlignLeft);
    put(0, 2, QStringLiteral("Valor Referência"), Qt::AlignLeft);
    p.setFont(cell);
    for (int r = 0; r < static_cast<int>(rows.size()) && r < kSampleRows; ++r) {
        const auto &row = rows[static_cast<std::size_t>(r)];
        put(r + 1, 0, row.code, Qt::AlignRight);
        // The width is measured with the painter's current font, so the cell font has to be set
        // before this loop.
        put(r + 1, 1, p.fontMetrics().elidedText(row.description, Qt::ElideRight, int(mm(widths[1] - 2.4))),
            Qt::AlignLeft);
        put(r + 1, 2, row.value, Qt::AlignRight);
    }
    p.restore();
}

}  // namespace

// The pipeline is kept by reference and must outlive the report; db is used only while the
// constructor runs.
ImportLayoutReport::ImportLayoutReport(data::Query &pipeline, data::Connection &db, double period) : pipeline_(pipeline)
{
    const auto text = [&](double top, double height, const char *t, double points, bool bold,
                          Qt::Alignment align = Qt::AlignLeft) {
        texts_.push_back({QString::fromUtf8(t), QRectF(kLeft, kDetailTop + top, kWidth, height), tahoma(points, bold),
                          align});
    };
    text(29.63, 8, "Leiaute Importação Referência de Mercado", 14, true, Qt::AlignHCenter);
    text(42.86, 5.5, "Informações gerais sobre a planilha de importação", 10, true);
    // The import reads more than the one format the sheet has always named.
    text(48.95, 5.5, "Formato Excel, com extensão XLS; também são aceitas as extensões XLSX, ODS e CSV", 10, false);
    text(56.09, 5.5, "Colunas: Código do Produto, Descrição do Produto e Valor Referência", 10, false);
    text(62.98, 5.5, "Exemplo:", 10, false);

    // The period's own prices; a period without any shows the latest that has some.
    data::Query source(db);
    // If the period has prices, NOT EXISTS is false and MAX sees that period alone. If it has
    // none, NOT EXISTS holds for every row and MAX picks the highest period: asked for 7 when only
    // 5 and 6 have prices, it gives 6. An aggregate without GROUP BY returns one row even from an
    // empty table, so the field can be read without an end test.
    source.sql().add("SELECT MAX(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO_REFERENCIA");
    source.sql().add(" WHERE ID_BASE_CUSTO = :id_base_custo");
    source.sql().add("    OR NOT EXISTS (SELECT 1 FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :id_base_custo)");
    source.param("id_base_custo").setFloat(period);
    source.open();
    const data::Value sample = source.field(0).value();
    // NULL means the price table is empty; rows_ then stays empty and the sheet is drawn with its
    // titles above blank rows.
    if (sample.isNull()) return;
    data::Query q(db);
    q.sql().add("SELECT p.CODIGO_PRODUTO, p.DESCRICAO, r.PRECO_UNITARIO");
    q.sql().add("  FROM KORVA_CST.BASE_CUSTO_REFERENCIA r");
    q.sql().add("  JOIN KORVA_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = r.ID_PRODUTO");
    q.sql().add(" WHERE r.ID_BASE_CUSTO = :id_base_custo");
    q.sql().add(" ORDER BY p.CODIGO_PRODUTO");
    q.param("id_base_custo").setFloat(sample.toFloat());
    q.open();
    // The query itself has no limit, so the loop stops at the sheet's capacity. A null price
    // becomes an empty cell, not 0.00.
    for (q.first(); !q.eof() && static_cast<int>(rows_.size()) < kSampleRows; q.next())
        rows_.push_back({widgets::displayText(q.field(0).value()), QString::fromStdString(q.field(1).asText()),
                         q.field(2).isNull() ? QString() : widgets::formatNumber(q.field(2).asFloat(), std::string_view("0.00"))});
}

QRectF ImportLayoutReport::sampleArea()
{
    return {kLeft, kDetailTop + 68.79, 157.69, 146.05};
}

QString ImportLayoutReport::documentName() const
{
    return QStringLiteral("Leiaute Importação Referência de Mercado");
}

QPageLayout ImportLayoutReport::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void ImportLayoutReport::paintPage(QPainter &painter, double pixelsPerMm) const
{
    const Mm mm{pixelsPerMm};
    paintBackground(painter, mm);
    painter.setPen(Qt::black);
    for (const Text &t : texts_) {
        painter.setFont(t.font);
        painter.drawText(mm(t.mm), int(t.alignment | Qt::AlignTop), t.text);
    }
    paintSampleSheet(painter, mm, sampleArea(), rows_);
}

void ImportLayoutReport::paintPages(QPainter &painter, QPagedPaintDevice &device)
{
    // Device units per millimetre, from 25.4 mm to the inch: 300 dpi gives about 11.81.
    const double k = device.logicalDpiX() / 25.4;
    // One page per row of the pipeline; a blank page when it has none.
    const bool rows = pipeline_.isOpen() && !pipeline_.isEmpty();
    if (!rows) return;
    bool first = true;
    for (pipeline_.first(); !pipeline_.eof(); pipeline_.next()) {
        // The painter already stands on the first page, so a new one is started only between rows:
        // three rows make two calls.
        if (!first) device.newPage();
        first = false;
        paintPage(painter, k);
    }
}

}  // namespace korva::costing
