/*
 * Drives real windows with key and context-menu events and checks where the focus, the key or the
 * menu ends up. The Enter tests build the same row of controls for each window family over one
 * demo query, press Return and compare the result with a table; a second test asks the rule
 * directly, without showing a window. The dialog tests check the look of the single-record form
 * and that its ways out run one overridable handler. The routing tests check which popup menu
 * answers a shortcut or a right click. A window has to be active before a key is sent, because the
 * focus checks depend on it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "data/query.h"
#include "framework/base_windows.h"
#include "framework/data_grid.h"
#include "framework/key_routing.h"
#include "lookup_fixture.h"
#include "support/demo_database.h"

using namespace korva;
using namespace korva::framework;

namespace {

// A window of one family with one control of each kind the Enter rule tells apart.
struct EnterForm {
    // Owns the other members: they are children of the window and die with it, so the plain
    // pointers are valid only as long as this one.
    std::unique_ptr<QDialog> window;
    QLineEdit *first;
    QPlainTextEdit *memo;
    QPlainTextEdit *readOnlyMemo;
    DataGrid *dataGrid;
    widgets::GridView *toolkitGrid;
    QLineEdit *last;
};

class EnterRule : public ::testing::Test {
protected:
    // Builds and shows a window whose controls stand in the order first, memo, readOnlyMemo,
    // dataGrid, toolkitGrid, last. Qt's tab chain follows the order of creation, so moving a line
    // here changes which control counts as the next one.
    EnterForm make(EnterVariant variant)
    {
        EnterForm f;
        QWidget *area;
        if (variant == EnterVariant::SingleForm) {
            // installEnterRule is not called for this family; its cases pass only if the form
            // class brings the rule with it.
            auto *w = new TF_Single_Form5;
            area = w->clientArea();
            f.window.reset(w);
        } else {
            f.window = std::make_unique<QDialog>();
            installEnterRule(f.window.get(), variant);
            area = f.window.get();
        }
        auto *layout = new QVBoxLayout(area);
        f.first = new QLineEdit(area);
        f.memo = new QPlainTextEdit(area);
        f.readOnlyMemo = new QPlainTextEdit(QStringLiteral("somente leitura"), area);
        f.readOnlyMemo->setReadOnly(true);
        f.dataGrid = new DataGrid(area);
        // The data grid gets no explicit columns. The last-column cases count on view column 2
        // being the last of the query's three fields.
        f.dataGrid->setDataSource(&source);
        f.toolkitGrid = new widgets::GridView(area);
        f.toolkitGrid->setDataSource(&source);
        f.toolkitGrid->addColumn("colCodigo", "CODIGO_EMPRESA");
        f.toolkitGrid->addColumn("colRazao", "RAZAO_SOCIAL");
        f.last = new QLineEdit(area);
        for (QWidget *w : std::initializer_list<QWidget *>{f.first, f.memo, f.readOnlyMemo, f.dataGrid,
                                                           f.toolkitGrid, f.last})
            layout->addWidget(w);
        f.window->resize(500, 600);
        f.window->show();
        // A fatal ASSERT cannot be used in a function that returns a value, so a window that fails
        // to become active is only recorded as a failure here.
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        return f;
    }

    test::DemoDatabase demo;
    std::unique_ptr<data::Connection> db = demo.connect();
    // Members are initialised in the order of declaration, so demo and db have to stay above this
    // one: the query opens on *db at once.
    std::unique_ptr<data::Query> q = [this] {
        auto r = std::make_unique<data::Query>(*db);
        r->sql().add("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA FROM KORVA_FIS.EMPRESA ORDER BY 1");
        r->open();
        return r;
    }();
    // Declared after the query, and so destroyed before the data set it points to.
    widgets::DataSource source;
};

// The targets are named after the control order in make(). Column1 and Column0 mean that the focus
// stays in the data grid and only the current column changes.
enum class Outcome { ToMemo, ToDataGrid, ToLast, NewLine, Stays, Column1, Column0 };

// Covers three families times six starting points, 18 cases, each pressing Return once.
TEST_F(EnterRule, TableOfTheThreeFamilies)
{
    // Set before the first make(), so that both grids already have rows when the data grid's
    // starting cell is chosen.
    source.setDataSet(q.get());
    using V = EnterVariant;
    using O = Outcome;
    // DataGridMiddle and DataGridLast are the same widget and differ only in the column where the
    // cursor starts.
    enum Control { First, Memo, ReadOnlyMemo, DataGridMiddle, DataGridLast, ToolkitGrid };
    const struct {
        V variant;
        Control control;
        O outcome;
    } cases[] = {
        {V::SingleForm, First, O::ToMemo},           {V::EntryGrid, First, O::ToMemo},
        {V::DetailGrid, First, O::ToMemo},           {V::SingleForm, Memo, O::NewLine},
        // A master grid window sees only what its controls leave: a memo keeps its Enter.
        {V::EntryGrid, Memo, O::NewLine},            {V::DetailGrid, Memo, O::NewLine},
        {V::SingleForm, ReadOnlyMemo, O::Stays},     {V::EntryGrid, ReadOnlyMemo, O::ToDataGrid},
        {V::DetailGrid, ReadOnlyMemo, O::Stays},     {V::SingleForm, DataGridMiddle, O::Column1},
        {V::EntryGrid, DataGridMiddle, O::Column1},  {V::DetailGrid, DataGridMiddle, O::Column1},
        {V::SingleForm, DataGridLast, O::Column0},   {V::EntryGrid, DataGridLast, O::Column0},
        {V::DetailGrid, DataGridLast, O::Column0},   {V::SingleForm, ToolkitGrid, O::Stays},
        {V::EntryGrid, ToolkitGrid, O::ToLast},      {V::DetailGrid, ToolkitGrid, O::ToLast},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << static_cast<int>(c.variant) << ", control " << c.control);
        // A new window for each case keeps text, focus and grid position from leaking into the
        // next one.
        EnterForm f = make(c.variant);
        QWidget *target = nullptr;
        switch (c.control) {
        case First: target = f.first; break;
        case Memo: target = f.memo; break;
        case ReadOnlyMemo: target = f.readOnlyMemo; break;
        case DataGridMiddle:
        case DataGridLast:
            target = f.dataGrid;
            // Starts in row 1 at column 0 or 2. Return leads from 0 to 1, and from the last
            // column, 2, back to 0. A rule that also moved down a row, or back to the top, would
            // be caught by the row check.
            f.dataGrid->setCurrentIndex(f.dataGrid->viewIndex(1, c.control == DataGridLast ? 2 : 0));
            break;
        case ToolkitGrid: target = f.toolkitGrid; break;
        }
        target->setFocus();
        // If the control never took the focus, a Stays case would be judged against the wrong
        // widget, so the test stops.
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
        QWidget *now = QApplication::focusWidget();
        switch (c.outcome) {
        case O::ToMemo: EXPECT_EQ(now, f.memo); break;
        case O::ToDataGrid: EXPECT_EQ(now, f.dataGrid); break;
        case O::ToLast: EXPECT_EQ(now, f.last); break;
        case O::NewLine:
            EXPECT_EQ(now, f.memo);
            // The memo starts empty, so a single line break shows that the key was typed exactly
            // once.
            EXPECT_EQ(f.memo->toPlainText(), "\n");
            break;
        case O::Stays: EXPECT_EQ(now, target); break;
        case O::Column1:
        case O::Column0:
            EXPECT_EQ(now, f.dataGrid);
            EXPECT_EQ(f.dataGrid->currentIndex().column(), c.outcome == O::Column1 ? 1 : 0);
            EXPECT_EQ(f.dataGrid->focusedRow(), 1) << "the row stays";
            break;
        }
        EXPECT_EQ(f.first->text(), "") << "no Enter reached an edit as text";
    }
}

TEST(EnterRuleKinds, ControlsAreToldApartByWhatTheyAre)
{
    // Never shown: the decision is taken from the kind of control and from its parents, so neither
    // focus nor events are needed.
    QWidget window;
    auto *grid = new DataGrid(&window);
    auto *toolkit = new widgets::GridView(&window);
    auto *memo = new QPlainTextEdit(&window);
    auto *edit = new QLineEdit(&window);
    auto *cellEditor = new QLineEdit(toolkit->viewport());  // as a grid's open cell editor sits
    using V = EnterVariant;
    using A = EnterAction;
    for (V v : {V::SingleForm, V::EntryGrid, V::DetailGrid}) {
        EXPECT_EQ(enterAction(v, grid), A::NextColumn);
        EXPECT_EQ(enterAction(v, edit), A::NextControl);
        // The entry-grid rule would move on from a memo, yet the table above expects a new line
        // there, because an editable memo uses up the key before the window sees it. A read-only
        // memo lets it through, and then this answer applies.
        EXPECT_EQ(enterAction(v, memo), v == V::EntryGrid ? A::NextControl : A::LeaveToControl);
        // The same class as edit, but its place inside the toolkit grid decides: in the single
        // form it keeps its Enter, while a free-standing edit passes the focus on.
        EXPECT_EQ(enterAction(v, cellEditor), v == V::SingleForm ? A::LeaveToControl : A::NextControl);
        EXPECT_EQ(enterAction(v, toolkit), enterAction(v, cellEditor));
    }
}

// ---------------------------------------------------------------- the single-record dialog

class Derived : public TF_Single_Form5 {
public:
    int exits = 0;
    // Counts, then calls the base so that the window really closes. The count rises only if the
    // form's button, key and menu wiring goes through the virtual method.
    void B_SairClick() override
    {
        ++exits;
        TF_Single_Form5::B_SairClick();
    }
};

TEST(SingleForm, LooksLikeEveryDialog)
{
    TF_Single_Form5 w;
    EXPECT_EQ(w.windowTitle(), "<Inserir um Título>");
    EXPECT_EQ(w.size(), QSize(398, 210));
    EXPECT_EQ(w.Panel_ToolBar->height(), 37);
    EXPECT_EQ(w.Panel_TopToolBar->height(), 5);
    EXPECT_EQ(w.Panel_ToolBar->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(w.ToolBar1->widgetForAction(w.ToolBar1->actions().value(0)), w.B_Sair) << "the first button";
    EXPECT_EQ(w.B_Sair->text(), "&Sair");
    EXPECT_EQ(w.B_Sair->toolTip(), "Fechar a tela");
    EXPECT_EQ(w.B_Sair->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(w.B_Sair->font().bold());
    EXPECT_EQ(w.Sair1->text(), "&Sair");
    EXPECT_EQ(w.Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(popupMenu(&w), w.PopupMenu3);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect screen = w.screen()->availableGeometry();
    // Only the horizontal centre is checked, with one pixel of slack for the rounding of halved
    // widths.
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - screen.center().x()), 1) << "centred on the screen";
}

TEST(SingleForm, EscAndSairRunTheDerivedWindowsExit)
{
    Derived w;
    auto *edit = new QLineEdit(w.clientArea());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(w.exits, 1);
    EXPECT_FALSE(w.isVisible());

    // Hidden and disabled, the button's handler still runs for the key and the menu.
    w.B_Sair->setEnabled(false);
    w.B_Sair->setVisible(false);
    // Closing only hid the window, which lives on the stack, so the same object can be shown again
    // and the count goes on from 1.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(w.exits, 2);
    EXPECT_FALSE(w.isVisible());
    // The window is already hidden here, so this shows that the menu item calls the handler
    // directly and not by way of the button.
    w.Sair1->trigger();
    EXPECT_EQ(w.exits, 3);

    // Modally, Esc ends the loop as a cancel.
    w.B_Sair->setEnabled(true);
    // exec() blocks until the dialog ends, so Esc has to be pressed from inside its event loop.
    const int result = test::whileModal(w, [] { test::press(Qt::Key_Escape); }, [&] { return w.exec(); });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(w.exits, 4);
}

// Two nested containers offer F5 and the edit's own menu offers F6, so each key shows a different
// part of the search, which goes outwards from the focused control.
TEST(KeyRouting, TheInnermostEnabledMenuItemWins)
{
    QDialog window;
    auto *panel = new QFrame(&window);
    auto *edit = new QLineEdit(panel);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(panel);
    new QVBoxLayout(panel);
    panel->layout()->addWidget(edit);
    QMenu panelMenu, windowMenu, editMenu;
    QAction *inner = panelMenu.addAction("interno");
    inner->setShortcut(Qt::Key_F5);
    QAction *outer = windowMenu.addAction("externo");
    outer->setShortcut(Qt::Key_F5);
    QAction *other = editMenu.addAction("outro");
    other->setShortcut(Qt::Key_F6);
    setPopupMenu(panel, &panelMenu);
    setPopupMenu(&window, &windowMenu);
    setPopupMenu(edit, &editMenu);
    int innerHits = 0, outerHits = 0;
    QObject::connect(inner, &QAction::triggered, [&] { ++innerHits; });
    QObject::connect(outer, &QAction::triggered, [&] { ++outerHits; });

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F5);
    EXPECT_EQ(innerHits, 1);
    // One key press runs one item: the outer menu must not answer as well.
    EXPECT_EQ(outerHits, 0);
    inner->setEnabled(false);
    QTest::keyClick(edit, Qt::Key_F5);
    EXPECT_EQ(innerHits, 1);
    EXPECT_EQ(outerHits, 1) << "a disabled item leaves the key to the menus further out";
    // Asks for the item without sending the key, so nothing is triggered. The search from the edit
    // starts with the edit's own menu.
    EXPECT_EQ(shortcutTarget(edit, QKeySequence(Qt::Key_F6)), other);
    EXPECT_EQ(shortcutTarget(panel, QKeySequence(Qt::Key_F6)), nullptr) << "a control's own menu is not its container's";
}

// The windows' menus keep their items over a grid; the grid's copy and export follow them.
TEST(KeyRouting, AGridAddsItsCopyAndExportToTheWindowsMenu)
{
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new widgets::GridView(&window);
    layout->addWidget(grid);
    QMenu windowMenu;
    windowMenu.addAction("&Novo");
    setPopupMenu(&window, &windowMenu);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Sends a right click at the given point and returns the texts of the menu that opens, with
    // "-" for a separator. The popup can be read after sendEvent only because the menu opens
    // without blocking in a loop of its own.
    const auto shownAt = [](QWidget *w, QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QStringList items;
        // With no menu open the list stays empty, so the comparison fails instead of the test
        // crashing.
        if (!menu) return items;
        for (QAction *a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // Closed before returning, so that the next call cannot read this popup again.
        menu->close();
        return items;
    };
    // Sent to the viewport, since that is the part of a scrolling widget that receives the mouse.
    EXPECT_EQ(shownAt(grid->viewport(), grid->viewport()->rect().center()),
              (QStringList{"&Novo", "-", "Copiar", "Exportar para planilha..."}));
    // Asked after the grid's menu on purpose: the grid's two items must not have stayed behind in
    // the window's menu. The point (1, 1) lies in the layout's margin, outside the grid.
    EXPECT_EQ(shownAt(&window, QPoint(1, 1)), QStringList{"&Novo"}) << "beside the grid, the window's own menu";
}

}  // namespace
