/*
 * Shows a paged report in a window with paging, zoom, printing and saving. Execute stores the
 * report and runs the window; showing it moves the focus to the page-number box, and that first
 * focus makes the viewer generate the pages, through paintRequested and renderReport. The flags
 * Executed and producing_ keep this to one run per showing. Buttons and typed numbers move through
 * gotoPage, other keys through NumEdit1KeyDown, and each move ends in ppViewer1PageChange, which
 * brings the box and the status line up to date. Printing and saving render the report anew.
 */
#include "framework/preview.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "framework/num_edit.h"
#include "widgets/guard.h"
#include "widgets/messages.h"

namespace korva::framework {

namespace {

// The zoom list, in the order the window offers it; the percentages follow.
constexpr int kZoomPageWidth = 0;
constexpr int kZoomWholePage = 1;
constexpr int kZoomNormal = 2;

// Scroll steps of Page Up and Page Down within a page.
constexpr int kPageKeySteps = 10;
// Space left between a page's edge and the viewport's edge when a page is
// shown from its top or bottom: the preview widget leaves as much when it
// moves to a page.
constexpr int kPageEdgeGap = 10;

// The buttons take no focus, so a click on one leaves the keyboard in NumEdit1: the paging keys go
// on working and OnExit does not run.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(70, 26);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; color: navy; }"));
    return b;
}

QToolButton *pageButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

bool renderReport(PagedReport &report, QPagedPaintDevice &device)
{
    // Set before the painter begins, so that the first page already has the report's paper size
    // and margins. If the layout is refused or the painter cannot begin, nothing is painted and
    // the result is false.
    if (!device.setPageLayout(report.pageLayout())) return false;
    QPainter painter;
    if (!painter.begin(&device)) return false;
    report.paintPages(painter, device);
    return painter.end();
}

bool saveReportAsPdf(PagedReport &report, const QString &fileName)
{
    QPdfWriter pdf(fileName);
    pdf.setTitle(report.documentName());
    pdf.setCreator(QStringLiteral("KORVA - Sistemas Corporativos"));
    return renderReport(report, pdf);
}

TF_Preview::TF_Preview(QWidget *owner) : QDialog(owner), printer_(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(900, 650);

    auto *toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    toolBar->setAutoFillBackground(true);
    QPalette white = toolBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    toolBar->setPalette(white);
    auto *bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(4, 2, 4, 2);

    B_Sair = toolButton(toolBar, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    B_Imprime = toolButton(toolBar, "B_Imprime", QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"));
    B_Salva = toolButton(toolBar, "B_Salva", QStringLiteral("Salva &PDF"),
                         QStringLiteral("Salvar o relatório em PDF"));
    B_Exporta = toolButton(toolBar, "B_Exporta", QStringLiteral("E&xporta"),
                           QStringLiteral("Exportar o relatório para planilha (.xlsx ou .csv)"));
    bar->addWidget(B_Sair);
    bar->addWidget(B_Imprime);
    bar->addWidget(B_Salva);
    bar->addWidget(B_Exporta);

    auto *paging = new QGroupBox(QStringLiteral("Paginação"), toolBar);
    paging->setObjectName(QStringLiteral("GroupBox1"));
    auto *pagingRow = new QHBoxLayout(paging);
    pagingRow->setContentsMargins(4, 2, 4, 2);
    SpeedButton3 = pageButton(paging, "SpeedButton3", QStyle::SP_MediaSkipBackward, QStringLiteral("Primeira página"));
    SpeedButton4 = pageButton(paging, "SpeedButton4", QStyle::SP_MediaSeekBackward, QStringLiteral("Página anterior"));
    NumEdit1 = new TNumEdit(paging);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setDecimals(0);
    NumEdit1->setAlignmentH(Qt::AlignHCenter);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    QFont bold = NumEdit1->font();
    bold.setBold(true);
    NumEdit1->setFont(bold);
    NumEdit1->setFixedWidth(56);
    NumEdit1->setValue(1);
    SpeedButton5 = pageButton(paging, "SpeedButton5", QStyle::SP_MediaSeekForward, QStringLiteral("Próxima página"));
    SpeedButton6 = pageButton(paging, "SpeedButton6", QStyle::SP_MediaSkipForward, QStringLiteral("Última página"));
    for (QWidget *w : {static_cast<QWidget *>(SpeedButton3), static_cast<QWidget *>(SpeedButton4),
                       static_cast<QWidget *>(NumEdit1), static_cast<QWidget *>(SpeedButton5),
                       static_cast<QWidget *>(SpeedButton6)})
        pagingRow->addWidget(w);
    bar->addWidget(paging);

    auto *zoom = new QGroupBox(QStringLiteral("Zoom"), toolBar);
    zoom->setObjectName(QStringLiteral("GroupBox2"));
    auto *zoomRow = new QHBoxLayout(zoom);
    zoomRow->setContentsMargins(4, 2, 4, 2);
    AdrockComboBox1 = new QComboBox(zoom);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    // The first three items must stay in the order of the kZoom constants, which are their
    // indexes. The others are read back by applyZoom as a whole number followed by a percent sign.
    AdrockComboBox1->addItems({QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
                               QStringLiteral("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"),
                               QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                               QStringLiteral("150%")});
    zoomRow->addWidget(AdrockComboBox1);
    bar->addWidget(zoom);
    bar->addStretch();

    // The viewer draws through printer_, the same object that B_ImprimeClick offers in the print
    // dialog.
    ppViewer1 = new QPrintPreviewWidget(&printer_, this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setFocusPolicy(Qt::NoFocus);

    L_Status = new QLabel(QStringLiteral("..."), this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    QFont statusFont = L_Status->font();
    statusFont.setBold(true);
    L_Status->setFont(statusFont);
    L_Status->setContentsMargins(4, 2, 4, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(ppViewer1, 1);
    layout->addWidget(L_Status);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto menuItem = [this](const char *name, const QString &caption, const QKeySequence &shortcut) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        // Added to the window as well as to the menu, because the shortcut has to work while the
        // menu is closed.
        addAction(a);
        PopupMenu1->addAction(a);
        return a;
    };
    Imprime1 = menuItem("Imprime1", QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparator();
    Irparapgina1 = menuItem("Irparapgina1", QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = menuItem("Zoom1", QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    Exporta1 = menuItem("Exporta1", QStringLiteral("Exportar para planilha ..."), QKeySequence());
    PopupMenu1->addSeparator();
    Sair1 = menuItem("Sair1", QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(mapToGlobal(at)); });

    using widgets::guard;
    connect(B_Sair, &QToolButton::clicked, this, guard([this] { B_SairClick(); }));
    connect(B_Imprime, &QToolButton::clicked, this, guard([this] { B_ImprimeClick(); }));
    connect(B_Salva, &QToolButton::clicked, this, guard([this] { B_SalvaClick(); }));
    connect(B_Exporta, &QToolButton::clicked, this, guard([this] { B_ExportaClick(); }));
    // The menu entries go through the buttons, so an entry does nothing while its button is
    // disabled.
    connect(Exporta1, &QAction::triggered, this, guard([this] { B_Exporta->click(); }));
    connect(SpeedButton3, &QToolButton::clicked, this, guard([this] { SpeedButton3Click(); }));
    connect(SpeedButton4, &QToolButton::clicked, this, guard([this] { SpeedButton4Click(); }));
    connect(SpeedButton5, &QToolButton::clicked, this, guard([this] { SpeedButton5Click(); }));
    connect(SpeedButton6, &QToolButton::clicked, this, guard([this] { SpeedButton6Click(); }));
    connect(Imprime1, &QAction::triggered, this, guard([this] { B_Imprime->click(); }));
    connect(Sair1, &QAction::triggered, this, guard([this] { B_Sair->click(); }));
    connect(Irparapgina1, &QAction::triggered, this, guard([this] { NumEdit1->setFocus(Qt::ShortcutFocusReason); }));
    connect(Zoom1, &QAction::triggered, this, guard([this] { AdrockComboBox1->setFocus(Qt::ShortcutFocusReason); }));
    // Chosen by the user only: selecting an item from code does not change the zoom.
    connect(AdrockComboBox1, &QComboBox::activated, this, guard([this] { AdrockComboBox1Change(); }));
    connect(ppViewer1, &QPrintPreviewWidget::paintRequested, this,
            guard([this](QPrinter *printer) { paintRequested(printer); }));
    connect(ppViewer1, &QPrintPreviewWidget::previewChanged, this, guard([this] { ppViewer1PageChange(); }));
    NumEdit1->OnExit = [this](TNumEdit &) { widgets::guarded([this] { NumEdit1Exit(); }); };
    NumEdit1->installEventFilter(this);
}

TF_Preview::~TF_Preview()
{
    // NumEdit1 is a child widget and is destroyed by the QWidget destructor, after this one has
    // finished. Both hooks are cut here, so that a focus change during that time does not call
    // into a window whose own members are already gone.
    NumEdit1->OnExit = nullptr;
    NumEdit1->removeEventFilter(this);
}

void TF_Preview::Execute(PagedReport &Report)
{
    // Only the address is kept, and it is still set after exec returns, so the report must live as
    // long as this window may use it. A report without a table gets neither the export button nor
    // its menu entry.
    report_ = &Report;
    printer_.setDocName(Report.documentName());
    const bool table = static_cast<bool>(Report.table());
    B_Exporta->setVisible(table);
    Exporta1->setVisible(table);
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

bool TF_Preview::SalvaPDF(const QString &fileName)
{
    // Without a report the result is false and no message appears; a failed save is reported to
    // the user here, so callers need not do it again.
    if (!report_) return false;
    if (saveReportAsPdf(*report_, fileName)) return true;
    widgets::showError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(fileName));
    return false;
}

bool TF_Preview::Exporta(const QString &fileName)
{
    const widgets::TableProducer table = report_ ? report_->table() : widgets::TableProducer();
    return table && widgets::exportTable(fileName, report_->documentName(), table);
}

void TF_Preview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Running FormShow for those would reset the zoom and generate the report again.
    if (!event->spontaneous()) widgets::guarded([this] { FormShow(); });
}

bool TF_Preview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NumEdit1) {
        switch (event->type()) {
        case QEvent::FocusIn: widgets::guarded([this] { NumEdit1Enter(); }); break;
        // Qt sends this event before it looks for a shortcut, and a widget that accepts it
        // receives the key as ordinary input. Returning true keeps it from the box, so Ctrl+Z goes
        // on to Zoom1.
        case QEvent::ShortcutOverride:
            // A line edit claims Ctrl+Z for undo; here it is the menu's zoom.
            if (static_cast<QKeyEvent *>(event)->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Z)) return true;
            break;
        case QEvent::KeyPress: {
            // Stays false for keys that NumEdit1KeyDown does not use, such as digits, which then
            // reach the box as usual.
            bool handled = false;
            widgets::guarded([&] { handled = NumEdit1KeyDown(static_cast<QKeyEvent *>(event)); });
            if (handled) return true;
            break;
        }
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Preview::FormShow()
{
    // Must be cleared before the focus moves below, because the box's FocusIn event generates the
    // pages only while this is false.
    Executed = false;
    const int zoom = report_ && report_->previewZoom() == PreviewZoom::WholePage ? kZoomWholePage : kZoomPageWidth;
    // Selecting the item from code does not emit activated, so the zoom has to be applied by a
    // call of its own.
    AdrockComboBox1->setCurrentIndex(zoom);
    applyZoom(zoom);
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::NumEdit1Enter()
{
    // Later returns to the box must not generate the report again. producing_ is set only around
    // updatePreview, which asks for the pages before it returns; paintRequested ignores requests
    // at other times. The viewer announces the new preview while Executed is still false, so the
    // status line is written by the last call here.
    if (Executed) return;
    producing_ = true;
    ppViewer1->updatePreview();
    producing_ = false;
    Executed = true;
    ppViewer1PageChange();
}

void TF_Preview::NumEdit1Exit()
{
    // Runs when the focus leaves the box and also on Enter. Any fraction is cut off, and gotoPage
    // brings the number into range.
    gotoPage(static_cast<int>(NumEdit1->Value()));
}

bool TF_Preview::NumEdit1KeyDown(QKeyEvent *key)
{
    // Keys of the numeric keypad carry a modifier of their own; without removing it, Ctrl+Home on
    // the keypad would not count as Ctrl alone.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool ctrlAlone = mods == Qt::ControlModifier;
    QGraphicsView *area = pageArea();
    const int page = ppViewer1->currentPage();
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: NumEdit1Exit(); return true;
    case Qt::Key_PageUp:
        // While the paper's top lies above the viewport the key scrolls; once it is in view, the
        // key turns to the previous page and shows its bottom, so reading goes on without a gap.
        // The one pixel of tolerance absorbs rounding. With the whole page in view there is
        // nothing to scroll after the turn.
        if (paperInViewport().top() < -1)
            scrollBy(-kPageKeySteps);
        else if (page > 1) {  // at the top of the first page there is nowhere further up to go
            ppViewer1->setCurrentPage(page - 1);
            if (ppViewer1->zoomMode() != QPrintPreviewWidget::FitInView) scrollToPageBottom();
        }
        break;
    case Qt::Key_PageDown:
        // Mirror image of Page Up: in a viewport 600 high, a paper bottom at 900 scrolls, while
        // one at 590 turns to the top of the next page.
        if (paperInViewport().bottom() > area->viewport()->height() + 1)
            scrollBy(kPageKeySteps);
        else if (page < ppViewer1->pageCount()) {
            ppViewer1->setCurrentPage(page + 1);
            if (ppViewer1->zoomMode() != QPrintPreviewWidget::FitInView) scrollToPageTop();
        }
        break;
    case Qt::Key_Home:
        // Ctrl alone goes to the first page of the report; otherwise Home stays on the current
        // page. End works the same way at the other end.
        if (ctrlAlone)
            gotoPage(1);
        else
            scrollToPageTop();
        break;
    case Qt::Key_End:
        if (ctrlAlone)
            gotoPage(ppViewer1->pageCount());
        else
            scrollToPageBottom();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        QScrollBar *bar = area->verticalScrollBar();
        // The arrows move the page, not the caret in the box, since the event is reported as
        // handled.
        bar->setValue(bar->value() + (key->key() == Qt::Key_Up ? -bar->singleStep() : bar->singleStep()));
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        QScrollBar *bar = area->horizontalScrollBar();
        bar->setValue(bar->value() + (key->key() == Qt::Key_Left ? -bar->singleStep() : bar->singleStep()));
        break;
    }
    default: return false;
    }
    // The viewer tells of a page reached by scrolling, not of one it was sent to.
    ppViewer1PageChange();
    return true;
}

void TF_Preview::ppViewer1PageChange()
{
    const int count = ppViewer1->pageCount();
    // Without pages the status reads 0 of 0 and the box keeps its number. The method also runs
    // when the viewer reports a change, so scrolling into another page updates the box.
    const int page = count > 0 ? ppViewer1->currentPage() : 0;
    if (count > 0 && static_cast<int>(NumEdit1->Value()) != page) NumEdit1->setValue(page);
    if (Executed) ppViewer1StatusChange(QStringLiteral("Página %1 de %2").arg(page).arg(count));
}

void TF_Preview::ppViewer1StatusChange(const QString &status)
{
    L_Status->setText(status);
}

void TF_Preview::AdrockComboBox1Change()
{
    applyZoom(AdrockComboBox1->currentIndex());
    // Choosing a zoom leaves the focus in the list; it goes back to the box, where the paging keys
    // are handled.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::applyZoom(int item)
{
    switch (item) {
    case kZoomPageWidth: ppViewer1->setZoomMode(QPrintPreviewWidget::FitToWidth); break;
    case kZoomWholePage: ppViewer1->setZoomMode(QPrintPreviewWidget::FitInView); break;
    case kZoomNormal: ppViewer1->setZoomFactor(1.0); break;
    default: {
        QString text = AdrockComboBox1->itemText(item);
        text.remove(u'%');
        bool ok = false;
        // "25%" becomes 25 and a factor of 0.25. Text that is not a positive number, including the
        // empty text of index -1, leaves the zoom as it is.
        const int percent = text.toInt(&ok);
        if (ok && percent > 0) ppViewer1->setZoomFactor(percent / 100.0);
        break;
    }
    }
}

void TF_Preview::SpeedButton3Click()
{
    gotoPage(1);
}

void TF_Preview::SpeedButton4Click()
{
    gotoPage(ppViewer1->currentPage() - 1);
}

void TF_Preview::SpeedButton5Click()
{
    gotoPage(ppViewer1->currentPage() + 1);
}

void TF_Preview::SpeedButton6Click()
{
    gotoPage(ppViewer1->pageCount());
}

void TF_Preview::B_ImprimeClick()
{
    if (!report_) return;
    QPrintDialog dialog(&printer_, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    if (dialog.exec() != QDialog::Accepted) return;
    // Generates the report again, for the printer this time. renderReport sets the report's own
    // page layout after the dialog has closed.
    if (!renderReport(*report_, printer_))
        widgets::showError(QStringLiteral("Não foi possível imprimir o relatório."));
}

void TF_Preview::B_SairClick()
{
    close();
}

void TF_Preview::B_SalvaClick()
{
    if (!report_) return;
    QFileDialog dialog(this, QStringLiteral("Salvar como PDF"),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                       QStringLiteral("PDF (*.pdf)"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one, so "vendas" is saved as "vendas.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(report_->documentName() + QStringLiteral(".pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SalvaPDF(dialog.selectedFiles().constFirst());
}

void TF_Preview::B_ExportaClick()
{
    if (!report_) return;
    if (const widgets::TableProducer table = report_->table())
        widgets::exportWithDialog(this, report_->documentName(), table);
}

void TF_Preview::paintRequested(QPrinter *printer)
{
    // The viewer asks for pages whenever it becomes visible; the report is
    // generated only when the page-number box asks for it, and for printing.
    if (!report_ || !producing_) return;
    renderReport(*report_, *printer);
}

void TF_Preview::gotoPage(int page)
{
    const int count = ppViewer1->pageCount();
    // Without pages the range below would be 1 to 0, for which std::clamp is undefined. With 12
    // pages, 99 becomes 12 and 0 becomes 1, which is why the previous and next buttons need no
    // checks of their own.
    if (count == 0) return;
    page = std::clamp(page, 1, count);
    ppViewer1->setCurrentPage(page);
    if (ppViewer1->zoomMode() != QPrintPreviewWidget::FitInView) scrollToPageTop();
    // Also puts the page reached back into the box when the number typed is beyond the last.
    ppViewer1PageChange();
}

QGraphicsView *TF_Preview::pageArea() const
{
    // The view is an inner child of the preview widget, which offers no access to it, so it is
    // looked up by type. Scrolling and measuring both depend on finding it.
    return ppViewer1->findChild<QGraphicsView *>();
}

QRectF TF_Preview::paperInViewport() const
{
    // The result is in viewport pixels: a negative top means that the page begins above the
    // visible part. Without a current page it is an empty rectangle at 0,0, which makes neither
    // paging key scroll.
    QGraphicsView *view = pageArea();
    if (!view || !view->scene()) return {};
    // The preview widget keeps its page items to itself: they are the scene's
    // items, one per page in a single column, each drawn with a border around
    // the paper as wide on every side.
    QList<QGraphicsItem *> pages = view->scene()->items();
    // The scene returns its items in stacking order, not page order. Sorted by height in the
    // column, index 0 is page 1.
    std::sort(pages.begin(), pages.end(),
              [](QGraphicsItem *a, QGraphicsItem *b) { return a->pos().y() < b->pos().y(); });
    const int index = ppViewer1->currentPage() - 1;
    if (index < 0 || index >= pages.size()) return {};
    const QGraphicsItem *item = pages.at(index);
    const QRectF bounds = item->boundingRect();
    // The item's origin is the paper's corner, so the border reaches into negative coordinates.
    // Bounds that start at -25 and are 650 wide give a border of 25 and a paper 600 wide.
    const qreal border = -bounds.left();
    const QRectF paper(item->pos(), QSizeF(bounds.width() - 2 * border, bounds.height() - 2 * border));
    return view->viewportTransform().mapRect(paper);
}

void TF_Preview::scrollToPageTop()
{
    QScrollBar *bar = pageArea()->verticalScrollBar();
    // With the bar at 500 and the paper's top at 200 the new value is 690, which leaves the top 10
    // pixels below the viewport's edge. The scroll bar itself limits the value to its range.
    bar->setValue(bar->value() + static_cast<int>(std::floor(paperInViewport().top())) - kPageEdgeGap);
}

void TF_Preview::scrollToPageBottom()
{
    QGraphicsView *view = pageArea();
    QScrollBar *bar = view->verticalScrollBar();
    const int bottom = static_cast<int>(std::ceil(paperInViewport().bottom()));
    // With the bar at 500, a viewport 600 high and the paper's bottom at 900, the new value is
    // 810, and the bottom comes to rest at 590.
    bar->setValue(bar->value() + bottom - (view->viewport()->height() - kPageEdgeGap));
}

void TF_Preview::scrollBy(int steps)
{
    // Paging keys scroll within the page: the next key at its edge turns it.
    QGraphicsView *view = pageArea();
    QScrollBar *bar = view->verticalScrollBar();
    const QRectF paper = paperInViewport();
    // These two are the bar values at which the page's top or bottom edge rests at its gap, worked
    // out as in scrollToPageTop and scrollToPageBottom.
    const int top = bar->value() + static_cast<int>(std::floor(paper.top())) - kPageEdgeGap;
    const int bottom =
        bar->value() + static_cast<int>(std::ceil(paper.bottom())) - (view->viewport()->height() - kPageEdgeGap);
    // From 500, ten steps of 20 would reach 700, but a bottom limit of 640 stops there, and the
    // next Page Down turns the page. Including the current value in both limits keeps them in
    // order for std::clamp, even for a page shorter than the viewport, and keeps a key from moving
    // the page the opposite way.
    bar->setValue(std::clamp(bar->value() + steps * bar->singleStep(), std::min(top, bar->value()),
                             std::max(bottom, bar->value())));
}

}  // namespace korva::framework
