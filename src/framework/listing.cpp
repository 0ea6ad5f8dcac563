/*
 * Builds banded reports in a fixed grid of 96 pixels per inch and paints them, scaled, on a paged
 * device. The base report supplies the page header and footer; the listing adds a column header
 * and a detail band and fills them from the columns of a grid on screen. Each grid column becomes
 * a title and a field at the same position, and the page turns to landscape when they outgrow
 * portrait. Painting walks the dataset and repeats the detail band per record, looking fields up
 * by name. The same pairs of items also drive the export as a table.
 */
#include "framework/listing.h"

#include <QApplication>
#include <QHeaderView>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <cmath>

#include "session/routines.h"
#include "widgets/dataset_model.h"
#include "widgets/grid_view.h"
#include "widgets/locale_format.h"

namespace korva::framework {

namespace {

// Item positions, sizes and fonts are in pixels of this resolution; paintPages() scales them to
// the device.
constexpr double kDotsPerInch = 96.0;
constexpr double kMarginMm = 10.0;
// Where the first printable appended to an empty band goes: in line with the logo.
constexpr int kFirstLeft = 4;
// Free space between neighbouring columns: after a column that spans 4 to 104, the next starts at
// 114.
constexpr int kColumnGap = 10;
// How far the footer's date and page number move when the page turns: the
// difference in width between the landscape and the portrait band.
constexpr int kLandscapeShift = 328;

// Sized in pixels because the painter is already scaled to the 96-pixel grid; a size in points
// would be resolved against the device's resolution and then enlarged again.
QFont reportFont(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Rounds down so that a band does not reach past the printable area: 190 mm give 718 pixels and
// 277 mm give 1046.
int mmToPixels(double mm)
{
    return static_cast<int>(std::floor(mm / 25.4 * kDotsPerInch));
}

// The two kinds of grid have always printed differently: the plain grid
// right-aligns only numbers, the grid views also text and dates.
Qt::Alignment columnAlignment(const data::Field *field, bool gridView)
{
    // A column without a field counts as Unknown and is aligned left.
    switch (field ? field->type() : data::FieldType::Unknown) {
    case data::FieldType::Integer:
    case data::FieldType::Float: return Qt::AlignRight;
    case data::FieldType::Text:
    case data::FieldType::DateTime: return gridView ? Qt::AlignRight : Qt::AlignLeft;
    default: return Qt::AlignLeft;
    }
}

}  // namespace

// ---------------------------------------------------------------- items and bands

ReportItem::ReportItem(Kind kind, ReportBand *band) : QObject(band), kind_(kind) {}

// The cast relies on the constructor, which accepts only a band as parent; an item must not be
// given another parent.
ReportBand *ReportItem::band() const
{
    return static_cast<ReportBand *>(parent());
}

ReportBand::ReportBand(Kind kind, int height_, TF_Relatorio_Default5 *report)
    : QObject(report), height(height_), kind_(kind), report_(report)
{
}

int ReportBand::width() const
{
    // Asked of the report each time, so a band widens by itself when the page turns to landscape.
    return report_->bandWidth();
}

ReportItem *ReportBand::add(ReportItem::Kind kind, const char *name, int left, int top, int width, int height)
{
    // The band owns the item as its QObject parent, and items_ keeps the painting order: later
    // items are drawn over earlier ones.
    auto *item = new ReportItem(kind, this);
    item->setObjectName(QString::fromLatin1(name));
    item->left = left;
    item->top = top;
    item->width = width;
    item->height = height;
    item->font = reportFont(13);
    items_.push_back(item);
    return item;
}

// Places the new item to the right of the one reaching furthest right, which need not be the last
// added. It starts with width 0, so the caller must set the width before appending again, or the
// next item is placed too far left.
ReportItem *ReportBand::append(ReportItem::Kind kind)
{
    int left = kFirstLeft;
    if (!items_.empty()) {
        const auto rightmost = std::max_element(items_.begin(), items_.end(),
                                                [](ReportItem *a, ReportItem *b) { return a->right() < b->right(); });
        left = (*rightmost)->right() + kColumnGap;
    }
    return add(kind, "", left, 0, 0, height);
}

void ReportBand::remove(ReportItem *item)
{
    // An item of another band is left alone. One that is found leaves the list before it is
    // deleted, so items_ holds no dangling pointer.
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    delete item;
}

// ---------------------------------------------------------------- default layout

TF_Relatorio_Default5::TF_Relatorio_Default5(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("F_Relatorio_Default5"));
    using K = ReportItem::Kind;

    // The order in which bands are added does not matter for the page; paintPages() picks them by
    // kind.
    QRBand2 = addBand(ReportBand::Kind::PageHeader, "QRBand2", 56);
    QRImage1 = QRBand2->add(K::Picture, "QRImage1", 4, 2, 145, 47);
    QRImage1->stretch = true;
    QRLabel1 = QRBand2->add(K::Text, "QRLabel1", 0, 16, 0, 24);
    QRLabel1->caption = QStringLiteral("Título do Relatório");
    QRLabel1->font = reportFont(19);  // 14 points
    // With autoSize and alignToBand the zero left and width are only placeholders: paintBand()
    // measures the caption and moves it to the band's right edge.
    QRLabel1->autoSize = true;
    QRLabel1->alignToBand = true;
    QRLabel1->alignment = Qt::AlignRight;
    // Row 55 is the last of a band 56 pixels high, so the rule closes the header.
    QRShape2 = QRBand2->add(K::Line, "QRShape2", 0, 55, 0, 1);
    QRShape2->alignToBand = true;

    QRBand4 = addBand(ReportBand::Kind::PageFooter, "QRBand4", 33);
    ShapeRodape = QRBand4->add(K::Line, "ShapeRodape", 0, 0, 0, 1);
    ShapeRodape->alignToBand = true;
    QRLabel4 = QRBand4->add(K::Text, "QRLabel4", 0, 9, 0, 16);
    QRLabel4->caption = QStringLiteral(" KORVA - Sistemas Corporativos");
    QRLabel5 = QRBand4->add(K::Text, "QRLabel5", 388, 9, 0, 16);
    QRLabel5->caption = QStringLiteral("Emissão:");
    QRSysData1 = QRBand4->add(K::IssueDate, "QRSysData1", 446, 9, 0, 16);
    QRLabel6 = QRBand4->add(K::Text, "QRLabel6", 624, 9, 0, 16);
    QRLabel6->caption = QStringLiteral("Página:");
    QRSysData2 = QRBand4->add(K::PageNumber, "QRSysData2", 0, 9, 0, 16);
    QRSysData2->alignToBand = true;
    QRSysData2->alignment = Qt::AlignRight;
    for (ReportItem *i : {QRLabel4, QRLabel5, QRSysData1, QRLabel6, QRSysData2}) i->autoSize = true;
}

TF_Relatorio_Default5::~TF_Relatorio_Default5() = default;

ReportBand *TF_Relatorio_Default5::addBand(ReportBand::Kind kind, const char *name, int height)
{
    auto *band = new ReportBand(kind, height, this);
    band->setObjectName(QString::fromLatin1(name));
    bands_.push_back(band);
    return band;
}

int TF_Relatorio_Default5::bandWidth() const
{
    const double paper = orientation_ == QPageLayout::Portrait ? 210.0 : 297.0;
    // The margins come off both sides: portrait gives 718 pixels, landscape 1046.
    return mmToPixels(paper - 2 * kMarginMm);
}

int TF_Relatorio_Default5::pageHeight() const
{
    const double paper = orientation_ == QPageLayout::Portrait ? 297.0 : 210.0;
    // The reverse of bandWidth(): 1046 pixels in portrait, 718 in landscape.
    return mmToPixels(paper - 2 * kMarginMm);
}

data::Query *TF_Relatorio_Default5::dataSet() const
{
    return dataSource_ ? dataSource_->dataSet() : nullptr;
}

QString TF_Relatorio_Default5::documentName() const
{
    // A caption of nothing but blanks counts as missing and gives way to ReportTitle.
    return QRLabel1->caption.trimmed().isEmpty() ? ReportTitle : QRLabel1->caption.trimmed();
}

QPageLayout TF_Relatorio_Default5::pageLayout() const
{
    // paintPages() works from orientation_ and does not set a layout, so its caller must have
    // given the device this one.
    return QPageLayout(QPageSize(QPageSize::A4), orientation_,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

void TF_Relatorio_Default5::Preview()
{
    TF_Preview preview(QApplication::activeWindow());
    preview.Execute(*this);
}

void TF_Relatorio_Default5::QuickRepBeforePrint()
{
    loadLogo();
}

void TF_Relatorio_Default5::QRBand2BeforePrint()
{
    loadLogo();
}

void TF_Relatorio_Default5::loadLogo()
{
    // Once per report: every page and every printing shows the logo read first.
    if (!QRImage1->enabled || QRImage1->tag != 0) return;
    // Marked before the read, so a company without a logo is not asked for again on the next page.
    // The tag is what makes it harmless to call this before the report and again for each header.
    QRImage1->tag = 1;
    if (std::optional<QPixmap> logo = session::LogotipoEmpresa()) QRImage1->picture = *logo;
}

// Stacks header, column titles and details downwards from y = 0 and fixes the footer to the
// bottom. In a portrait listing the details run from 86 (66 + 20) to 1013 (1046 - 33), which holds
// 54 records of 17 pixels; in landscape the limit is 685 and 35 records fit.
void TF_Relatorio_Default5::paintPages(QPainter &painter, QPagedPaintDevice &device)
{
    // Taken once, so all pages carry the same issue time.
    issuedAt_ = QDateTime::currentDateTime();
    QuickRepBeforePrint();
    const data::Query *q = dataSet();
    const int records = q && q->isOpen() ? q->recordCount() : 0;
    // The first enabled band of a kind is used; a further one of the same kind is not painted.
    const auto bandOf = [this](ReportBand::Kind kind) {
        const auto it = std::find_if(bands_.begin(), bands_.end(),
                                     [kind](ReportBand *b) { return b->kind() == kind && b->enabled; });
        return it == bands_.end() ? nullptr : *it;
    };
    ReportBand *header = bandOf(ReportBand::Kind::PageHeader);
    ReportBand *columns = bandOf(ReportBand::Kind::ColumnHeader);
    ReportBand *detail = bandOf(ReportBand::Kind::Detail);
    ReportBand *footer = bandOf(ReportBand::Kind::PageFooter);
    const int footerTop = pageHeight() - (footer ? footer->height : 0);

    int record = 0;
    for (int page = 1;; ++page) {
        if (page > 1) device.newPage();
        // The scale lasts for one page. Without the restore() at the end it would be multiplied
        // again on the next; at 600 dpi the factor is 6.25.
        painter.save();
        painter.scale(device.logicalDpiX() / kDotsPerInch, device.logicalDpiY() / kDotsPerInch);
        int y = 0;
        if (header) {
            if (header == QRBand2) QRBand2BeforePrint();
            // Record -1 marks a band that stands for no record; field texts in it are skipped.
            paintBand(painter, *header, y, page, -1);
            y += header->height;
        }
        if (columns) {
            paintBand(painter, *columns, y, page, -1);
            y += columns->height;
        }
        if (detail) {
            // At least one record per page, however little room is left, so that printing ends.
            for (int onPage = 0; record < records && (y + detail->height <= footerTop || onPage == 0); ++onPage) {
                paintBand(painter, *detail, y, page, record++);
                y += detail->height;
            }
        }
        if (footer) paintBand(painter, *footer, footerTop, page, -1);
        painter.restore();
        // Tested after painting, so a report without records or without a detail band still gets
        // one page, and exactly 54 records in a portrait listing do not bring an empty second one.
        if (!detail || record >= records) break;
    }
}

void TF_Relatorio_Default5::paintBand(QPainter &painter, const ReportBand &band, int y, int page, int record)
{
    const int width = band.width();
    // The background goes first, or it would cover the line and the items.
    if (band.color.isValid()) painter.fillRect(QRect(0, y, width, band.height), band.color);
    painter.setPen(QPen(Qt::black, 1));
    // A pen one pixel wide, centred on y + 0.5, covers exactly the band's first pixel row.
    if (band.frameTop) painter.drawLine(QLineF(0, y + 0.5, width, y + 0.5));
    const data::Query *q = dataSet();
    for (const ReportItem *item : band.items()) {
        if (!item->enabled) continue;
        QRectF box(item->left, y + item->top, item->width, item->height);
        QString text;
        // Pictures and lines are finished inside the switch and continue with the next item; the
        // kinds that break have only set the text, which is drawn after it.
        switch (item->kind()) {
        case ReportItem::Kind::Picture:
            if (item->picture.isNull()) continue;
            // Stretched, the picture fills the whole box; otherwise it keeps its size and is cut
            // off at the box.
            if (item->stretch)
                painter.drawPixmap(box, item->picture, QRectF(item->picture.rect()));
            else
                painter.drawPixmap(box.topLeft(), item->picture, QRectF(QPointF(0, 0), box.size()));
            continue;
        case ReportItem::Kind::Line: {
            const qreal lineY = box.top() + 0.5;
            painter.drawLine(item->alignToBand ? QLineF(0, lineY, width, lineY)
                                               : QLineF(box.left(), lineY, box.right(), lineY));
            continue;
        }
        case ReportItem::Kind::Text: text = item->caption; break;
        case ReportItem::Kind::IssueDate: text = issuedAt_.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); break;
        case ReportItem::Kind::PageNumber: text = QString::number(page); break;
        case ReportItem::Kind::FieldText: {
            if (!q || !q->isOpen() || record < 0 || record >= q->recordCount()) continue;
            // The field is looked up at each printing: the dataset may have been reopened since.
            data::Field *field = const_cast<data::Query *>(q)->findField(item->fieldName.toStdString());
            if (!field) continue;
            text = widgets::displayText(q->valueAt(record, field->index()), field->displayFormat());
            break;
        }
        }
        painter.setFont(item->font);
        // Needs the item's font to be set on the painter already. The extra pixel allows for
        // rounding, so the last character is not clipped.
        if (item->autoSize) box.setWidth(painter.fontMetrics().horizontalAdvance(text) + 1);
        // Uses the width just measured: a page number 12 pixels wide gets a box of 13 and starts
        // at 705 in portrait. The item's own left is ignored here.
        if (item->alignToBand) {
            if (item->alignment & Qt::AlignRight)
                box.moveLeft(width - box.width());
            else if (item->alignment & Qt::AlignHCenter)
                box.moveLeft((width - box.width()) / 2);
            else
                box.moveLeft(0);
        }
        // A line break in a field's value is treated as a space, so a record stays on one line.
        painter.drawText(box, static_cast<int>(item->alignment | Qt::AlignVCenter | Qt::TextSingleLine), text);
    }
}

// ---------------------------------------------------------------- listing

TF_Listagem5::TF_Listagem5(QObject *owner) : TF_Relatorio_Default5(owner)
{
    setObjectName(QStringLiteral("F_Listagem5"));
    // Ten pixels more than the default header; the title now spans 40 to 64 and the logo 2 to 63.
    QRBand2->height = 66;
    QRLabel1->top = 40;
    QRImage1->height = 61;
    QRShape2->enabled = false;
    // The band's own top line takes the place of ShapeRodape, which is switched off next.
    QRBand4->frameTop = true;
    ShapeRodape->enabled = false;
    QRLabel5->left = 393;
    QRSysData1->left = 451;

    ColumnHeaderBand1 = addBand(ReportBand::Kind::ColumnHeader, "ColumnHeaderBand1", 20);
    ColumnHeaderBand1->color = QColor(192, 192, 192);
    DetailBand1 = addBand(ReportBand::Kind::Detail, "DetailBand1", 17);
    DetailBand1->color = Qt::white;
}

// Takes the columns in the order shown on screen, hidden ones included. A grid whose model is not
// directly a DatasetModel, or that has no dataset, leaves the report unchanged. Columns are added
// after those already there, so a second call extends the listing.
void TF_Listagem5::CriaRelatorio(QTableView *Grid)
{
    auto *model = Grid ? qobject_cast<widgets::DatasetModel *>(Grid->model()) : nullptr;
    widgets::DataSource *source = model ? model->dataSource() : nullptr;
    if (!source || !source->dataSet()) return;
    setDataSource(source);
    const QHeaderView *header = Grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        // A hidden section has no size of its own left to read.
        const int width = Grid->isColumnHidden(c) ? header->defaultSectionSize() : Grid->columnWidth(c);
        addColumn(model->headerData(c, Qt::Horizontal).toString(), model->spec(c).fieldName, width,
                  columnAlignment(model->field(c), false));
    }
}

void TF_Listagem5::CriaRelatorio(widgets::GridView *View)
{
    if (!View || !View->dataSource() || !View->dataSet()) return;
    setDataSource(View->dataSource());
    const bool banded = View->bandCount() > 0;
    const QHeaderView *header = View->header();
    const int count = static_cast<int>(View->columns().size());
    // Header positions can be translated into column indexes only when both counts agree;
    // otherwise the columns are taken in their stored order.
    const bool inScreenOrder = header->count() == count;
    for (int i = 0; i < count; ++i) {
        widgets::GridColumn *column = View->column(inScreenOrder ? header->logicalIndex(i) : i);
        // Hidden columns are left out only in a view with bands; without bands they are listed
        // with their set width.
        if (!column || (banded && !column->isVisible())) continue;
        const int width = column->isVisible() ? column->screenWidth() : column->width();
        addColumn(column->caption(), column->fieldName(), width, columnAlignment(column->field(), true));
    }
}

// Adds a title and its field as a pair. With columns 100 pixels wide, the seventh ends at 764,
// past 718, and turns the page; the tenth would end at 1094, past 1046, and is taken out again. A
// later, narrower column can still fit: one of 50 pixels would span 994 to 1044.
void TF_Listagem5::addColumn(const QString &caption, const QString &fieldName, int width, Qt::Alignment alignment)
{
    ReportItem *label = ColumnHeaderBand1->append(ReportItem::Kind::Text);
    label->autoSize = false;
    label->caption = caption;
    label->width = width;
    label->top = 2;
    label->height = 16;
    label->font.setBold(true);
    label->alignment = alignment;

    ReportItem *text = DetailBand1->append(ReportItem::Kind::FieldText);
    text->autoSize = false;
    text->fieldName = fieldName;
    // Copied from the title so that values stand exactly under their heading.
    text->left = label->left;
    text->width = label->width;
    text->top = 1;
    text->height = 15;
    text->alignment = alignment;

    // The test for portrait keeps the footer items from being shifted twice. Once turned, the
    // listing stays in landscape even if this column is then dropped.
    if (text->right() > DetailBand1->width() && orientation() == QPageLayout::Portrait) turnToLandscape();
    if (text->right() > DetailBand1->width()) {
        ColumnHeaderBand1->remove(label);
        DetailBand1->remove(text);
    }
}

// The returned function reads the report when it is called, not now, so the report must outlive
// it. Columns that did not fit the page are absent here too.
widgets::TableProducer TF_Listagem5::table()
{
    return [this](widgets::TableSink &sink) {
        // Titles and fields were added in pairs and leave in pairs.
        const std::vector<ReportItem *> &titles = ColumnHeaderBand1->items();
        const std::vector<ReportItem *> &fields = DetailBand1->items();
        std::vector<widgets::ExportColumn> columns;
        for (const ReportItem *t : titles) columns.push_back({t->caption, -1, t->width});
        sink.begin(columns, {});
        data::Query *q = dataSet();
        std::vector<data::Field *> found;
        // Looked up once, ahead of the rows. A name that is not found keeps a null entry, which
        // becomes an empty cell, so the values after it stay under their titles.
        for (const ReportItem *f : fields)
            found.push_back(q && q->isOpen() ? q->findField(f->fieldName.toStdString()) : nullptr);
        std::vector<widgets::ExportCell> cells;
        // With a closed or missing dataset the sink still receives the titles and a proper end.
        for (int r = 0; q && q->isOpen() && r < q->recordCount(); ++r) {
            cells.clear();
            for (const data::Field *f : found)
                cells.push_back(f ? widgets::exportCell(q->valueAt(r, f->index()), f->displayFormat()) : widgets::ExportCell{});
            sink.dataRow(cells);
        }
        sink.end();
    };
}

void TF_Listagem5::turnToLandscape()
{
    setOrientation(QPageLayout::Landscape);
    // Keeps the distance to the right edge: QRLabel6 goes from 624 to 952, 94 pixels short of the
    // edge in both orientations. The title needs no shift, being aligned to the band when painted.
    for (ReportItem *item : {QRLabel5, QRSysData1, QRLabel6, QRSysData2}) item->left += kLandscapeShift;
}

}  // namespace korva::framework
