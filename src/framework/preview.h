#pragma once
// Reports as the module prints them, and the window that shows one page by
// page before it is printed or saved.
//
// A report paints its pages onto any paged device: a printer, the preview's
// printer in preview mode, or a PDF writer. The preview generates the pages
// when its page-number box first takes the focus, pages and zooms through
// them, prints them and saves them as PDF.

#include <QDialog>
#include <QPageLayout>
#include <QPrinter>
#include <QString>

#include "widgets/table_export.h"

class QAction;
class QComboBox;
class QGraphicsView;
class QKeyEvent;
class QLabel;
class QMenu;
class QPagedPaintDevice;
class QPainter;
class QPrintPreviewWidget;
class QToolButton;

namespace korva::framework {

class TNumEdit;

enum class PreviewZoom { PageWidth, WholePage };

class PagedReport {
public:
    virtual ~PagedReport() = default;
    // Names the print job and the PDF file offered when saving.
    virtual QString documentName() const = 0;
    virtual QPageLayout pageLayout() const = 0;
    // Paints every page, starting a new one on `device` between pages. The
    // painter is open on the device, which already has pageLayout(); its
    // origin is the top left corner inside the margins.
    virtual void paintPages(QPainter &painter, QPagedPaintDevice &device) = 0;
    // How the preview first shows the pages.
    virtual PreviewZoom previewZoom() const { return PreviewZoom::PageWidth; }
    // A report that is a table (a grid's listing) can go to a spreadsheet
    // as well; empty for the others.
    virtual widgets::TableProducer table() { return {}; }
};

// Lays the device out as the report asks and paints the report on it; false
// when the device cannot be opened (a printer that is gone, a file that
// cannot be written).
bool renderReport(PagedReport &report, QPagedPaintDevice &device);
bool saveReportAsPdf(PagedReport &report, const QString &fileName);

class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget *owner = nullptr);
    ~TF_Preview() override;

    // Shows the report in the window, modally. The report must outlive the call.
    void Execute(PagedReport &Report);
    // Whether the pages have been generated for this showing.
    bool Executed = false;

    // The printer that printing goes to (as chosen in the print dialog).
    QPrinter &printer() { return printer_; }
    // Saves the report as a PDF file; false (after telling the user) when it
    // cannot be written.
    bool SalvaPDF(const QString &fileName);
    // Writes a table report to an .xlsx or .csv file; false (after telling
    // the user) when it cannot be written or the report is no table.
    bool Exporta(const QString &fileName);

    QPrintPreviewWidget *ppViewer1;
    QToolButton *B_Sair;
    QToolButton *B_Imprime;
    QToolButton *B_Salva;
    QToolButton *B_Exporta;  // shown for table reports only
    QToolButton *SpeedButton3;
    QToolButton *SpeedButton4;
    TNumEdit *NumEdit1;
    QToolButton *SpeedButton5;
    QToolButton *SpeedButton6;
    QComboBox *AdrockComboBox1;
    QLabel *L_Status;
    QMenu *PopupMenu1;
    QAction *Imprime1;
    QAction *Irparapgina1;
    QAction *Zoom1;
    QAction *Exporta1;
    QAction *Sair1;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void NumEdit1Enter();
    void NumEdit1Exit();
    bool NumEdit1KeyDown(QKeyEvent *key);
    void ppViewer1PageChange();
    void ppViewer1StatusChange(const QString &status);
    void AdrockComboBox1Change();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void B_ImprimeClick();
    void B_SairClick();
    void B_SalvaClick();
    void B_ExportaClick();

    void paintRequested(QPrinter *printer);
    void applyZoom(int item);
    void gotoPage(int page);
    // The current page's paper in the viewer's viewport coordinates.
    QRectF paperInViewport() const;
    QGraphicsView *pageArea() const;
    void scrollToPageTop();
    void scrollToPageBottom();
    void scrollBy(int steps);

    PagedReport *report_ = nullptr;
    QPrinter printer_;
    bool producing_ = false;
};

}  // namespace korva::framework
