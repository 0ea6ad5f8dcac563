/*
 * Checks the window that lists recorded posting inconsistencies, on screen and on paper, against a
 * demo database that each test fills through record(). The list test reads the window's widgets
 * directly, while the printing tests save a PDF, let pdftotext turn it into words with boxes and
 * look for the words there, with positions worked out from millimetres. The fixture selects
 * company 1 on its session before a window is built, because the window has its company name and
 * period ready as soon as it is constructed. Where a modal window opens, a timer is queued first,
 * since the opening call returns only after that window has closed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/query.h"
#include "framework/inconsistency_report.h"
#include "lookup_fixture.h"
#include "session/routines.h"
#include "support/demo_database.h"
#include "support/temp_dir.h"

using namespace korva;
using namespace korva::framework;

namespace {

// Numbered words, so that a lost or repeated piece of a description shows.
QString words(int from, int count, int digits = 4)
{
    // The padding gives words of equal length while the numbers fit in `digits`, so the text has
    // count * (digits + 2) - 1 characters: 800 words with 3 digits give 800 * 5 - 1 = 3999.
    QStringList w;
    for (int i = from; i < from + count; ++i) w << QStringLiteral("p%1").arg(i, digits, 10, QLatin1Char('0'));
    return w.join(QLatin1Char(' '));
}

// Left-aligned texts are checked by xMin and right-aligned ones by xMax. Pages count from 1.
struct Word {
    QString text;
    int page;
    double xMin, yMin, xMax;  // points from the page's top left corner
};

// The words of a PDF with their boxes, as poppler reads them.
std::vector<Word> pdfWords(const QString &file)
{
    // The last "-" sends the result to standard output. If the program can't start or takes over
    // 30 seconds, the expectation fails and the list comes back empty.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(30000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<Word> out;
    int page = 0;
    // One pattern matches both page tags and words, so a single pass meets them in document order
    // and the page counter is right for each word.
    const QRegularExpression re(
        QStringLiteral(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(4);
        text.replace(QLatin1String("&amp;"), QLatin1String("&")).replace(QLatin1String("&quot;"), QLatin1String("\""));
        // The font's ligatures ("fi") come back as one character.
        text = text.normalized(QString::NormalizationForm_KC);
        out.push_back({text, page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
    }
    return out;
}

// The first word `text` on `page`, below `below` points; with `prefix`, the
// first that starts with it (a label may run into its value).
const Word *find(const std::vector<Word> &ws, const QString &text, int page = 1, double below = 0, bool prefix = false)
{
    // "First" is in pdftotext's output order, which need not be top to bottom. The pointer leads
    // into the caller's vector and holds only while that vector lives unchanged.
    for (const Word &w : ws)
        if ((prefix ? w.text.startsWith(text) : w.text == text) && w.page == page && w.yMin >= below) return &w;
    return nullptr;
}

// A point is 1/72 inch, so 6.35 mm, a quarter of an inch, gives 18 points.
double mmToPt(double mm)
{
    return mm / 25.4 * 72.0;
}

// Every test runs once per backend, with a demo database and a connection of its own.
class InconsistencyReport : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // The dialect writes the call, as the backends call procedures differently. The company
        // belongs to this session and has to be set before a test builds the window.
        data::Query q(*db);
        q.sql().add(db->dialect().callProcedure("KORVA.PKG_KORVA.SET_EMPRESA", ":e"));
        q.param("e").setFloat(1);
        q.execute();
    }

    // Stores one inconsistency through bound parameters, so accents and quotes in the description
    // need no escaping; the registration time is the moment of the call.
    void record(int id, double company, const char *date, double key, const char *kind, const char *doc,
                const QString &description)
    {
        data::Query q(*db);
        q.sql().add("INSERT INTO KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO (ID_INCONSISTENCIA, CODIGO_EMPRESA, DATA, "
                    "CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO, DATA_REGISTRO) VALUES (:id, :emp, :data, :chave, "
                    ":esp, :doc, :descr, :agora)");
        q.param("id").setFloat(id);
        q.param("emp").setFloat(company);
        // The parsed result is dereferenced without a test, so `date` has to be a valid ISO date.
        q.param("data").setDateTime(*data::DateTime::parseIso(date));
        q.param("chave").setFloat(key);
        q.param("esp").setText(kind);
        q.param("doc").setText(doc);
        q.param("descr").setText(description.toStdString());
        q.param("agora").setDateTime(data::DateTime::now());
        q.execute();
    }

    // The order of these members matters: the connection is made from the demo database, and on
    // destruction it goes first, before the database it uses.
    test::DemoDatabase demo{GetParam() == "postgres" ? test::Backend::Postgres : test::Backend::Sqlite};
    std::unique_ptr<data::Connection> db = demo.connect("ANA.SILVA");
    test::TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Backends, InconsistencyReport, ::testing::ValuesIn(test::backends()), test::BackendName());

TEST_P(InconsistencyReport, ListsTheRecordedRowsWithCountAndPeriod)
{
    // The rows are recorded neither in date order nor for one company only, so the order and the
    // total below show that the window sorts them and counts company 2's row as well.
    record(1, 1, "2026-12-14", 501, "NF ENTRADA", "000123", QStringLiteral("Conta contábil não informada"));
    // Accented letters first: the cut counts characters, not bytes.
    const QString longText = QStringLiteral("Conciliação não concluída: ") + words(0, 200);
    record(2, 1, "2026-12-13", 77, "NF SAÍDA", "000124", longText);
    record(3, 2, "2026-12-14", 12, "ACERTO", "A-9", QStringLiteral("Centro de custo inativo"));

    TF_ProcessarContabilizacaoInconsistencia w;
    EXPECT_EQ(w.windowTitle(), "Inconsistências Contábeis");
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(w.B_Imprime->text(), "&Imprime");
    EXPECT_EQ(w.B_Imprime->toolTip(), "Imprimir o relatório");
    EXPECT_EQ(w.ToolBar1->widgetForAction(w.ToolBar1->actions().value(0)), w.B_Sair);

    EXPECT_EQ(w.sEmpresaContabil, session::NomeEmpresa(1));
    EXPECT_FALSE(w.sEmpresaContabil.isEmpty());
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    // The period doesn't come from the rows, which carry dates of their own.
    EXPECT_EQ(w.sPeriodoContabil, today + " a " + today) << "the server's date twice";

    widgets::GridView *v = w.cxGrid1DBTableView1;
    const struct {
        widgets::GridColumn *column;
        const char *name, *caption;
        int width;
    } columns[] = {
        {w.cxGrid1DBTableView1CODIGO_EMPRESA, "cxGrid1DBTableView1CODIGO_EMPRESA", "Empresa", 76},
        {w.cxGrid1DBTableView1DATA, "cxGrid1DBTableView1DATA", "Data", 74},
        {w.cxGrid1DBTableView1CHAVE, "cxGrid1DBTableView1CHAVE", "Chave", 69},
        {w.cxGrid1DBTableView1ESPECIE, "cxGrid1DBTableView1ESPECIE", "Espécie", 126},
        {w.cxGrid1DBTableView1DOCUMENTO, "cxGrid1DBTableView1DOCUMENTO", "Documento", 146},
    };
    for (const auto &c : columns) {
        EXPECT_EQ(c.column->objectName(), c.name);
        EXPECT_EQ(c.column->caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.column->width(), c.width);
    }
    EXPECT_EQ(w.cxGrid1DBTableView1DESCRICAO->caption(), "Descrição");
    EXPECT_EQ(v->headerAlignment(), Qt::AlignCenter);
    EXPECT_EQ(v->footerText(w.cxGrid1DBTableView1CODIGO_EMPRESA), "Total:3");

    // Ordered by date, then kind; the grid shows 250 characters of the description.
    ASSERT_EQ(w.Q_Inconsistencia->recordCount(), 3);
    // The row of the 13th leads. The two of the 14th go by kind, ACERTO before NF ENTRADA,
    // although they were recorded the other way round.
    EXPECT_EQ(w.cxGrid1DBTableView1ESPECIE->displayText(0), "NF SAÍDA");
    EXPECT_EQ(w.cxGrid1DBTableView1ESPECIE->displayText(1), "ACERTO");
    EXPECT_EQ(w.cxGrid1DBTableView1DATA->displayText(0), "13/12/2026");
    // This description has 27 + 1199 = 1226 characters, so it must be cut; the one in row 2 has 28
    // and comes whole.
    EXPECT_EQ(w.cxGrid1DBTableView1DESCRICAO->displayText(0), longText.left(250));
    EXPECT_EQ(w.cxGrid1DBTableView1DESCRICAO->displayText(2), "Conta contábil não informada");
}

TEST_P(InconsistencyReport, PrintsEveryDescriptionWholeOnA4Pages)
{
    // Enough rows for several pages, and one description longer than a page.
    int id = 0;
    // These rows share date and kind, and the comparison at the end expects them in the order
    // recorded, which is also that of their keys. The later dates put the long row and the closing
    // row after them.
    for (int i = 0; i < 70; ++i)
        record(++id, 1, "2026-12-01", 1000 + i, "NF ENTRADA", "DOC", QStringLiteral("Linha %1 curta").arg(i, 3, 10, QLatin1Char('0')));
    const QString longest = words(0, 800, 3);  // 3,999 characters, the most the column holds
    record(++id, 1, "2026-12-02", 9999, "LONGA", "DOC-L", longest);
    record(++id, 1, "2026-12-03", 42, "ÚLTIMA", "DOC-Z", QStringLiteral("fim do relatório"));

    TF_ProcessarContabilizacaoInconsistencia w;
    const QString file = QString::fromStdString((dir.path() / "relatorio.pdf").string());
    const int pages = w.Relatorio->printToPdf(file);
    EXPECT_GE(pages, 3);
    EXPECT_EQ(w.Relatorio->pplbEmpresa, w.sEmpresaContabil) << "set before printing";
    EXPECT_EQ(w.Relatorio->pplbPeriodo, w.sPeriodoContabil);

    const std::vector<Word> ws = pdfWords(file);
    ASSERT_FALSE(ws.empty());
    int maxPage = 0;
    for (const Word &x : ws) maxPage = std::max(maxPage, x.page);
    // The header stands on every page, so each page has words and the highest page number met must
    // equal the count that printing returned.
    EXPECT_EQ(maxPage, pages);

    // The page's printable area starts 6.35 mm from the left and top edges.
    const double left = mmToPt(6.35), top = mmToPt(6.35);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const Word *title = find(ws, QStringLiteral("Contabilização"), page);
        ASSERT_NE(title, nullptr) << "the header is on every page";
        EXPECT_NEAR(title->xMax, left + mmToPt(99.7 + 97.1), 3) << "right-aligned in its box";
        const Word *empresa = find(ws, QStringLiteral("Empresa:"), page, 0, true);
        ASSERT_NE(empresa, nullptr);
        EXPECT_NEAR(empresa->xMin, left + mmToPt(0.8), 1.5);
        EXPECT_NEAR(empresa->yMin, top + mmToPt(20.6), 2.5);
        const Word *descricao = find(ws, QStringLiteral("Descrição"), page);
        ASSERT_NE(descricao, nullptr);
        EXPECT_NEAR(descricao->xMin, left + mmToPt(108.0), 1.5);
        ASSERT_NE(find(ws, QStringLiteral("RB"), page), nullptr) << "the footer is on every page";
        // 297 - 19.05 - 5.0 = 272.95 mm, about 774 points from the top of the paper. Searching
        // only below it matters for the issue date, as the period in the header can hold the same
        // date.
        const double footer = mmToPt(297 - 19.05 - 5.0);
        const Word *number = find(ws, QString::number(page), page, footer);
        ASSERT_NE(number, nullptr);
        EXPECT_NEAR(number->xMax, left + mmToPt(195.0 + 1.9), 1.5) << "the page number, right-aligned";
        const Word *issued = find(ws, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), page, footer);
        ASSERT_NE(issued, nullptr) << "the issue date in the footer band at the bottom";
        EXPECT_NEAR(issued->xMin, left + mmToPt(153.7), 1.5);
    }
    // pdftotext delivers single words, so only the first word of the company's name and the
    // period's first date, its first 10 characters, can be looked up.
    const QStringList company = w.sEmpresaContabil.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    EXPECT_NE(find(ws, company.first(), 1, 0, true), nullptr);
    EXPECT_NE(find(ws, w.sPeriodoContabil.left(10)), nullptr);

    // Every word of every description, once and in order, the long one across pages.
    std::vector<Word> column;
    // The column starts at 108.0 mm, and the limit leaves half a millimetre of play. The vertical
    // limits keep out the header's caption and the footer's date, which lie to the right of that
    // edge too.
    for (const Word &x : ws)
        if (x.xMin >= left + mmToPt(107.5) && x.yMin > top + mmToPt(36) && x.yMin < mmToPt(297 - 19.05 - 5.0))
            column.push_back(x);
    // Puts the words in reading order: page, line, then position in the line. Tops within half a
    // point count as one line, so real lines must lie further apart than that.
    std::stable_sort(column.begin(), column.end(), [](const Word &a, const Word &b) {
        if (a.page != b.page) return a.page < b.page;
        if (std::abs(a.yMin - b.yMin) > 0.5) return a.yMin < b.yMin;
        return a.xMin < b.xMin;
    });
    QStringList described;
    for (const Word &x : column) described << x.text;
    QStringList expected;
    for (int i = 0; i < 70; ++i)
        expected << QStringLiteral("Linha") << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) << QStringLiteral("curta");
    expected << longest.split(QLatin1Char(' '));
    expected << QStringLiteral("fim") << QStringLiteral("do") << QStringLiteral("relatório");
    EXPECT_EQ(described.join(' ').toStdString(), expected.join(' ').toStdString());
    // Key 9999 belongs to the long row. The loop doesn't stop at a match, so the last occurrence
    // is the one measured.
    const Word *longKey = nullptr;
    for (const Word &x : ws)
        if (x.text == QLatin1String("9999")) longKey = &x;
    ASSERT_NE(longKey, nullptr);
    EXPECT_NEAR(longKey->xMax, left + mmToPt(31.0 + 17.5), 1.5) << "the key, right-aligned";
}

TEST_P(InconsistencyReport, PrintButtonPrintsThroughThePrintDialog)
{
    record(1, 1, "2026-12-14", 501, "NF ENTRADA", "000123", QStringLiteral("Conta contábil não informada"));
    TF_ProcessarContabilizacaoInconsistencia w;
    const QString file = QString::fromStdString((dir.path() / "impresso.pdf").string());
    bool dialogSeen = false;
    // Must be queued before the click, which blocks while the dialog is open; the dialog's own
    // event loop then runs this. Any other modal window is closed, or the test would hang.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no print dialog";
            if (QWidget *m = QApplication::activeModalWidget()) m->close();
            return;
        }
        dialogSeen = true;
        // Print to a file: the machine has no printer.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(file);
        // Where the dialog has a file name field of its own, it gets the same path, since
        // accepting may take the name from there.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename"))) name->setText(file);
        dialog->accept();
    });
    w.B_Imprime->click();
    EXPECT_TRUE(dialogSeen);
    ASSERT_TRUE(QFile::exists(file));
    const std::vector<Word> ws = pdfWords(file);
    EXPECT_NE(find(ws, QStringLiteral("000123")), nullptr);
    EXPECT_NE(find(ws, QStringLiteral("informada")), nullptr);
}

TEST_P(InconsistencyReport, ShownOnlyWhenSomethingWasRecorded)
{
    // No timer is queued here: with nothing recorded the call has to return by itself, without
    // opening a window.
    EXPECT_FALSE(showPostingInconsistencies());

    record(1, 1, "2026-12-14", 501, "NF ENTRADA", "000123", QStringLiteral("Conta contábil não informada"));
    // -1 can't be a record count, so it shows when the callback never reached the window.
    int rows = -1;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(QApplication::activeModalWidget());
        if (!w) {
            ADD_FAILURE() << "the report is not the modal window";
            if (QWidget *m = QApplication::activeModalWidget()) m->close();
            return;
        }
        rows = w->Q_Inconsistencia->recordCount();
        // Keyboard input goes to the active window, so Esc has to wait for the report to become
        // active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        test::press(Qt::Key_Escape);
        if (w->isVisible()) {
            ADD_FAILURE() << "Esc did not close the report";
            // Without this the outer call would never return when Esc fails.
            w->close();
        }
    });
    EXPECT_TRUE(showPostingInconsistencies());
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
