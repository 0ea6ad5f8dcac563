/*
 * Checks what leaves a grid by the clipboard, as a workbook and as CSV, against five rows of test
 * data. The fixture ties two queries to a shown grid through data sources; the tests then press
 * keys or call exportTo and compare the clipboard or the written file. The clipboard carries the
 * text as masked on screen, while the files carry the full values. Files are read back with the
 * spreadsheet module, so its reader and the export have to agree.
 */
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QVBoxLayout>

#include "spreadsheet/input_file.h"
#include "spreadsheet/number_text.h"
#include "spreadsheet/sheet.h"
#include "spreadsheet/zip_archive.h"
#include "widgets/grid_view.h"
#include "widgets_fixture.h"

using namespace korva::widgets;
using korva::data::DateTime;
using korva::data::Query;
namespace sheet = korva::spreadsheet;

namespace {

// The distribution rows in a grid as the costing windows build them: a text,
// a number, a percentage under its mask, a lookup and a date.
class GridExport : public korva::test::WidgetsDbTest {
protected:
    // The base set-up runs first, before the queries are taken from it. The window is shown and
    // the grid focused last, because the tests send keys to the view and take mouse positions from
    // its laid-out cells.
    void SetUp() override
    {
        WidgetsDbTest::SetUp();
        q = dist();
        list = tipos();
        source.setDataSet(q.get());
        listSource.setDataSet(list.get());
        window.setWindowTitle("Distribuição: rateio");
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new Grid(&window);
        view = grid->view();
        layout->addWidget(grid);
        view->setDataSource(&source);
        unidade = view->addColumn("grdUnidade", "UNIDADE", "Empresa");
        objeto = view->addColumn("grdObjeto", "OBJETO", "Objeto Custo");
        valor = view->addColumn("grdValor", "VALOR", "Percentual");
        valor->setDisplayFormat("#,##0.00 %");
        tipo = view->addColumn("grdTipo", "TIPO", "Tipo");
        // The cell holds a code from TIPO; the list query finds it in CODIGO and supplies
        // DESCRICAO as the text, which is also what gets copied and exported.
        tipo->setLookup(&listSource, "CODIGO", "DESCRICAO");
        data = view->addColumn("grdData", "DATA", "Data");
        window.resize(800, 400);
        korva::test::showActive(&window);
        view->setFocus();
    }

    void key(int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(view, Qt::Key(k), m); }
    // Goes through the real shortcut, so it copies whatever rows are selected at that moment and
    // replaces the clipboard's content.
    QString copied()
    {
        key(Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    }
    std::string file(const char *name) const { return (dir.path() / name).string(); }

    // The cells of a sheet's row: "n<number>", "t<text>" or "" when empty.
    static std::vector<std::string> cells(const sheet::Sheet &s, int row)
    {
        std::vector<std::string> out;
        // Sheet rows and columns count from 1, unlike the rows of the grid.
        for (int c = 1; c <= s.columnCount(); ++c) {
            const sheet::Cell cell = s.cell(row, c);
            switch (cell.kind) {
            case sheet::CellKind::Number: out.push_back("n" + sheet::formatNumber(cell.number)); break;
            case sheet::CellKind::Text: out.push_back("t" + std::string(cell.text)); break;
            case sheet::CellKind::Empty: out.emplace_back(); break;
            // A cell of another kind becomes "?", which matches no expected row and so fails the
            // comparison.
            default: out.push_back("?"); break;
            }
        }
        return out;
    }
    // A date's day count is expected to equal the spreadsheet's serial number, with no offset
    // added.
    static std::string serial(int y, int m, int d) { return "n" + sheet::formatNumber(DateTime::fromDate(y, m, d).days); }

    // Members are destroyed in reverse order: the window with its grid goes first, then the data
    // sources, then the queries they point to. Moving the window above them would leave the grid
    // with dangling sources while it is torn down.
    std::unique_ptr<Query> q, list;
    DataSource source, listSource;
    QWidget window;
    GridView *view = nullptr;
    GridColumn *unidade = nullptr, *objeto = nullptr, *valor = nullptr, *tipo = nullptr, *data = nullptr;
};

// Expected clipboard text: tabs between cells and a newline after each line, the last one
// included. An empty cell still keeps its tab, so row 3, with neither type nor date, ends in two
// tabs.
const QString kTitles = "Empresa\tObjeto Custo\tPercentual\tTipo\tData\n";
const QString kRow0 = "Frigorífico Norte\t10\t40,00 %\tCusto\t31/01/2024\n";
const QString kRow1 = "Frigorífico Norte\t11\t60,00 %\tDespesas\t\n";
const QString kRow2 = "Abatedouro Sul\t10\t25,50 %\tCusto\t29/02/2024\n";
const QString kRow3 = "Abatedouro Sul\t12\t74,50 %\t\t\n";

}  // namespace

TEST_F(GridExport, CtrlCCopiesTheSelectedRowsUnderTheTitlesAsTheyShow)
{
    view->setCurrentIndex(view->viewIndex(1, objeto->index()));
    EXPECT_EQ(copied(), kTitles + kRow1) << "the focused row alone";

    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(copied(), kTitles + kRow1 + kRow2 + kRow3);
    EXPECT_TRUE(view->isRowSelected(2));
    EXPECT_FALSE(view->isRowSelected(4));
    // The selection began at row 1 and reached row 3; three steps up bring the moving end to row
    // 0, so rows 0 and 1 remain.
    for (int i = 0; i < 3; ++i) key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedRows(), (std::vector<int>{0, 1})) << "back past where the selection began";

    const QPoint row3 = view->visualRect(view->viewIndex(3, objeto->index())).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, row3);
    EXPECT_EQ(view->selectedRows(), (std::vector<int>{1, 2, 3})) << "a Shift click extends from the same row";
    key(Qt::Key_Up);
    EXPECT_EQ(view->selectedRows(), (std::vector<int>{2})) << "a plain move leaves one row";

    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->selectedRows(), (std::vector<int>{0, 1, 2, 3, 4}));
    // Compared by its beginning, because the fifth row has no constant of its own.
    EXPECT_TRUE(copied().startsWith(kTitles + kRow0 + kRow1 + kRow2 + kRow3));
}

// Read back with the module's own reader: numbers stay numbers and dates
// stay dates (their serial day numbers), under the bands and titles, with
// the group rows and the sums where the grid shows them.
TEST_F(GridExport, WorkbookHoldsTheGridsValuesTypesBandsGroupsAndSums)
{
    const int band = view->addBand("Distribuição");
    objeto->setBand(band);
    valor->setBand(band);
    unidade->setVisible(false);
    // The grouped column is hidden, so its value appears in the group rows instead and the sheet
    // has four columns.
    unidade->setGroupIndex(0);
    view->setGroupFootersVisible(true);
    view->addGroupSummary(valor, "#,##0.00 %");
    view->setFooterVisible(true);
    view->addFooterSummary(valor, SummaryKind::Sum, "#,##0.00 %");
    view->exportTo(QString::fromStdString(file("grade.xlsx")));

    const sheet::Sheet s = sheet::readFirstSheet(file("grade.xlsx"));
    using Row = std::vector<std::string>;
    // Groups come out sorted by name, not in dataset order. Each adds a heading and a sum row: two
    // lines of bands and titles, then 4 + 3 + 4 for the groups and one for the total make 14 rows.
    // A percentage of 25.5 stays 25.5 and is not divided by 100.
    const std::vector<Row> expected = {
        {"tDistribuição", "", "", ""},
        {"tObjeto Custo", "tPercentual", "tTipo", "tData"},
        {"tEmpresa: Abatedouro Sul", "", "", ""},
        {"n10", "n25.5", "tCusto", serial(2024, 2, 29)},
        {"n12", "n74.5", "", ""},
        {"", "n100", "", ""},
        {"tEmpresa: Central", "", "", ""},
        {"n13", "n100", "tDespesas", ""},
        {"", "n100", "", ""},
        {"tEmpresa: Frigorífico Norte", "", "", ""},
        {"n10", "n40", "tCusto", serial(2024, 1, 31)},
        {"n11", "n60", "tDespesas", ""},
        {"", "n100", "", ""},
        {"", "n300", "", ""},
    };
    // Asserted, not just expected, because the loop below uses the row number to index the
    // expected rows.
    ASSERT_EQ(s.rowCount(), static_cast<int>(expected.size()));
    ASSERT_EQ(s.columnCount(), 4);
    for (int r = 1; r <= s.rowCount(); ++r) EXPECT_EQ(cells(s, r), expected[static_cast<std::size_t>(r - 1)]) << "row " << r;

    // The screen's mask and the date format travel with the cells.
    sheet::InputFile in(file("grade.xlsx"));
    // A workbook is a ZIP archive of XML parts, so the number formats can be read straight from
    // its styles part, where quote marks appear as &quot;.
    sheet::ZipArchive zip(in);
    const std::string styles = zip.readAll(*zip.find("xl/styles.xml"), 1 << 20);
    EXPECT_NE(styles.find("formatCode=\"#,##0.00&quot; %&quot;\""), std::string::npos) << styles;
    EXPECT_NE(styles.find("formatCode=\"dd/mm/yyyy\""), std::string::npos);
}

// Semicolons, numbers in full with a decimal comma, dates as the screen
// writes them: what the Brazilian spreadsheet application and the module's
// own import read as numbers and dates.
TEST_F(GridExport, CsvHoldsEveryRowInFull)
{
    // Three decimals tell the stored value from the masked one, which would round to two.
    q->edit();
    q->fieldByName("VALOR").setFloat(40.125);
    q->post();
    view->exportTo(QString::fromStdString(file("grade.csv")));
    QFile f(QString::fromStdString(file("grade.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The literal is split after the byte order mark because the E of "Empresa" is a hex digit and
    // would otherwise be read as part of the \xBF escape.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" "Empresa;Objeto Custo;Percentual;Tipo;Data\r\n"
                                 "Frigorífico Norte;10;40,125;Custo;31/01/2024\r\n"))
        << bytes.left(120).toStdString();

    const sheet::Sheet s = sheet::readFirstSheet(file("grade.csv"));
    // One title line and five records, so record 0 is sheet row 2.
    EXPECT_EQ(s.rowCount(), 6);
    EXPECT_TRUE(s.cell(2, 3).numeric);
    EXPECT_EQ(s.cell(2, 3).number, 40.125) << "not the screen's 40,13";
    EXPECT_EQ(s.cell(4, 3).number, 25.5);
    EXPECT_EQ(s.cell(6, 1).text, "Central");
}

TEST_F(GridExport, AGridWithoutAMenuOfItsOwnWindowOffersCopyAndExport)
{
    view->setCurrentIndex(view->viewIndex(3, valor->index()));
    const QPoint at = view->visualRect(view->currentIndex()).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    // The menu has to be open once sendEvent returns, so it must be shown without blocking; a
    // modal menu would hold the test there.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction *a : menu->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Copiar", "Exportar para planilha..."}));
    menu->actions().constFirst()->trigger();
    menu->close();
    EXPECT_EQ(QApplication::clipboard()->text(), kTitles + kRow3);
}
