/*
 * Drives an editable grid bound to a five-row query and checks that the grid's focus and the
 * query's cursor stay in step. Typed text goes from the cell editor through validation into the
 * current record, and leaving the row posts it; each of these steps can be refused, and the tests
 * check what then stays put. Other tests cover lookups, buttons, inserting, deleting, sums,
 * drawing and reading long lists in parts. Keys are sent to whichever widget has the focus, so the
 * window must be shown and active before a test begins.
 */
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "widgets/data_controls.h"
#include "widgets/focus.h"
#include "widgets/grid_view.h"
#include "widgets_fixture.h"

using namespace korva::widgets;
using korva::data::DatasetState;
using korva::data::Query;
using korva::data::Value;

namespace {

class GridTest : public korva::test::WidgetsDbTest {
protected:
    // Row numbers are zero-based and match the records with ID 1 to 5, so row 2 holds ID 3. The
    // tests rely on this set-up: the first column is read-only, the last is a lookup, and
    // inserting and deleting are switched on by the tests that need them.
    void SetUp() override
    {
        WidgetsDbTest::SetUp();
        q = dist();
        list = tipos();
        source.setDataSet(q.get());
        listSource.setDataSet(list.get());
        auto *layout = new QVBoxLayout(&window);
        grid = new Grid(&window);
        view = grid->view();
        view->setObjectName("grdDistribuicao");
        layout->addWidget(grid);
        after = new PlainEdit(&window);
        layout->addWidget(after);
        view->setDataSource(&source);
        unidade = view->addColumn("grdUnidade", "UNIDADE", "Empresa");
        objeto = view->addColumn("grdObjeto", "OBJETO", "Objeto Custo");
        valor = view->addColumn("grdValor", "VALOR", "Percentual");
        tipo = view->addColumn("grdTipo", "TIPO", "Tipo");
        unidade->setReadOnly(true);
        valor->setEditableStyle(true);
        tipo->setLookup(&listSource, "CODIGO", "DESCRICAO", true);
        view->setEditable(true);
        view->setGridStyle(GridStyleSheet::windowsStandard());
        window.resize(700, 400);
        korva::test::showActive(&window);
        view->setFocus();
    }

    QPoint cellCenter(int row, GridColumn *c) const { return view->visualRect(view->viewIndex(row, c->index())).center(); }
    // Item views receive mouse events on their viewport, and visualRect gives positions in the
    // viewport's coordinates, so the click must go there and not to the view.
    void click(int row, GridColumn *c) { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCenter(row, c)); }
    void focusCell(int row, GridColumn *c) { view->setCurrentIndex(view->viewIndex(row, c->index())); }
    // Keys go where the focus is: the grid, or its open editor.
    void type(const QString &text)
    {
        // The focus widget is asked for again at each character: the first one lands on the grid
        // and opens the editor, and the rest must go to that editor.
        for (QChar ch : text) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    void key(int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m); }
    // Null when no editor is open and also when the open one is a combo box, so tests assert on it
    // before use.
    QLineEdit *lineEditor() const { return qobject_cast<QLineEdit *>(view->openEditor()); }

    // The queries and sources stand before the window so that they outlive the grid that uses
    // them.
    std::unique_ptr<Query> q, list;
    DataSource source, listSource;
    QWidget window;
    Grid *grid = nullptr;
    GridView *view = nullptr;
    PlainEdit *after = nullptr;
    GridColumn *unidade = nullptr, *objeto = nullptr, *valor = nullptr, *tipo = nullptr;
};

}  // namespace

TEST_F(GridTest, CurrentRowAndCursorMoveTogether)
{
    EXPECT_EQ(view->focusedRow(), 0);
    q->moveTo(3);
    EXPECT_EQ(view->focusedRow(), 3);
    click(1, valor);
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_EQ(view->focusedColumn(), valor);
    key(Qt::Key_Down);
    EXPECT_EQ(q->recNo(), 2);
    // Looks for ID 5, which is the fifth record and therefore row 4.
    EXPECT_TRUE(q->locate("ID", {Value(5.0)}));
    EXPECT_EQ(view->focusedRow(), 4);
    EXPECT_EQ(view->focusedColumn(), valor) << "the column stays when the dataset moves";
}

TEST_F(GridTest, TypingEditsTheCellAndLeavingTheRowPostsIt)
{
    focusCell(0, valor);
    type("55");
    ASSERT_NE(lineEditor(), nullptr);
    EXPECT_EQ(lineEditor()->text(), "55");
    key(Qt::Key_Down);
    EXPECT_FALSE(view->isEditorOpen());
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_EQ(q->state(), DatasetState::Browse);
    // Field 3 is VALOR, counting from zero after ID, UNIDADE and OBJETO.
    EXPECT_EQ(q->valueAt(0, 3), Value(55.0));
    // Posting ends the edit of the row but leaves the change pending in the query, still to be
    // applied.
    EXPECT_TRUE(q->updatesPending());

    // Read-only cells take no typing.
    focusCell(1, unidade);
    type("x");
    EXPECT_FALSE(view->isEditorOpen());
    EXPECT_EQ(q->state(), DatasetState::Browse);
}

TEST_F(GridTest, APostByCodeTakesWhatIsTypedInTheOpenCell)
{
    focusCell(0, valor);
    type("77");
    ASSERT_NE(lineEditor(), nullptr);
    // The query already goes into edit while the cell still holds unsaved text; post then has to
    // collect that text from the open editor before it stores the record.
    q->edit();
    q->post();  // a save run by a button, with the cell still being typed
    EXPECT_FALSE(view->isEditorOpen());
    EXPECT_EQ(q->valueAt(0, 3), Value(77.0));

    // A refused value stops the post and keeps the row in edit.
    valor->setOnValidate([](CellValidation &v) {
        if (v.text == "0") {
            v.error = true;
            v.errorText = "Atenção! Informe o percentual!";
        }
    });
    focusCell(0, valor);
    type("0");
    q->edit();
    // Here the refusal comes out as Abort to the code that called post, so whatever that code
    // meant to do next does not run. The record keeps 77, the value posted earlier.
    EXPECT_THROW(q->post(), Abort);
    EXPECT_EQ(q->state(), DatasetState::Edit);
    EXPECT_EQ(q->valueAt(0, 3), Value(77.0));
}

TEST_F(GridTest, ARowThatRefusesToPostKeepsTheFocus)
{
    // Leaving a row posts it, so a refusal here must also stop the move to the clicked row. The
    // typed 150 has already reached the field by then and stays there for correcting.
    q->beforePost = [](Query &d) {
        if (d.fieldByName("VALOR").asFloat() > 100) {
            korva::widgets::showError("Atenção! A Data Final não pode ser menor que a Data Inicial do período!");
            throw Abort();
        }
    };
    focusCell(0, valor);
    type("150");
    click(2, valor);
    EXPECT_EQ(q->recNo(), 0);
    EXPECT_EQ(view->focusedRow(), 0);
    EXPECT_EQ(q->state(), DatasetState::Edit);
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 150);
    EXPECT_EQ(dialogs.lastText(), "Atenção! A Data Final não pode ser menor que a Data Inicial do período!");
    // Abort ends the action quietly: the handler showed its own message, and nothing more is
    // reported as an error.
    EXPECT_TRUE(errors.empty());
}

TEST_F(GridTest, ValidationRefusalKeepsTheEditorOpen)
{
    valor->setOnValidate([](CellValidation &v) {
        if (v.text == "0") {
            v.error = true;
            v.errorText = "Produto não cadastrado!";
        }
    });
    focusCell(0, valor);
    type("0");
    key(Qt::Key_Tab);
    ASSERT_TRUE(view->isEditorOpen());
    EXPECT_EQ(lineEditor()->text(), "0") << "the typed value stays for correcting";
    EXPECT_EQ(dialogs.lastText(), "Produto não cadastrado!");
    // A refused text does not reach the field, which still holds the 40 it had before.
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 40);
    EXPECT_EQ(view->focusedColumn(), valor);

    // Clicking another row is refused as well, with the same message.
    click(3, valor);
    EXPECT_EQ(q->recNo(), 0);
    EXPECT_TRUE(view->isEditorOpen());

    // Selecting the text first makes the 5 replace the refused 0 instead of being added to it.
    lineEditor()->selectAll();
    type("5");
    key(Qt::Key_Tab);
    EXPECT_FALSE(view->isEditorOpen());
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 5);
    EXPECT_EQ(view->focusedColumn(), tipo) << "Tab moved on to the next cell";
}

TEST_F(GridTest, ButtonAndF3RunTheColumnsHandler)
{
    int presses = 0;
    // The handler writes to the query itself, including a field of another column, and the grid
    // has to show both changes without being told.
    objeto->setButtonEditor([&](GridColumn &c) {
        ++presses;
        EXPECT_EQ(&c, objeto);
        q->edit();
        q->fieldByName("OBJETO").setFloat(77);
        q->fieldByName("UNIDADE").setText("Escolhida");
    });
    focusCell(2, objeto);
    key(Qt::Key_F3);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_EQ(q->fieldByName("OBJETO").asFloat(), 77);
    EXPECT_EQ(view->datasetModel()->displayText(2, unidade->index()), "Escolhida");

    // With the editor open, F3 runs the handler and the editor shows the result.
    q->post();
    // The cursor goes from row 2 to row 3 while the focused column stays, so the next character
    // opens the editor on that column.
    q->next();
    type("1");
    ASSERT_NE(lineEditor(), nullptr);
    key(Qt::Key_F3);
    EXPECT_EQ(presses, 2);
    // The handler's 77 replaces the 1 just typed; the editor must take up the field's new value,
    // or it would later write its old text over it.
    EXPECT_EQ(lineEditor()->text(), "77");
    // The editor's own button does the same.
    ASSERT_EQ(lineEditor()->actions().size(), 1);
    lineEditor()->actions().first()->trigger();
    EXPECT_EQ(presses, 3);

    // A column whose button has no F3 key ignores it.
    objeto->setButtonEditor([&](GridColumn &) { ++presses; }, false);
    // Closes the editor left open above, so that F3 is tried on the grid itself.
    key(Qt::Key_Escape);
    focusCell(0, objeto);
    key(Qt::Key_F3);
    EXPECT_EQ(presses, 3);
    // Turning off the key leaves the button working, as the direct press shows.
    objeto->pressButton();
    EXPECT_EQ(presses, 4);
}

TEST_F(GridTest, LookupCellShowsTheListAndPostsTheChoice)
{
    EXPECT_EQ(view->datasetModel()->displayText(0, tipo->index()), "Custo");
    focusCell(3, tipo);
    ASSERT_TRUE(view->editFocusedCell());
    auto *combo = qobject_cast<QComboBox *>(view->openEditor());
    ASSERT_NE(combo, nullptr);
    // An open list would take the arrow key for itself; with it closed, Down changes the combo
    // box's own choice.
    combo->hidePopup();
    EXPECT_EQ(combo->count(), 2);
    // Row 3 has no type, so nothing is chosen at first and Down goes to the first entry, whose
    // code is C.
    EXPECT_EQ(combo->currentIndex(), -1);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(q->fieldByName("TIPO").asText(), "C");
    EXPECT_EQ(q->state(), DatasetState::Browse) << "the choice was posted at once";
    EXPECT_TRUE(q->updatesPending());
}

TEST_F(GridTest, EnterAndTabWalkTheCellsAndCycleToTheNextRow)
{
    view->setEnterMovesToNextCell(true);
    // The read-only column takes part in the walk: it cannot be edited but can hold the focus.
    focusCell(0, unidade);
    const GridColumn *expected[] = {objeto, valor, tipo};
    for (const GridColumn *c : expected) {
        key(Qt::Key_Return);
        EXPECT_EQ(view->focusedColumn(), c);
    }
    key(Qt::Key_Return);
    EXPECT_EQ(view->focusedRow(), 1);
    EXPECT_EQ(view->focusedColumn(), unidade) << "from the last cell to the first of the next row";
    EXPECT_EQ(q->recNo(), 1);
    key(Qt::Key_Backtab);
    EXPECT_EQ(view->focusedRow(), 0);
    EXPECT_EQ(view->focusedColumn(), tipo);

    // Hidden columns are passed over.
    valor->setVisible(false);
    focusCell(0, objeto);
    key(Qt::Key_Tab);
    EXPECT_EQ(view->focusedColumn(), tipo);
}

TEST_F(GridTest, NewRowsStartOnTheirFirstCellAndEscDropsThem)
{
    view->setInserting(true);
    focusCell(2, valor);
    // The new row takes the place of the focused one: row 2 is now blank and the old row 2 has
    // become row 3, which is why the cursor number does not change.
    key(Qt::Key_Insert);
    EXPECT_EQ(q->state(), DatasetState::Insert);
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_EQ(view->focusedRow(), 2);
    // The focus jumps to the first column although the insert was started from another one.
    EXPECT_EQ(view->focusedColumn(), unidade);
    EXPECT_EQ(q->recordCount(), 6);
    key(Qt::Key_Escape);
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_EQ(q->state(), DatasetState::Browse);

    // Down on the last row appends; a row left untouched goes away again.
    focusCell(4, valor);
    key(Qt::Key_Down);
    EXPECT_EQ(q->recordCount(), 6);
    EXPECT_EQ(view->focusedRow(), 5);
    key(Qt::Key_Down);
    EXPECT_EQ(q->recordCount(), 6) << "no second blank row";
    // The blank row is below the one clicked, so dropping it does not shift the target.
    click(1, valor);
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_EQ(q->recNo(), 1) << "the click lands on the row it was aimed at";
    EXPECT_EQ(q->fieldByName("ID").asFloat(), 2);
}

TEST_F(GridTest, LeavingAnUntouchedNewRowLandsOnTheRowClicked)
{
    view->setInserting(true);
    focusCell(1, valor);
    key(Qt::Key_Insert);
    ASSERT_EQ(q->recNo(), 1);
    // With the blank row at 1 the order is ID 1, blank, 2, 3, 4, 5, so row 4 shows ID 4. Dropping
    // the blank moves that record to row 3; going by the old row number would land on ID 5.
    click(4, valor);  // row 4 counted with the blank row, which goes away
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_EQ(q->fieldByName("ID").asFloat(), 4);
    EXPECT_EQ(view->focusedRow(), q->recNo());
}

TEST_F(GridTest, CtrlDeleteAsksFirst)
{
    view->setDeleting(true);
    focusCell(1, valor);
    // The answer is set before the key is pressed, because the question comes up while the key is
    // being handled.
    dialogs.answer(kResultNo);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_EQ(dialogs.lastText(), "Deseja excluir o registro?");
    dialogs.answer(kResultYes);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(q->recordCount(), 4);
    EXPECT_EQ(view->focusedRow(), q->recNo());
    // The record after the deleted one moves up and becomes current: ID 3 now stands at row 1.
    EXPECT_EQ(q->fieldByName("ID").asFloat(), 3);
}

TEST_F(GridTest, ReadOnlyLockStopsEveryChange)
{
    int presses = 0;
    // The handler would change data by itself, so the lock has to keep it from running at all, not
    // just keep the editor shut.
    objeto->setButtonEditor([&](GridColumn &) { ++presses; });
    view->setInserting(true);
    view->setReadOnly(true);
    // The cell is moved by code, which the lock still allows; the typing and the keys after it are
    // what must have no effect.
    focusCell(0, valor);
    type("9");
    key(Qt::Key_Insert);
    focusCell(0, objeto);
    key(Qt::Key_F3);
    EXPECT_FALSE(view->isEditorOpen());
    EXPECT_EQ(q->state(), DatasetState::Browse);
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_EQ(presses, 0);
    view->setReadOnly(false);
    focusCell(0, valor);
    type("9");
    EXPECT_TRUE(view->isEditorOpen()) << "unlocking gives the options back";
}

TEST_F(GridTest, ActiveControlNoneCommitsTheOpenCellEditor)
{
    valor->setOnValidate([](CellValidation &v) {
        // An error without a text of its own is still a refusal.
        if (v.text == "0") v.error = true;
    });
    focusCell(1, valor);
    type("0");
    // Called from code and not from a key, the refusal is passed on as Abort, which lets a save
    // handler stop before it goes on with an invalid cell.
    EXPECT_THROW(setActiveControlNone(&window), Abort);
    EXPECT_TRUE(view->isEditorOpen());
    lineEditor()->selectAll();
    type("12");
    setActiveControlNone(&window);
    EXPECT_FALSE(view->isEditorOpen());
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 12);
}

TEST_F(GridTest, FooterSumsFollowThePostedValues)
{
    view->setFooterVisible(true);
    view->addFooterSummary(valor, SummaryKind::Sum, "#,##0.00 %");
    view->addFooterSummary(unidade, SummaryKind::Count, "Total:,0");
    EXPECT_TRUE(grid->footer()->isVisible());
    // The five values are 40, 60, 25.5, 74.5 and 100. Replacing 40 by 140 below brings the sum to
    // 400.
    EXPECT_EQ(view->footerText(valor), "300,00 %");
    EXPECT_EQ(view->footerText(unidade), "Total:5");
    // A column without a summary gives an empty text.
    EXPECT_EQ(view->footerText(objeto), "");
    focusCell(0, valor);
    type("140");
    // Moving down posts the row, and the sum is read right after it.
    key(Qt::Key_Down);
    EXPECT_EQ(view->footerText(valor), "400,00 %");
    q->remove();
    EXPECT_EQ(view->footerText(unidade), "Total:4");
}

TEST_F(GridTest, HeadersBandsAndSignals)
{
    // Measured before the band is added, as the comparison below needs the height of the titles
    // alone.
    const int plain = view->header()->sizeHint().height();
    const int band = view->addBand("Vigência");
    valor->setBand(band);
    tipo->setBand(band);
    EXPECT_GT(view->header()->sizeHint().height(), plain) << "bands sit above the column titles";
    EXPECT_EQ(view->bandCaption(band), "Vigência");
    EXPECT_EQ(view->datasetModel()->headerData(valor->index(), Qt::Horizontal).toString(), "Percentual");

    QSignalSpy titles(view, &GridView::headerClicked);
    // The point lies a little inside the column and near the header's lower edge, because the band
    // row takes up the upper part.
    const int x = view->header()->sectionViewportPosition(objeto->index()) + 5;
    QTest::mouseClick(view->header()->viewport(), Qt::LeftButton, {}, QPoint(x, view->header()->height() - 4));
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles[0][0].value<GridColumn *>(), objeto);

    // With editing off, the double click has no cell editor to open.
    view->setEditable(false);
    QSignalSpy doubles(view, &GridView::rowDoubleClicked);
    // A double click, as the window system sends it: a click, then the second press.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCenter(3, objeto));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cellCenter(3, objeto));
    ASSERT_EQ(doubles.count(), 1);
    EXPECT_EQ(doubles[0][0].toInt(), 3);
    // Grid and columns can be found by object name from the window; a column takes its name from
    // the first argument of addColumn.
    EXPECT_EQ(window.findChild<GridView *>("grdDistribuicao"), view);
    EXPECT_EQ(window.findChild<GridColumn *>("grdValor"), valor);
}

TEST_F(GridTest, AutomaticColumnsFollowTheStatement)
{
    // A second grid on the same source, with no columns of its own; being local, it is gone before
    // the fixture's queries are.
    GridView lookup;
    lookup.setAutoColumns(true);
    lookup.setDataSource(&source);
    ASSERT_EQ(lookup.columns().size(), 6u);
    EXPECT_EQ(lookup.columns()[1]->caption(), "UNIDADE");
    q->close();
    q->sql().setText("SELECT ID \"Código\", UNIDADE \"Descrição\" FROM KORVA_CST.DIST");
    q->open();
    // Reopening with another statement rebuilds the columns, with the aliases of the new statement
    // as captions.
    ASSERT_EQ(lookup.columns().size(), 2u);
    EXPECT_EQ(lookup.columns()[1]->caption(), "Descrição");
    // The field name is matched without regard to case, accented letters included.
    EXPECT_EQ(lookup.columnByField("código"), lookup.columns()[0]);
}

TEST_F(GridTest, RowFocusCanBeRefusedBeforeTheCursorMoves)
{
    std::vector<int> asked;
    // Records each question, so the test can also check that one click asks exactly once.
    view->setCanFocusRow([&](int row) {
        asked.push_back(row);
        // Holds for both clicks, since the first is refused and leaves the cursor at row 0.
        EXPECT_EQ(q->recNo(), 0) << "asked before the dataset moves";
        return row != 3;
    });
    click(3, valor);
    EXPECT_EQ(q->recNo(), 0);
    EXPECT_EQ(view->focusedRow(), 0);
    click(2, valor);
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_EQ(asked, (std::vector<int>{3, 2}));
    // Row 3 is the one the callback refuses, yet the grid must follow here, or its focus and the
    // cursor would point to different records.
    q->moveTo(3);
    EXPECT_EQ(view->focusedRow(), 3) << "the dataset moving by itself is not asked";
}

TEST_F(GridTest, NextColumnWrapsWithinTheRow)
{
    focusCell(2, valor);
    // The last column is followed by the first one of the same row, whereas Tab and Enter go on to
    // the next row.
    view->selectNextColumn();
    EXPECT_EQ(view->focusedColumn(), tipo);
    view->selectNextColumn();
    EXPECT_EQ(view->focusedColumn(), unidade);
    EXPECT_EQ(view->focusedRow(), 2);
}

TEST_F(GridTest, CustomDrawingColoursTheCells)
{
    view->setCustomDrawCell([this](CellPaint &cell) {
        // Returning without setting a colour leaves the cell as the grid would draw it.
        if (cell.focusedRow) return;
        const bool inactive = unidade->displayText(cell.row) == "Central";
        cell.background = inactive ? QColor(255, 0, 0) : QColor(0, 0, 255);
    });
    focusCell(0, unidade);
    QApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage();
    const auto pixel = [&](int row) {
        const QRect r = view->visualRect(view->viewIndex(row, objeto->index()));
        // Two pixels in from the corner lies the plain background, clear of the grid lines and the
        // text.
        return shot.pixelColor(r.left() + 2, r.top() + 2);
    };
    EXPECT_EQ(pixel(4), QColor(255, 0, 0));
    EXPECT_EQ(pixel(1), QColor(0, 0, 255));
    EXPECT_EQ(pixel(0), QColor(10, 36, 106)) << "the focused row keeps the selection colours";
    EXPECT_EQ(valor->screenWidth(), view->header()->sectionSize(valor->index()));
    ASSERT_NE(valor->field(), nullptr);
    EXPECT_EQ(valor->field()->name(), "VALOR");
}

TEST_F(GridTest, CellTypingStopsAtTheColumnsLength)
{
    // The fixture makes this column read-only, which would keep the typing out.
    unidade->setReadOnly(false);
    focusCell(0, unidade);
    // Five characters more than the 40 the field takes; the editor has to drop them while typing,
    // so that posting does not fail on the length.
    type(QString(45, u'x'));
    ASSERT_NE(lineEditor(), nullptr);
    EXPECT_EQ(lineEditor()->maxLength(), 40);
    EXPECT_EQ(lineEditor()->text(), QString(40, u'x'));
    key(Qt::Key_Down);
    EXPECT_EQ(q->valueAt(0, 1), Value(std::string(40, 'x')));
    focusCell(1, valor);
    type("1");
    ASSERT_NE(lineEditor(), nullptr);
    // 32767 is QLineEdit's default, which shows that no limit was set.
    EXPECT_EQ(lineEditor()->maxLength(), 32767) << "a number has no length of its own";
}

TEST_F(GridTest, ALongListReadsMoreAsTheUserScrollsToItsEndAndWholeWhereAllIsAskedFor)
{
    // Adds 395 rows to the five already there, for 400 in all. They are written straight to the
    // database, so the query sees them once it is opened again.
    for (int id = 6; id <= 400; ++id) {
        const std::string n = std::to_string(id);
        db->execute("INSERT INTO KORVA_CST.DIST (ID, UNIDADE, OBJETO, VALOR) VALUES (" + n + ", 'Unidade " + n + "', " +
                    n + ", 1)");
    }
    q->close();
    q->setRowLimit(50);
    // Brings the list back to its first 50 rows, since each check below has to start with most of
    // them still unread. The ASSERT inside returns from the lambda alone, not from the test.
    const auto reopen = [&] {
        q->close();
        q->open();
        QApplication::processEvents();
        ASSERT_EQ(view->datasetModel()->rowCount(), 50) << "no more than the window shows";
    };
    reopen();

    QScrollBar *bar = view->verticalScrollBar();
    // Moves the scroll bar without a key press, so the reading must be triggered by the scrolling
    // itself and not by the cursor.
    bar->setValue(bar->maximum());
    EXPECT_EQ(view->datasetModel()->rowCount(), 200) << "the end of the rows read brings the next ones";
    EXPECT_EQ(q->recNo(), 0) << "scrolling moves no cursor";
    key(Qt::Key_PageDown);
    EXPECT_GT(q->recNo(), 0);

    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->datasetModel()->rowCount(), 400) << "the end of the list is the end of all its rows";
    // Rows count from zero, so 399 is the last of 400.
    EXPECT_EQ(view->datasetRow(view->currentIndex()), 399);
    EXPECT_EQ(q->fieldByName("ID").value().toFloat(), 400);

    reopen();
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    // One line for the titles and one for each of the 400 rows.
    EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 401) << "Ctrl+A takes the rows not yet read too";

    // Starts over, because the copy above has already read the whole list and would hide an export
    // that stops at the rows on hand.
    reopen();
    const std::string csv = (dir.path() / "lista.csv").string();
    view->exportTo(QString::fromStdString(csv));
    QFile f(QString::fromStdString(csv));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("\r\n"), 401) << "the titles and every row, read or not";
}
