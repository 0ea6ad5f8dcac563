#pragma once
// The module's banded report layout and the listing of a grid built on it.
//
// A report is a set of bands (page header, column header, detail, page
// footer) holding printables placed in pixels of a 96-dpi page, measured from
// the band's top left corner inside the page margins. Painting scales them to
// the device, so one layout serves the screen preview, the printer and PDF.

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <vector>

#include "data/query.h"
#include "framework/preview.h"
#include "widgets/data_source.h"

class QTableView;

namespace korva::widgets {
class GridView;
}  // namespace korva::widgets

namespace korva::framework {

class ReportBand;
class TF_Relatorio_Default5;

class ReportItem : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        Text,        // its caption
        FieldText,   // a field of the report's dataset at the record being printed
        IssueDate,   // the date and time the report started printing
        PageNumber,
        Picture,
        Line         // horizontal, along its top edge
    };

    Kind kind() const { return kind_; }
    ReportBand *band() const;

    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    bool enabled = true;
    // A text as wide as what it prints.
    bool autoSize = false;
    // Placed by the band instead of by `left`: a text at the side of the band
    // that its alignment names, a line across the whole band.
    bool alignToBand = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    QFont font;
    QString caption;
    QString fieldName;
    QPixmap picture;
    bool stretch = false;  // the picture fills the item, proportions or not
    int tag = 0;

private:
    friend class ReportBand;
    ReportItem(Kind kind, ReportBand *band);
    Kind kind_;
};

class ReportBand : public QObject {
    Q_OBJECT
public:
    enum class Kind { PageHeader, ColumnHeader, Detail, PageFooter };

    Kind kind() const { return kind_; }
    TF_Relatorio_Default5 *report() const { return report_; }
    int width() const;
    int height;
    QColor color;  // invalid: the paper shows through
    bool frameTop = false;
    bool enabled = true;

    const std::vector<ReportItem *> &items() const { return items_; }
    ReportItem *add(ReportItem::Kind kind, const char *name, int left, int top, int width, int height);
    // Appends a printable 10 pixels to the right of the rightmost one already
    // on the band.
    ReportItem *append(ReportItem::Kind kind);
    // Frees the printable.
    void remove(ReportItem *item);

private:
    friend class TF_Relatorio_Default5;
    ReportBand(Kind kind, int height, TF_Relatorio_Default5 *report);
    Kind kind_;
    TF_Relatorio_Default5 *report_;
    std::vector<ReportItem *> items_;
};

// The default layout: the company logo and the title at the top, the issue
// date and the page number at the bottom, on A4 with 10 mm margins. It prints
// also when the dataset is empty.
class TF_Relatorio_Default5 : public QObject, public PagedReport {
    Q_OBJECT
public:
    explicit TF_Relatorio_Default5(QObject *owner = nullptr);
    ~TF_Relatorio_Default5() override;

    // The print job's name.
    QString ReportTitle = QStringLiteral("Visualização");

    QPageLayout::Orientation orientation() const { return orientation_; }
    void setOrientation(QPageLayout::Orientation orientation) { orientation_ = orientation; }
    // The width of every band and the height inside the margins, in pixels.
    int bandWidth() const;
    int pageHeight() const;

    // The records are those of the source's dataset at the time of printing.
    void setDataSource(widgets::DataSource *source) { dataSource_ = source; }
    widgets::DataSource *dataSource() const { return dataSource_; }
    data::Query *dataSet() const;

    const std::vector<ReportBand *> &bands() const { return bands_; }

    ReportBand *QRBand2;
    ReportItem *QRImage1;
    ReportItem *QRLabel1;
    ReportItem *QRShape2;
    ReportBand *QRBand4;
    ReportItem *ShapeRodape;
    ReportItem *QRLabel4;
    ReportItem *QRLabel5;
    ReportItem *QRSysData1;
    ReportItem *QRLabel6;
    ReportItem *QRSysData2;

    // Shows the report in the preview window until the user closes it.
    void Preview();

    QString documentName() const override;
    QPageLayout pageLayout() const override;
    void paintPages(QPainter &painter, QPagedPaintDevice &device) override;
    PreviewZoom previewZoom() const override { return PreviewZoom::WholePage; }

protected:
    ReportBand *addBand(ReportBand::Kind kind, const char *name, int height);
    void QuickRepBeforePrint();
    void QRBand2BeforePrint();

private:
    void loadLogo();
    void paintBand(QPainter &painter, const ReportBand &band, int y, int page, int row);

    std::vector<ReportBand *> bands_;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
    QPointer<widgets::DataSource> dataSource_;
    QDateTime issuedAt_;
};

// A listing of a grid's records: one printed column per grid column, one line
// per record. Columns that do not fit across the page turn it to landscape
// once; those that fit in neither are left out.
class TF_Listagem5 : public TF_Relatorio_Default5 {
    Q_OBJECT
public:
    explicit TF_Listagem5(QObject *owner = nullptr);

    ReportBand *ColumnHeaderBand1;
    ReportBand *DetailBand1;

    // A plain data grid over a dataset model: every column, hidden ones too.
    void CriaRelatorio(QTableView *Grid);
    // A grid view: every column of a table view; only the visible columns of
    // a banded view (a view with bands).
    void CriaRelatorio(widgets::GridView *View);
    // One printed column of a field of the data source's dataset, placed
    // after the last one.
    void addColumn(const QString &caption, const QString &fieldName, int width, Qt::Alignment alignment);

    // The listing's columns and records, as it prints them.
    widgets::TableProducer table() override;

private:
    void turnToLandscape();
};

}  // namespace korva::framework
