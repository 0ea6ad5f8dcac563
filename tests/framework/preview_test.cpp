#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "framework/listing.h"
#include "framework/num_edit.h"
#include "framework/preview.h"
#include "support/scripted_responder.h"
#include "support/temp_dir.h"
#include "widgets/qt_printers.h"

using namespace korva;
using framework::TF_Preview;

namespace {

// Numbered A4 pages; counts how often it is painted.
class NumberedPages : public framework::PagedReport {
public:
    explicit NumberedPages(int pages, QPageLayout::Orientation orientation = QPageLayout::Portrait)
        : pages_(pages), orientation_(orientation)
    {
    }
    QString documentName() const override { return QStringLiteral("Folhas numeradas"); }
    QPageLayout pageLayout() const override
    {
        return QPageLayout(QPageSize(QPageSize::A4), orientation_, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    }
    void paintPages(QPainter &painter, QPagedPaintDevice &device) override
    {
        ++paints;
        const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
        for (int i = 1; i <= pages_; ++i) {
            if (i > 1) device.newPage();
            painter.drawRect(page.adjusted(0, 0, -1, -1));
            painter.drawText(page, Qt::AlignCenter, QStringLiteral("Folha %1").arg(i));
        }
    }
    int paints = 0;

private:
    int pages_;
    QPageLayout::Orientation orientation_;
};

bool waitUntil(const std::function<bool()> &condition, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Shows the report in the window and runs `steps` once its pages are there;
// closes the window afterwards.
void inPreview(TF_Preview &preview, framework::PagedReport &report, const std::function<void(TF_Preview &)> &steps)
{
    QTimer::singleShot(0, &preview, [&] {
        if (QTest::qWaitForWindowActive(&preview) && waitUntil([&] { return preview.Executed; }))
            steps(preview);
        else
            ADD_FAILURE() << "the preview did not generate its pages";
        preview.B_Sair->click();
    });
    preview.Execute(report);
}

// Acts on the next modal dialog of type D once it is up.
template <class D> void onNextDialog(std::function<void(D &)> act)
{
    QTimer::singleShot(0, [act] {
        D *dialog = nullptr;
        if (!waitUntil([&] { return (dialog = qobject_cast<D *>(QApplication::activeModalWidget())) != nullptr; })) {
            ADD_FAILURE() << "no dialog came up";
            return;
        }
        act(*dialog);
    });
}

// pdfinfo's page count and first page size of a file.
std::pair<int, QString> pdfPages(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return {QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out).captured(1).toInt(),
            QRegularExpression(QStringLiteral("Page size:\\s+(.*)")).match(out).captured(1).trimmed()};
}

int page(const TF_Preview &p)
{
    return p.ppViewer1->currentPage();
}

QScrollBar *verticalBar(const TF_Preview &p)
{
    return p.ppViewer1->findChild<QGraphicsView *>()->verticalScrollBar();
}

void key(TF_Preview &p, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(p.NumEdit1, k, mods);
}

}  // namespace

TEST(Preview, ShowingGeneratesThePagesOnceEachTime)
{
    NumberedPages report(3);
    TF_Preview preview;
    inPreview(preview, report, [&](TF_Preview &p) {
        EXPECT_EQ(p.windowTitle(), "Visualização");
        EXPECT_TRUE(p.isMaximized());
        EXPECT_EQ(p.ppViewer1->pageCount(), 3);
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        EXPECT_EQ(p.NumEdit1->Value(), 1);
        EXPECT_EQ(p.AdrockComboBox1->currentText(), "Largura da Página");
        EXPECT_EQ(p.ppViewer1->zoomMode(), QPrintPreviewWidget::FitToWidth);
        EXPECT_EQ(p.L_Status->text(), "Página 1 de 3");
        // Entering the box again does not generate the pages again.
        p.AdrockComboBox1->setFocus();
        p.NumEdit1->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(report.paints, 1);
    });
    EXPECT_EQ(report.paints, 1);
    inPreview(preview, report, [&](TF_Preview &p) { EXPECT_EQ(p.ppViewer1->pageCount(), 3); });
    EXPECT_EQ(report.paints, 2) << "every showing generates the pages afresh";
}

TEST(Preview, PagingButtonsAndThePageNumberBox)
{
    NumberedPages report(5);
    TF_Preview preview;
    inPreview(preview, report, [](TF_Preview &p) {
        struct Step {
            std::function<void()> act;
            int page;
        };
        const auto typed = [&p](const char *number) {
            return [&p, number] {
                p.NumEdit1->setText(QString::fromLatin1(number));
                key(p, Qt::Key_Return);
            };
        };
        const Step steps[] = {
            {[&] { p.SpeedButton5->click(); }, 2},
            {[&] { p.SpeedButton6->click(); }, 5},
            {[&] { p.SpeedButton5->click(); }, 5},
            {[&] { p.SpeedButton4->click(); }, 4},
            {[&] { p.SpeedButton3->click(); }, 1},
            {[&] { p.SpeedButton4->click(); }, 1},
            {typed("3"), 3},
            {typed("99"), 5},
            {typed("0"), 1},
            // Leaving the box goes to the page typed.
            {[&] {
                 p.NumEdit1->setText(QStringLiteral("4"));
                 p.AdrockComboBox1->setFocus();
                 QCoreApplication::processEvents();
             },
             4},
        };
        int n = 0;
        for (const Step &s : steps) {
            SCOPED_TRACE(++n);
            s.act();
            EXPECT_EQ(page(p), s.page);
            EXPECT_EQ(p.NumEdit1->Value(), s.page) << "the box shows the page reached";
            EXPECT_EQ(p.L_Status->text(), QStringLiteral("Página %1 de 5").arg(s.page));
        }
    });
}

TEST(Preview, KeyboardPagingInThePageNumberBox)
{
    NumberedPages report(3);
    TF_Preview preview;
    inPreview(preview, report, [](TF_Preview &p) {
        QScrollBar *bar = verticalBar(p);
        key(p, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(page(p), 3);
        key(p, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(page(p), 1);
        const int top = bar->value();

        key(p, Qt::Key_End);
        EXPECT_EQ(page(p), 1) << "End alone scrolls";
        EXPECT_GT(bar->value(), top);
        key(p, Qt::Key_Home);
        EXPECT_EQ(page(p), 1);
        EXPECT_EQ(bar->value(), top);

        // Page Down scrolls through the page, then turns it.
        int presses = 0;
        while (page(p) == 1 && presses < 50) {
            key(p, Qt::Key_PageDown);
            ++presses;
        }
        EXPECT_GT(presses, 1);
        EXPECT_EQ(page(p), 2);
        EXPECT_EQ(p.NumEdit1->Value(), 2);
        const int topOfSecond = bar->value();
        key(p, Qt::Key_PageUp);
        EXPECT_EQ(page(p), 1) << "Page Up at the top of a page goes to the previous one";
        key(p, Qt::Key_PageDown);
        EXPECT_EQ(page(p), 2) << "it went to the bottom of the previous page";
        EXPECT_EQ(bar->value(), topOfSecond);

        const int before = bar->value();
        key(p, Qt::Key_Down);
        EXPECT_EQ(bar->value(), before + bar->singleStep());
        key(p, Qt::Key_Up);
        EXPECT_EQ(bar->value(), before);

        // No page after the last nor before the first: the keys leave the view where it is.
        key(p, Qt::Key_End, Qt::ControlModifier);
        key(p, Qt::Key_End);
        const int bottomOfLast = bar->value();
        key(p, Qt::Key_PageDown);
        EXPECT_EQ(page(p), 3);
        EXPECT_EQ(bar->value(), bottomOfLast);
        key(p, Qt::Key_Home, Qt::ControlModifier);
        key(p, Qt::Key_PageUp);
        EXPECT_EQ(page(p), 1);
        EXPECT_EQ(bar->value(), top);

        // Left and Right move sideways when the page is wider than the view.
        p.AdrockComboBox1->setCurrentIndex(p.AdrockComboBox1->findText(QStringLiteral("150%")));
        Q_EMIT p.AdrockComboBox1->activated(p.AdrockComboBox1->currentIndex());
        QScrollBar *side = p.ppViewer1->findChild<QGraphicsView *>()->horizontalScrollBar();
        ASSERT_GT(side->maximum(), side->singleStep());
        side->setValue(0);
        key(p, Qt::Key_Right);
        EXPECT_EQ(side->value(), side->singleStep());
        key(p, Qt::Key_Left);
        EXPECT_EQ(side->value(), 0);
    });
}

TEST(Preview, ZoomList)
{
    NumberedPages report(2);
    TF_Preview preview;
    inPreview(preview, report, [&](TF_Preview &p) {
        struct Item {
            const char *text;
            QPrintPreviewWidget::ZoomMode mode;
            double factor;  // for a custom zoom
        };
        const Item items[] = {
            {"Página Inteira", QPrintPreviewWidget::FitInView, 0},
            {"Tamanho Normal", QPrintPreviewWidget::CustomZoom, 1.0},
            {"10%", QPrintPreviewWidget::CustomZoom, 0.1},
            {"25%", QPrintPreviewWidget::CustomZoom, 0.25},
            {"50%", QPrintPreviewWidget::CustomZoom, 0.5},
            {"75%", QPrintPreviewWidget::CustomZoom, 0.75},
            {"100%", QPrintPreviewWidget::CustomZoom, 1.0},
            {"150%", QPrintPreviewWidget::CustomZoom, 1.5},
        };
        // Chosen with the keyboard, as a user goes down the list.
        for (const Item &item : items) {
            SCOPED_TRACE(item.text);
            p.AdrockComboBox1->setFocus();
            QTest::keyClick(p.AdrockComboBox1, Qt::Key_Down);
            EXPECT_EQ(p.AdrockComboBox1->currentText(), QString::fromUtf8(item.text));
            EXPECT_EQ(p.ppViewer1->zoomMode(), item.mode);
            if (item.mode == QPrintPreviewWidget::CustomZoom) {
                EXPECT_DOUBLE_EQ(p.ppViewer1->zoomFactor(), item.factor);
            }
            EXPECT_TRUE(p.NumEdit1->hasFocus()) << "a choice sends the focus back to the page number";
        }
        QTest::keyClick(p.AdrockComboBox1, Qt::Key_Home);
        EXPECT_EQ(p.ppViewer1->zoomMode(), QPrintPreviewWidget::FitToWidth);
        EXPECT_EQ(report.paints, 1) << "zooming does not generate the pages again";
    });
}

TEST(Preview, PrintsThroughThePrintDialog)
{
    test::TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "impresso.pdf").string());
    NumberedPages report(2, QPageLayout::Landscape);
    TF_Preview preview;
    inPreview(preview, report, [&](TF_Preview &p) {
        p.printer().setOutputFileName(file);
        onNextDialog<QPrintDialog>([](QPrintDialog &d) { d.reject(); });
        p.B_Imprime->click();
        EXPECT_FALSE(std::filesystem::exists(file.toStdString())) << "cancelled";

        onNextDialog<QPrintDialog>([](QPrintDialog &d) { d.accept(); });
        p.B_Imprime->click();
        EXPECT_EQ(pdfPages(file), std::make_pair(2, QStringLiteral("842 x 595 pts (A4)")));
    });
}

TEST(Preview, SavesAsPdf)
{
    test::TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "relatorio.pdf").string());
    NumberedPages report(3);
    TF_Preview preview;
    test::ScriptedResponder responder;
    inPreview(preview, report, [&](TF_Preview &p) {
        onNextDialog<QFileDialog>([&](QFileDialog &d) {
            EXPECT_EQ(d.selectedFiles().value(0).section('/', -1), "Folhas numeradas.pdf");
            d.selectFile(file);
            static_cast<QDialog &>(d).accept();
        });
        p.B_Salva->click();
        EXPECT_EQ(pdfPages(file), std::make_pair(3, QStringLiteral("595 x 842 pts (A4)")));
        EXPECT_TRUE(responder.texts().isEmpty());

        const QString nowhere = QString::fromStdString((dir.path() / "falta" / "relatorio.pdf").string());
        EXPECT_FALSE(p.SalvaPDF(nowhere));
        EXPECT_EQ(responder.lastText(), QStringLiteral("Não foi possível gravar o arquivo %1.").arg(nowhere));
    });
}

// A report that is a table as well as pages.
class TablePages : public NumberedPages {
public:
    TablePages() : NumberedPages(1) {}
    widgets::TableProducer table() override
    {
        return [](widgets::TableSink &sink) {
            sink.begin({{QStringLiteral("Unidade"), -1, 100}, {QStringLiteral("Valor"), -1, 80}}, {});
            sink.dataRow({widgets::exportCell(data::Value("Chapecó")), widgets::exportCell(data::Value(1234.5), "#,##0.00")});
            sink.end();
        };
    }
};

TEST(Preview, ExportsATableReportToASpreadsheet)
{
    test::TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "tabela.csv").string());
    TablePages report;
    TF_Preview preview;
    test::ScriptedResponder responder;
    inPreview(preview, report, [&](TF_Preview &p) {
        EXPECT_TRUE(p.B_Exporta->isVisible());
        EXPECT_TRUE(p.Exporta1->isVisible());
        onNextDialog<QFileDialog>([&](QFileDialog &d) {
            EXPECT_EQ(d.selectedFiles().value(0).section('/', -1), "Folhas numeradas.xlsx");
            d.selectFile(file);
            static_cast<QDialog &>(d).accept();
        });
        p.B_Exporta->click();
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), "\xEF\xBB\xBFUnidade;Valor\r\nChapecó;1234,5\r\n");
        EXPECT_TRUE(responder.texts().isEmpty());

        const QString nowhere = QString::fromStdString((dir.path() / "falta" / "tabela.xlsx").string());
        EXPECT_FALSE(p.Exporta(nowhere));
        EXPECT_TRUE(responder.lastText().contains(nowhere)) << responder.lastText().toStdString();
    });
}

TEST(Preview, MenuAndShortcuts)
{
    NumberedPages report(2);
    TF_Preview preview;
    QStringList items;
    for (QAction *a : preview.PopupMenu1->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, QStringList({"Imprime", "-", "Ir para página ...", "Zoom", "Exportar para planilha ...", "-", "Sair"}));

    bool closedByEscape = false;
    QTimer::singleShot(0, &preview, [&] {
        if (!QTest::qWaitForWindowActive(&preview) || !waitUntil([&] { return preview.Executed; })) return;
        EXPECT_FALSE(preview.Exporta1->isVisible()) << "pages that are no table";
        EXPECT_FALSE(preview.B_Exporta->isVisible());
        QTest::keyClick(preview.NumEdit1, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(preview.AdrockComboBox1->hasFocus()) << "Ctrl+Z is the zoom, not the box's undo";
        QTest::keyClick(preview.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(preview.NumEdit1->hasFocus());
        onNextDialog<QPrintDialog>([](QPrintDialog &d) { d.reject(); });
        QTest::keyClick(preview.NumEdit1, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(preview.NumEdit1, Qt::Key_Escape);
        closedByEscape = !preview.isVisible();
        preview.close();
    });
    preview.Execute(report);
    EXPECT_TRUE(closedByEscape);
}

TEST(Preview, TheListingOpensFittedToThePageAndTheWindowGoesWithIt)
{
    framework::TF_Listagem5 listing;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        TF_Preview *p = nullptr;
        if (!waitUntil([&] {
                p = qobject_cast<TF_Preview *>(QApplication::activeModalWidget());
                return p && p->isActiveWindow() && p->Executed;
            }))
            return;
        shown = true;
        EXPECT_EQ(p->AdrockComboBox1->currentText(), "Página Inteira");
        EXPECT_EQ(p->ppViewer1->zoomMode(), QPrintPreviewWidget::FitInView);
        EXPECT_EQ(p->ppViewer1->pageCount(), 1) << "header and footer only";
        p->B_Sair->click();
    });
    listing.Preview();
    EXPECT_TRUE(shown);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TF_Preview *>(w), nullptr);
}
