/*
 * Drives three lookup dialogs over one small product table, on each database backend, with real
 * key presses and mouse clicks, and checks the SQL they build, the rows they list and the value
 * they hand back. A fixture fills in the call's statement and settings, then its open() runs a
 * lambda of steps inside the dialog's modal loop; the lambda must close the dialog by accepting or
 * cancelling. Calls expected to fail or to finish without showing go straight to dlg.Open().
 * Exceptions the dialogs report are collected and compared at the end. The last test needs no
 * database: it checks only how a statement's text is reordered.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <set>

#include "data/error.h"
#include "framework/filter_statement.h"
#include "framework/lookup_dialogs_other.h"
#include "lookup_fixture.h"
#include "support/scripted_responder.h"
#include "widgets/guard.h"

using namespace korva;
using namespace korva::framework;
using data::Value;
using Texts = std::vector<std::string>;

namespace {

// The caller's statements. Row 11 has no description, so the search that runs
// on showing ("Contendo" an empty text in "Descrição") leaves it out.
const std::string kSel = "SELECT 0 SEL, CODIGO \"Código\", DESCRICAO \"Descrição\", PRECO \"Preço\" "
                         "FROM KORVA_VEN.PESQUISA_TESTE ORDER BY CODIGO";
// Codes 2, 4 and 6 are inactive.
const std::string kSituacao = "SELECT 0 SEL, CODIGO \"Código\", DESCRICAO \"Descrição\", "
                              "CASE WHEN CODIGO IN (2, 4, 6) THEN 0 ELSE 1 END ATIVO "
                              "FROM KORVA_VEN.PESQUISA_TESTE ORDER BY CODIGO";

// A null query gives an empty list, so a comparison then fails with a readable difference instead
// of a crash. The dialogs drop their query once a call is over.
QStringList linesOf(const data::Query *q)
{
    QStringList l;
    if (q)
        for (const auto &s : q->sql().lines()) l << QString::fromStdString(s);
    return l;
}

QStringList comboItems(const QComboBox *c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// A column of the listed rows as whole numbers, in the order shown.
std::vector<int> listed(const data::Query *q, int column)
{
    std::vector<int> codes;
    for (int r = 0; r < q->recordCount(); ++r) codes.push_back(static_cast<int>(q->valueAt(r, column).toFloat()));
    return codes;
}

// The middle of the section is clicked because a press near its edge could start a column resize
// instead. The position comes from the viewport, so a scrolled header is still hit correctly.
void clickTitle(widgets::GridView *grid, int column)
{
    QHeaderView *h = grid->header();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

// Catches what the dialogs hand to the module's exception handler.
class ErrorsCaught {
public:
    // The handler captures this, so the object has to stay where it was built until its destructor
    // puts the previous handler back. The fixtures declare it before the dialog, which means the
    // dialog is destroyed first, while errors are still being collected.
    ErrorsCaught()
    {
        previous_ = widgets::setExceptionHandler([this](const std::exception &e) { texts.push_back(e.what()); });
    }
    ~ErrorsCaught() { widgets::setExceptionHandler(std::move(previous_)); }
    std::vector<std::string> texts;

private:
    widgets::ExceptionHandler previous_;
};

// ---------------------------------------------------------------- TF_PesquisaGlobal5Report

class Report : public test::LookupDbTest {
protected:
    // Gives no value when the dialog is cancelled, closed or accepted with an empty list. Use it
    // only when the dialog is expected to show, since whileModal reports a failure if the steps
    // never run.
    std::optional<Texts> open(const std::function<void()> &steps)
    {
        return test::whileModal(dlg, steps, [&] { return dlg.Open(); });
    }
    // Has to be called before each opening, because the dialog puts its parameters back to their
    // defaults after a call. The result column counts SEL as 0, so 1 returns Código and 2 returns
    // Descrição.
    void multi(const std::string &sql, int resultField = 1)
    {
        dlg.parametrosPesquisa.Sql = sql;
        dlg.parametrosPesquisa.utilizaMultiplasSelecao = true;
        dlg.parametrosPesquisa.ResultField = resultField;
    }
    QStringList lines() const { return linesOf(dlg.Query()); }
    // Column 0 is SEL in the multiple-selection statements, so the codes are in column 1. The
    // query must be open, as listed() does not accept null.
    std::vector<int> codes() const { return listed(dlg.Query(), 1); }
    // The codes of the ticked rows.
    std::set<int> ticked() const
    {
        std::set<int> s;
        const data::Query *q = dlg.Query();
        for (int r = 0; r < q->recordCount(); ++r)
            if (q->valueAt(r, 0).toFloat() == 1) s.insert(static_cast<int>(q->valueAt(r, 1).toFloat()));
        return s;
    }
    QRect cell(int row, widgets::GridColumn *column) const
    {
        return dlg.cxGrid1DBTableView1->visualRect(dlg.cxGrid1DBTableView1->viewIndex(row, column->index()));
    }
    // A click on the row's check box, as the mouse does it.
    void tick(int row)
    {
        // Goes through the grid's viewport rather than the data, so the column has to be visible
        // and react to the mouse. The row is a position in the current list, not a code, and a
        // second click on it takes the tick back.
        QTest::mouseClick(dlg.cxGrid1DBTableView1->viewport(), Qt::LeftButton, {},
                          cell(row, dlg.grdColunSelecionado).center());
    }

    ErrorsCaught errors;
    test::ScriptedResponder messages;
    TF_PesquisaGlobal5Report dlg;
};

TEST_P(Report, MultiSelectReturnsTheTickedRowsInTheirOrder)
{
    multi(kSel);
    const auto chosen = open([&] {
        // The caller's statement is wrapped as a subquery, so the search can use the column labels
        // as they appear on screen. The pattern '%%' matches any text but not NULL, which is why
        // code 11 is absent from the codes below.
        EXPECT_EQ(lines(), (QStringList{"SELECT T.*  FROM (", QString::fromStdString(kSel), ") T ",
                                        "/* Clausula WHERE */", "WHERE UPPER(\"Descrição\") LIKE '%%' ESCAPE '\\' ",
                                        "/* Clausula ORDER BY */"}))
            << "the search runs once on showing";
        EXPECT_EQ(dlg.windowTitle(), "Pesquisa ");
        EXPECT_EQ(comboItems(dlg.ComboBox1), (QStringList{"Código", "Descrição", "Preço"})) << "SEL is no search column";
        EXPECT_EQ(dlg.ComboBox1->currentText(), "Descrição");
        EXPECT_EQ(dlg.ComboBox2->currentText(), "Contendo");
        EXPECT_EQ(QApplication::focusWidget(), dlg.Word_Search);
        EXPECT_TRUE(dlg.pnlMultiplasSelecao->isVisible());
        EXPECT_FALSE(dlg.pnlAtivo->isVisible());
        EXPECT_TRUE(dlg.grdColunSelecionado->isVisible());
        EXPECT_EQ(dlg.grdColunSelecionado->caption().trimmed(), "");
        // Data columns are laid out from Column2 on, after the tick column. Three of them fill
        // Column2 to Column4, and Column5 stays hidden.
        EXPECT_EQ(dlg.cxGrid1DBTableView1Column2->fieldName(), "Código");
        EXPECT_EQ(dlg.cxGrid1DBTableView1Column4->fieldName(), "Preço");
        EXPECT_FALSE(dlg.cxGrid1DBTableView1Column5->isVisible());
        EXPECT_EQ(codes(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));

        // The arguments are row positions: row 7 holds code 8, row 1 code 2 and row 4 code 5. Row
        // 7 is clicked twice, so codes 2 and 5 remain, and row 4 is clicked after row 1 but before
        // the final click.
        tick(7);
        tick(1);
        tick(4);
        tick(7);  // taken back
        EXPECT_EQ(ticked(), (std::set<int>{2, 5}));
        // Typing into a data column changes nothing: only the ticks are editable.
        dlg.cxGrid1DBTableView1->setFocus();
        dlg.cxGrid1DBTableView1->setFocusedColumn(dlg.cxGrid1DBTableView1Column3);
        QTest::keyClicks(dlg.cxGrid1DBTableView1, "x");
        EXPECT_FALSE(dlg.cxGrid1DBTableView1->isEditorOpen());
        test::press(Qt::Key_Return);  // in the grid: accepts
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (Texts{"2", "5"})) << "in the rows' order, not the clicks'";
    EXPECT_TRUE(errors.texts.empty());

    // A double click ticks its row and accepts; the value is the ResultField column.
    multi(kSel, 2);
    // Row 2 is code 3, ticked by its check box. Row 5 is code 6, and the mouse lands on its
    // description, so its tick can only come from the double click. With result column 2 both come
    // back as descriptions.
    const auto doubled = open([&] {
        tick(2);
        const QPoint at = cell(5, dlg.cxGrid1DBTableView1Column3).center();
        QTest::mouseClick(dlg.cxGrid1DBTableView1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dlg.cxGrid1DBTableView1->viewport(), Qt::LeftButton, {}, at);
    });
    ASSERT_TRUE(doubled);
    EXPECT_EQ(*doubled, (Texts{"Coxão mole", "Linguiça 500g"}));
}

TEST_P(Report, SelectAllClearAllAndInvert)
{
    multi(kSel, 2);
    // Text entered before opening is used by the search that runs on showing. It finds three rows,
    // enough to keep the dialog open, as a single match would be accepted at once.
    dlg.Word_Search->setText("pernil");
    const auto chosen = open([&] {
        // A failed ASSERT leaves only this lambda, not the test. whileModal then finds the dialog
        // still visible, reports it and rejects it, so the loop still ends.
        ASSERT_EQ(codes(), (std::vector<int>{1, 2, 12}));
        tick(0);
        // The current row is put in the middle, so a button that walks through the rows and stops
        // at the first or the last one would be noticed.
        dlg.Query()->moveTo(1);
        // Each step starts from the ticks the one before left. Code 1 is ticked first, so
        // inverting gives 2 and 12; later the inversion is tried with all rows ticked and with
        // none.
        const struct {
            QToolButton *button;
            std::set<int> expected;
        } steps[] = {
            {dlg.b_InverterSelecao, {2, 12}},
            {dlg.b_DesmarcarTodos, {}},
            {dlg.b_SelecionarTodos, {1, 2, 12}},
            {dlg.b_InverterSelecao, {}},
            {dlg.b_InverterSelecao, {1, 2, 12}},
            {dlg.b_DesmarcarTodos, {}},
        };
        for (const auto &s : steps) {
            SCOPED_TRACE(s.button->toolTip().toStdString());
            s.button->click();
            EXPECT_EQ(ticked(), s.expected);
            EXPECT_EQ(dlg.Query()->recNo(), 1) << "the current row stays";
            EXPECT_EQ(dlg.cxGrid1DBTableView1->focusedRow(), 1);
            // The buttons write to the SEL column of the rows, and no row may be left in edit mode
            // afterwards.
            EXPECT_EQ(dlg.Query()->state(), data::DatasetState::Browse);
        }
        EXPECT_EQ(dlg.b_InverterSelecao->toolTip(), "Inverter Seleção");
        // All ticks were cleared by the last step, so only row 2, code 12, is returned.
        tick(2);
        dlg.B_OK->click();
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (Texts{"pernil defumado"}));
}

TEST_P(Report, ASingleRowGivesAllItsColumns)
{
    // Found by a search: accepted at once, whatever its tick.
    multi(kSel);
    const auto searched = open([&] {
        // With the letter case respected, "Coxão" finds code 3 alone. Ignoring case would also
        // find "COXÃO DURO", and two rows would not be accepted by themselves. The result starts
        // with "0", the SEL value of a row that was never ticked.
        dlg.RadioIdentico->setChecked(true);
        dlg.Word_Search->setText("Coxão");
        test::press(Qt::Key_Return);
    });
    ASSERT_TRUE(searched);
    EXPECT_EQ(*searched, (Texts{"0", "3", "Coxão mole", "31.9"}));

    // Found by the search that runs on showing: the dialog never shows.
    multi(kSel);
    dlg.Word_Search->setText("DIANTEIRO");
    dlg.RadioMaiuscula->setChecked(true);
    bool shown = false;
    // Open() is called directly here because whileModal treats a dialog that never shows as a
    // failure. The timer takes over its other duty: if the dialog does appear, it is noted and
    // rejected within about 50 ms, so the test cannot hang.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &dlg, [&] {
        if (dlg.isVisible()) {
            shown = true;
            dlg.reject();
        }
    });
    guard.start(50);
    const auto atOnce = dlg.Open();
    guard.stop();
    EXPECT_FALSE(shown);
    ASSERT_TRUE(atOnce);
    EXPECT_EQ(*atOnce, (Texts{"0", "2", "PERNIL DIANTEIRO", "22"}));

    // Picking one row: every column of the current row.
    dlg.parametrosPesquisa.Sql = test::kLookupSql + " ORDER BY CODIGO";
    // The preset text has to go, or the search on showing would narrow the list to "DIANTEIRO"
    // again.
    dlg.Word_Search->clear();
    // multi() is not called this time: the previous call has already switched multiple selection
    // off. Row 4 is code 5, and the result holds its three columns with no SEL in front.
    const auto single = open([&] {
        EXPECT_FALSE(dlg.pnlMultiplasSelecao->isVisible());
        EXPECT_FALSE(dlg.grdColunSelecionado->isVisible());
        EXPECT_EQ(dlg.cxGrid1DBTableView1Column2->fieldName(), "Código");
        EXPECT_TRUE(dlg.cxGrid1DBTableView1Column4->isVisible());
        EXPECT_FALSE(dlg.cxGrid1DBTableView1Column5->isVisible());
        dlg.Query()->moveTo(4);
        dlg.cxGrid1DBTableView1->setFocus();
        test::press(Qt::Key_Return);
    });
    ASSERT_TRUE(single);
    EXPECT_EQ(*single, (Texts{"5", "Linguiça 50% carne", "14"}));

    // Accepting an empty list picks nothing.
    dlg.parametrosPesquisa.Sql = test::kLookupSql;
    const auto none = open([&] {
        dlg.Word_Search->setText("não existe");
        // F3 searches and leaves the dialog open even with no match, so the OK button can then be
        // tried on an empty list.
        test::press(Qt::Key_F3);
        EXPECT_EQ(dlg.Query()->recordCount(), 0);
        dlg.B_OK->click();
    });
    EXPECT_FALSE(none);
    EXPECT_TRUE(errors.texts.empty());
}

TEST_P(Report, SituationFilter)
{
    multi(kSituacao);
    // The alias ATIVO is written without quotes, and PostgreSQL folds such names to lower case.
    // The dialog quotes the name as the result set reports it, so the expected text differs by
    // backend.
    const std::string ativo = postgres() ? "\"ativo\"" : "\"ATIVO\"";
    const auto chosen = open([&] {
        EXPECT_TRUE(dlg.pnlAtivo->isVisible()) << "the statement mentions ATIVO";
        EXPECT_TRUE(dlg.chkAtivos->isChecked());
        EXPECT_FALSE(dlg.chkInativos->isChecked());
        EXPECT_EQ(comboItems(dlg.ComboBox1), (QStringList{"Código", "Descrição"}));
        EXPECT_EQ(dlg.grdAtivo->fieldName().toUpper(), "ATIVO");
        EXPECT_FALSE(dlg.grdAtivo->isVisible());
        EXPECT_FALSE(dlg.cxGrid1DBTableView1Column4->isVisible());
        // The last line of the statement carries the situation: "= 1" for active rows only, "= 0"
        // for inactive rows only, and an empty line when both boxes are ticked.
        EXPECT_EQ(lines().last().toStdString(), " AND " + ativo + " = 1 ");
        EXPECT_EQ(codes(), (std::vector<int>{1, 3, 5, 7, 8, 9, 10, 12}));

        // The clicks build on each other. Only the active box is ticked at first; ticking the
        // inactive one shows both kinds, and then unticking the active one leaves codes 2, 4 and
        // 6.
        const struct {
            QCheckBox *box;
            std::string lastLine;
            std::vector<int> codes;
        } clicks[] = {
            {dlg.chkInativos, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}},
            {dlg.chkAtivos, " AND " + ativo + " = 0 ", {2, 4, 6}},
        };
        for (const auto &c : clicks) {
            SCOPED_TRACE(c.box->text().toStdString());
            // The point lies near the left edge, on the box itself, because the widget can be
            // wider than its label and a click in the middle could miss.
            QTest::mouseClick(c.box, Qt::LeftButton, {}, QPoint(8, c.box->height() / 2));
            EXPECT_EQ(lines().last().toStdString(), c.lastLine);
            EXPECT_EQ(codes(), c.codes);
        }

        // Inactive rows in red, the focused row white on dark blue, the rest black.
        dlg.chkAtivos->click();
        EXPECT_EQ(codes().size(), 11u);
        dlg.Query()->moveTo(0);
        // Lets the grid handle pending updates for the new current row before its picture is
        // taken.
        QApplication::processEvents();
        const QImage shot = dlg.cxGrid1DBTableView1->viewport()->grab().toImage();
        auto colours = [&](int row) {
            std::set<QRgb> found;
            // The outermost pixels are left out, so that grid lines and neighbouring cells do not
            // add their own colours.
            const QRect r = cell(row, dlg.cxGrid1DBTableView1Column3);
            for (int y = r.top() + 1; y < r.bottom(); ++y)
                for (int x = r.left() + 1; x < r.right(); ++x) found.insert(shot.pixel(x, y));
            return found;
        };
        // Text is tested against colour ranges, not exact values, because smoothed letter edges
        // blend with the background. The focused row's background is a flat fill, so it can be
        // compared exactly.
        auto has = [](const std::set<QRgb> &s, auto test) {
            return std::any_of(s.begin(), s.end(), [&](QRgb p) { return test(QColor(p)); });
        };
        auto red = [](QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
        auto dark = [](QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; };
        const auto focused = colours(0), inactive = colours(1), active = colours(2);
        EXPECT_TRUE(focused.count(QColor(10, 36, 106).rgb())) << "the focused row's background";
        EXPECT_TRUE(has(inactive, red)) << "code 2 is inactive";
        EXPECT_FALSE(has(inactive, dark));
        EXPECT_TRUE(has(active, dark)) << "code 3 is active";
        EXPECT_FALSE(has(active, red));

        // Neither situation: a message, and the list stays as it was.
        dlg.chkInativos->click();
        const QStringList before = lines();
        messages.clear();
        QTest::mouseClick(dlg.chkAtivos, Qt::LeftButton, {}, QPoint(8, dlg.chkAtivos->height() / 2));
        ASSERT_EQ(messages.requests().size(), 1u);
        EXPECT_EQ(messages.requests()[0].kind, widgets::MessageKind::Information);
        EXPECT_EQ(messages.lastText(), "Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
        EXPECT_EQ(lines(), before);
        EXPECT_EQ(codes(), (std::vector<int>{1, 3, 5, 7, 8, 9, 10, 12}));
        // The list is again the active rows 1, 3, 5 and so on, so row 1 is code 3, not code 2.
        tick(1);
        dlg.B_OK->click();
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (Texts{"3"}));
    EXPECT_TRUE(errors.texts.empty());
}

TEST_P(Report, WhichColumnMarksTheSituation)
{
    const std::string base = "SELECT CODIGO \"Código\", DESCRICAO \"Descrição\"";
    const std::string from = " FROM KORVA_VEN.PESQUISA_TESTE ORDER BY CODIGO";
    // The word INATIVO in the condition contains ATIVO but names no column. The condition itself
    // drops only the row with a NULL description, so the other eleven codes stay available.
    const std::string fromInativo = " FROM KORVA_VEN.PESQUISA_TESTE WHERE DESCRICAO <> 'INATIVO' ORDER BY CODIGO";
    const std::string situacao = ", CASE WHEN CODIGO IN (2, 4, 6) THEN 0 ELSE 1 END ";
    const struct {
        std::string sql;
        std::string name;
        bool hideBoxes;
        bool filter;
        std::vector<int> codes;  // empty: the call fails
    } cases[] = {
        // Any word holding ATIVO turns the filter on for a column ATIVO...
        {base + situacao + "ATIVO" + fromInativo, "", false, true, {1, 3, 5, 7, 8, 9, 10, 12}},
        // ... and without such a column there is nothing to filter by.
        {base + fromInativo, "", false, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}},
        // A column named by the caller, in any letter case.
        {base + situacao + "\"Situacao\"" + from, "SITUACAO", true, true, {1, 3, 5, 7, 8, 9, 10, 12}},
        {base + situacao + "SITUACAO" + from, "Nao_Existe", false, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql + " / " + c.name);
        // The cases share one dialog and one error list, so the errors are emptied and the
        // parameters filled in again for each.
        errors.texts.clear();
        dlg.parametrosPesquisa.Sql = c.sql;
        dlg.parametrosPesquisa.nomeCampoAtivo = c.name;
        dlg.parametrosPesquisa.EscondeCheckAtivoInativo = c.hideBoxes;
        if (c.codes.empty()) {
            EXPECT_FALSE(dlg.Open());
            ASSERT_EQ(errors.texts.size(), 1u);
            EXPECT_NE(errors.texts[0].find("Nao_Existe"), std::string::npos) << errors.texts[0];
            continue;
        }
        open([&] {
            EXPECT_EQ(dlg.pnlAtivo->isVisible(), c.filter);
            // Hiding the boxes does not turn the filter off: in the third case the panel shows
            // without them, and the list still holds active rows only.
            EXPECT_EQ(dlg.chkAtivos->isVisible(), c.filter && !c.hideBoxes);
            // These statements have no SEL, so the codes are in column 0.
            EXPECT_EQ(listed(dlg.Query(), 0), c.codes);
            dlg.B_Cancela->click();
        });
        EXPECT_TRUE(errors.texts.empty());
    }
}

TEST_P(Report, AtMostTenColumns)
{
    // Numbers the columns C1 upwards. With SEL first the loop starts at C1; without it C1 is
    // already in the text and the loop starts at C2. So (true, 10) gives SEL plus C1 to C10, and
    // (false, 10) gives C1 to C10.
    auto statement = [](bool sel, int columns) {
        std::string s = sel ? "SELECT 0 SEL" : "SELECT 1 C1";
        for (int i = sel ? 1 : 2; i <= columns; ++i) s += ", CODIGO C" + std::to_string(i);
        return s + " FROM KORVA_VEN.PESQUISA_TESTE";
    };
    const struct {
        bool multi;
        int columns;  // besides SEL
        bool opens;
    } cases[] = {{false, 10, true}, {false, 11, false}, {true, 10, true}, {true, 11, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + (c.multi ? " and SEL" : ""));
        errors.texts.clear();
        dlg.parametrosPesquisa.Sql = statement(c.multi, c.columns);
        dlg.parametrosPesquisa.utilizaMultiplasSelecao = c.multi;
        dlg.parametrosPesquisa.DefaultField = 1;
        // An eleventh data column is refused before the dialog shows, so there is no modal loop to
        // run steps in. SEL does not count towards the limit.
        if (!c.opens) {
            EXPECT_FALSE(dlg.Open());
            EXPECT_EQ(errors.texts.size(), 1u) << "the refusal is reported";
            EXPECT_EQ(dlg.Query(), nullptr);
            continue;
        }
        open([&] {
            // The grid has room for nine data columns, Column2 to Column10, so C1 to C9 are shown.
            // C10 gets no grid column but still appears in the list of search columns.
            int shown = 0;
            for (widgets::GridColumn *col : dlg.cxGrid1DBTableView1->columns())
                if (col->isVisible() && col != dlg.grdColunSelecionado) ++shown;
            EXPECT_EQ(shown, 9);
            EXPECT_EQ(dlg.cxGrid1DBTableView1Column10->fieldName().toUpper(), "C9");
            EXPECT_EQ(dlg.ComboBox1->count(), 10) << "the tenth column is still searched in";
            EXPECT_EQ(dlg.grdColunSelecionado->isVisible(), c.multi);
            dlg.B_Cancela->click();
        });
        EXPECT_TRUE(errors.texts.empty());
    }
}

TEST_P(Report, EveryCallStartsFromTheDefaults)
{
    // Changes each parameter that isDefault() checks except Style, so a field forgotten by the
    // reset shows up. When a parameter is added to the dialog, extend both lambdas.
    auto fill = [&](const std::string &sql) {
        multi(sql, 2);
        dlg.parametrosPesquisa.DefaultField = 1;
        dlg.parametrosPesquisa.DefaultOperator = 4;
        dlg.parametrosPesquisa.nomeCampoAtivo = "ATIVO";
        dlg.parametrosPesquisa.EscondeCheckAtivoInativo = true;
    };
    auto isDefault = [&] {
        const TParametrosPesquisa &p = dlg.parametrosPesquisa;
        return p.Sql.empty() && p.ResultField == 1 && p.DefaultField == 2 && p.DefaultOperator == 3 &&
               p.nomeCampoAtivo.empty() && p.Style == pgWordSearch && !p.utilizaMultiplasSelecao &&
               !p.EscondeCheckAtivoInativo;
    };
    EXPECT_TRUE(isDefault()) << "from the start";

    fill(kSituacao);
    // Field 1 is Código and operator 4 is "=", where the defaults would give Descrição and
    // Contendo. This proves the filled values were in force before they were reset.
    EXPECT_FALSE(open([&] {
        EXPECT_EQ(dlg.ComboBox1->currentText(), "Código");
        EXPECT_EQ(dlg.ComboBox2->currentText(), "=");
        dlg.B_Cancela->click();
    }));
    EXPECT_TRUE(isDefault()) << "after a cancel";

    fill(kSituacao);
    EXPECT_FALSE(open([&] { dlg.close(); }));
    EXPECT_TRUE(isDefault()) << "after the close box";

    fill(kSituacao);
    // No row is ticked, yet OK still has to give a result.
    EXPECT_TRUE(open([&] { dlg.B_OK->click(); }));
    EXPECT_TRUE(isDefault()) << "after a result";

    // The statement names a column the table does not have, so opening fails before the dialog
    // shows. The query has to be dropped and the cursor restored even so; an override cursor left
    // behind would stay on the whole application.
    fill("SELECT NAO_EXISTE FROM KORVA_VEN.PESQUISA_TESTE");
    EXPECT_FALSE(dlg.Open());
    EXPECT_TRUE(isDefault()) << "after a failure";
    EXPECT_EQ(errors.texts.size(), 1u) << "the failure is reported, not swallowed";
    EXPECT_EQ(dlg.Query(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(dlg.isVisible());

    // A selection needs its column.
    errors.texts.clear();
    // Multiple selection is asked for with a statement that has no SEL column, and the error has
    // to name it.
    multi(test::kLookupSql);
    EXPECT_FALSE(dlg.Open());
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_NE(errors.texts[0].find("SEL"), std::string::npos);
}

// Each test of the fixture runs once for each name that backends() returns. The fixture's SetUp
// builds its database from that name, so the runs share no rows.
INSTANTIATE_TEST_SUITE_P(Backends, Report, ::testing::ValuesIn(test::backends()), test::BackendName());

// ---------------------------------------------------------------- TF_PesquisaGlobal2

class Lookup2 : public test::LookupDbTest {
protected:
    // The result, field and operator numbers start at 1. Here operator 1 is Contendo, while in the
    // dialog above that one is number 3. A cancelled call returns a null value.
    Value open(const std::function<void()> &steps, const std::string &sql, int result = 1, int field = 2, int op = 1,
               pgStyle style = pgWordSearch)
    {
        return test::whileModal(dlg, steps, [&] { return dlg.Open(sql, result, field, op, style); });
    }
    QStringList lines() const { return linesOf(dlg.Query()); }
    std::vector<int> codes() const { return listed(dlg.Query(), 0); }

    ErrorsCaught errors;
    TF_PesquisaGlobal2 dlg;
};

TEST_P(Lookup2, ReturnsTheValueAndSearchesLiterally)
{
    const std::string sql = "SELECT CODIGO \"Código\", DESCRICAO \"Descrição\", CODIGO \"ROWID\" "
                            "FROM KORVA_VEN.PESQUISA_TESTE ORDER BY CODIGO";
    const Value v = open([&] {
        // On showing, the WHERE and ORDER BY sections hold only their comments, so this dialog
        // starts with the caller's full list instead of a first search.
        EXPECT_EQ(lines(), (QStringList{"SELECT * FROM (", QString::fromStdString(sql), ") PESQUISA",
                                        "/* Clausula WHERE */", "/* Clausula ORDER BY */"}));
        EXPECT_EQ(comboItems(dlg.ComboBox2), (QStringList{"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">",
                                                          ">=", "<>"}));
        EXPECT_EQ(dlg.ComboBox2->currentText(), "Contendo");
        EXPECT_EQ(comboItems(dlg.ComboBox1), (QStringList{"Código", "Descrição", "ROWID"})) << "ROWID is kept";
        EXPECT_TRUE(dlg.DBGrid1->columns()[2]->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), dlg.Word_Search);
        EXPECT_TRUE(dlg.B_Pesquisa->isEnabled());

        // Wildcards and quotes count as plain characters. "50%" finds code 5 but not "500g", "o_b"
        // finds code 7 but not "Fígado bovino", and the DELETE text simply matches no description.
        const struct {
            LetterCase lc;
            std::string text;
            std::vector<int> codes;
        } searches[] = {
            {LetterCase::Maiusculas, "50%", {5}},
            {LetterCase::Maiusculas, "o_b", {7}},
            {LetterCase::Identico, "d'água", {9}},
            {LetterCase::Identico, "'; DELETE FROM KORVA_VEN.PESQUISA_TESTE; --", {}},
            {LetterCase::Maiusculas, "pernil", {1, 2, 12}},
        };
        for (const auto &s : searches) {
            SCOPED_TRACE(s.text);
            (s.lc == LetterCase::Identico ? dlg.RadioIdentico : dlg.RadioMaiuscula)->setChecked(true);
            dlg.Word_Search->setText(QString::fromStdString(s.text));
            test::press(Qt::Key_F3);
            EXPECT_EQ(codes(), s.codes);
            EXPECT_TRUE(dlg.isVisible()) << "a search never accepts by itself";
        }
        // Ordering by a title keeps the search in force and overrides the caller's order by code.
        // Capitals sort before small letters, so "PERNIL DIANTEIRO" precedes "Pernil Suíno" and
        // "pernil defumado" comes last.
        clickTitle(dlg.DBGrid1, 1);
        EXPECT_EQ(lines().mid(3), (QStringList{"/* Clausula WHERE */",
                                               "WHERE UPPER(\"Descrição\") LIKE '%PERNIL%' ESCAPE '\\' ",
                                               "/* Clausula ORDER BY */", "ORDER BY \"Descrição\""}));
        EXPECT_EQ(codes(), (std::vector<int>{2, 1, 12}));
        dlg.Word_Search->setFocus();
        test::press(Qt::Key_Return);  // in the search text: searches and moves to the grid
        EXPECT_EQ(QApplication::focusWidget(), dlg.DBGrid1);
        // Row 1 of the new order is code 1, and result column 2 makes its description the value.
        dlg.Query()->moveTo(1);
        test::press(Qt::Key_Return);  // in the grid: accepts
    }, sql, 2, 2, 1);
    EXPECT_EQ(v, Value("Pernil Suíno"));

    // Counts through a separate query: all twelve rows must remain, including the one without a
    // description, so the searched DELETE text was never run as a statement.
    data::Query count(*db);
    count.sql().add("SELECT COUNT(*) FROM KORVA_VEN.PESQUISA_TESTE");
    count.open();
    EXPECT_EQ(count.field(0).asInteger(), 12);
    EXPECT_TRUE(errors.texts.empty());
}

TEST_P(Lookup2, PlainListAndCancel)
{
    const Value v = open([&] {
        EXPECT_FALSE(dlg.Panel1->isVisible());
        EXPECT_FALSE(dlg.Pesquisar1->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), dlg.DBGrid1);
        test::press(Qt::Key_F3);
        // Five lines is the statement as it was opened: three for the wrapped statement and two
        // section comments. A search would have added a condition line.
        EXPECT_EQ(lines().size(), 5) << "no search in the plain list";
        dlg.Query()->moveTo(3);
        test::press(Qt::Key_Return);
    }, test::kLookupSql + " ORDER BY CODIGO", 1, 2, 1, pgSingle);
    EXPECT_EQ(v, Value(4.0));

    EXPECT_TRUE(open([&] { test::press(Qt::Key_Escape); }, test::kLookupSql).isNull());
    EXPECT_EQ(dlg.Query(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, Lookup2, ::testing::ValuesIn(test::backends()), test::BackendName());

// ---------------------------------------------------------------- TF_PesquisaGlobal

class Lookup1 : public test::LookupDbTest {
protected:
    Value open(const std::function<void()> &steps)
    {
        return test::whileModal(dlg, steps, [&] { return dlg.Open(); });
    }
    // The caller writes the statement into the dialog's own query, which lasts one call only, so
    // this is needed before each opening. Parameters can be set only afterwards, since they come
    // from the statement's text.
    void prepare(const std::string &sql, int resultField, bool wordSearch)
    {
        dlg.Query().sql().clear();
        dlg.Query().sql().setText(sql);
        dlg.ResultField = resultField;
        dlg.WordSearch = wordSearch;
    }
    // The grid lets go of its data set when the call ends, so this and statement() may be used
    // only while the dialog is open.
    std::vector<int> codes() const { return listed(dlg.DBGrid1->dataSet(), 0); }
    std::string statement() const { return dlg.DBGrid1->dataSet()->sql().text(); }

    ErrorsCaught errors;
    test::ScriptedResponder messages;
    TF_PesquisaGlobal dlg;
};

const std::string kWordSearchSql = "SELECT CODIGO \"Código\", DESCRICAO \"Descrição\", PRECO \"Preço\"\n"
                                   "FROM KORVA_VEN.PESQUISA_TESTE\n"
                                   "WHERE UPPER(DESCRICAO) LIKE :WordSearch\n"
                                   "ORDER BY CODIGO\n";

TEST_P(Lookup1, SearchesThroughTheParameterAndKeepsTheRow)
{
    // Text left from an earlier use must not reach the next call: the field is expected to be
    // empty on showing.
    dlg.Word_Search->setText("resto da última vez");
    prepare(kWordSearchSql, 2, true);
    const Value v = open([&] {
        EXPECT_TRUE(dlg.Word_Search->text().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), dlg.Word_Search);
        EXPECT_TRUE(dlg.Pesquisar1->isEnabled());
        EXPECT_EQ(codes(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12})) << "every row with a description";
        // The mode decides where the percent signs go: both sides for containing, the end for
        // starting with, the front for ending with. The text is trimmed and raised to capitals
        // first, so " pernil " becomes "%PERNIL%".
        const struct {
            QRadioButton *mode;
            QString text;
            std::string pattern;
            std::vector<int> codes;
        } searches[] = {
            {dlg.RadioButton1, " pernil ", "%PERNIL%", {1, 2, 12}},
            {dlg.RadioButton2, "cox", "COX%", {3, 4}},
            {dlg.RadioButton3, "bovino", "%BOVINO", {7, 8}},
            {dlg.RadioButton1, "d'água", "%D'ÁGUA%", {9}},  // every letter is raised, as the column's
            {dlg.RadioButton1, "D'ÁGUA", "%D'ÁGUA%", {9}},
            {dlg.RadioButton2, "li%g", "LI%G%", {5, 6}},   // this form's users type wildcards
        };
        for (const auto &s : searches) {
            SCOPED_TRACE(s.pattern);
            s.mode->setChecked(true);
            dlg.Word_Search->setText(s.text);
            // Return searches from the text field but accepts from the grid, so the focus is put
            // back before each search.
            dlg.Word_Search->setFocus();
            test::press(Qt::Key_Return);
            EXPECT_EQ(dlg.DBGrid1->dataSet()->param("WordSearch").value(), Value(s.pattern));
            EXPECT_EQ(codes(), s.codes);
        }
        // The last search left codes 5 and 6, so row 1 is code 6. Result column 2 gives its
        // description, and Results keeps all three values of the row.
        dlg.DBGrid1->dataSet()->moveTo(1);
        dlg.DBGrid1->setFocus();
        test::press(Qt::Key_Return);
    });
    EXPECT_EQ(v, Value("Linguiça 500g"));
    ASSERT_EQ(dlg.Results.size(), 3u);
    EXPECT_EQ(dlg.GetResults(1), Value(6.0));
    EXPECT_EQ(dlg.GetResults(3), Value(12.0));
    // Positions start at 1, so 0 and 4 lie just outside a row of three values and give null
    // instead of an error.
    EXPECT_TRUE(dlg.GetResults(0).isNull());
    EXPECT_TRUE(dlg.GetResults(4).isNull());
    EXPECT_EQ(dlg.DBGrid1->dataSet(), nullptr) << "the statement lasts one call";

    // Without the search bar the caller sets the parameter; a cancel keeps nothing.
    prepare(kWordSearchSql, 1, false);
    // Has to follow prepare(), which replaces the statement that the parameter belongs to.
    dlg.Query().param("WordSearch").setText("%COXÃO%");
    const Value cancelled = open([&] {
        EXPECT_FALSE(dlg.Panel1->isVisible());
        EXPECT_FALSE(dlg.Pesquisar1->isEnabled());
        EXPECT_EQ(codes(), (std::vector<int>{3, 4}));
        test::press(Qt::Key_Escape);
    });
    EXPECT_TRUE(cancelled.isNull());
    // Also shows that the values kept from the accepted call before are gone after a cancel.
    EXPECT_TRUE(dlg.Results.empty());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_P(Lookup1, TitleClicksAlternateTheOrder)
{
    prepare(kWordSearchSql, 1, true);
    open([&] {
        dlg.Word_Search->setText("i");
        test::press(Qt::Key_Return);
        // Eight descriptions contain a plain I; the accented Í does not count. The order goes by
        // character: the space in code 8 comes before the underscore in code 7, "50%" before
        // "500", and capitals before small letters.
        const std::vector<int> up{10, 8, 7, 5, 6, 2, 1, 12};
        const std::vector<int> down(up.rbegin(), up.rend());
        const std::string where = "WHERE UPPER(DESCRICAO) LIKE :WordSearch";
        // A second click on the same title turns the order round and a third turns it back.
        // Another column starts ascending again: prices 2, 8, 8.5, 10.5, 12, 14, 19 and 22.
        const struct {
            int column;
            std::string ordering;
            std::vector<int> codes;
        } clicks[] = {
            {1, " order by \"Descrição\" ASC /* ORDER ASC */", up},
            {1, " order by \"Descrição\" DESC /* ORDER DESC */", down},
            {1, " order by \"Descrição\" ASC /* ORDER ASC */", up},
            {2, " order by \"Preço\" ASC /* ORDER ASC */", {10, 7, 8, 1, 6, 5, 12, 2}},
        };
        for (const auto &c : clicks) {
            SCOPED_TRACE(c.ordering);
            clickTitle(dlg.DBGrid1, c.column);
            const std::string text = statement();
            EXPECT_NE(text.find(" where UPPER(DESCRICAO) LIKE :WordSearch order by"), std::string::npos) << text;
            // The query's text ends with a line break, so the comparison takes one character more
            // than the expected ordering.
            EXPECT_EQ(text.substr(text.size() - c.ordering.size() - 1), c.ordering + "\n");
            EXPECT_EQ(codes(), c.codes) << "the search stays in force";
        }

        // A statement that cannot take the ordering is put back as it was.
        dlg.DBGrid1->dataSet()->sql().setText(kWordSearchSql.substr(0, kWordSearchSql.find("ORDER")) + "LIMIT 3");
        dlg.DBGrid1->dataSet()->open();
        const std::string before = statement();
        // An ordering added after LIMIT 3 is not valid SQL, so the click fails. The previous text
        // has to return and be opened again with the search value still set, which gives the first
        // three matches: 1, 2 and 5.
        clickTitle(dlg.DBGrid1, 1);
        EXPECT_EQ(messages.lastText(), "Erro no filtro!");
        EXPECT_EQ(messages.requests().back().kind, widgets::MessageKind::Error);
        EXPECT_EQ(statement(), before);
        EXPECT_EQ(codes(), (std::vector<int>{1, 2, 5})) << "reopened with the search in force";
        dlg.B_Cancela->click();
    });
    EXPECT_TRUE(errors.texts.empty()) << "the failed ordering ends silently after its message";
}

INSTANTIATE_TEST_SUITE_P(Backends, Lookup1, ::testing::ValuesIn(test::backends()), test::BackendName());

// The direction is read from the statement itself, so the same call alternates between ASC and
// DESC. An existing ORDER BY is replaced, not extended, and the condition is written again after "
// where", which explains the doubled spaces in some expected texts.
TEST(LookupOrdering, StatementText)
{
    // The column name is passed with its quotes already on, just as it has to appear in the
    // statement.
    const std::string q = "\"Descrição\"";
    const struct {
        std::string statement;
        std::string expected;
    } cases[] = {
        {"SELECT A FROM T\n", "SELECT A FROM T order by \"Descrição\" ASC /* ORDER ASC */"},
        {"SELECT A FROM T\nWHERE  A = :X \nORDER BY A, B\n",
         "SELECT A FROM T\n where A = :X order by \"Descrição\" ASC /* ORDER ASC */"},
        {"select a from t where a = 1 order by \"Descrição\" ASC /* ORDER ASC */\n",
         "select a from t  where a = 1 order by \"Descrição\" DESC /* ORDER DESC */"},
        // Already ordered by the column: the next click turns it round.
        {"SELECT A FROM T ORDER BY \"Descrição\"", "SELECT A FROM T  order by \"Descrição\" DESC /* ORDER DESC */"},
        // Subqueries, window orderings, literals, quoted names and comments are not the statement's own.
        {"SELECT ROW_NUMBER() OVER (ORDER BY A) N, 'where' W, \"ORDER BY\" FROM (SELECT A FROM T WHERE A > 0) X "
         "-- where\nWHERE NOWHERE = 1 /* order by */",
         "SELECT ROW_NUMBER() OVER (ORDER BY A) N, 'where' W, \"ORDER BY\" FROM (SELECT A FROM T WHERE A > 0) X "
         "-- where\n where NOWHERE = 1 /* order by */ order by \"Descrição\" ASC /* ORDER ASC */"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(orderedStatement(c.statement, q), c.expected);
    }
}

}  // namespace
