/*
 * Drives the unit-details window as a user would: start() opens a demo database and the
 * costing-parameters window, then inWindow() opens a period and runs the test's steps while the
 * window is shown, and the steps must close it. Stored values are read back through the observer
 * connection, which sees committed rows, so a value found there was committed. Two datasets are
 * saved at different times: a production line in Q_Producao is written when its row is left, while
 * the period, a row of the main window's table, waits for B_Grava.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "costing/costing_parameters.h"
#include "costing/period_details.h"
#include "data/connection.h"
#include "data/query.h"
#include "erpdb/erpdb.h"
#include "framework/lookup_dialog.h"
#include "period_details_fixture.h"
#include "support/demo_database.h"
#include "support/scripted_responder.h"
#include "support/test_databases.h"
#include "widgets/guard.h"

using namespace korva;
using costing::TF_ParametrosCusteio;
using costing::TF_ParametrosCusteioUnidadesDetalhe;
using data::DatasetState;
using data::Value;

namespace {

using test::kSaveQuestion;
using test::PeriodDetailsBackendTest;
using test::PeriodDetailsTest;

// One text covers all the refusals tested: a code of another unit, outside costing or already used
// in the period, as well as no number or nothing at all.
const QString kLineNotFound =
    QStringLiteral("Linha de Produção não encontrada ou já cadastrada para a unidade selecionada!");

// ---------------------------------------------------------------- one request from end to end

TEST_P(PeriodDetailsBackendTest, LineWrittenWhenLeftAndPeriodSavedByGrava)
{
    start();
    const double period = periodOf(2, "DATA_FINAL IS NULL");
    // Filled by the steps and read after them: inWindow returns once the window has closed, so the
    // variables the lambda captures by reference are still alive.
    std::string first, second;
    inWindow(period, [&] {
        TF_ParametrosCusteioUnidadesDetalhe &w = *window;
        EXPECT_EQ(w.windowTitle().toStdString(),
                  "Parametrização Unidades - Detalhes - " +
                      stored("SELECT DESCRICAO FROM KORVA_CST.UNIDADE WHERE ID_UNIDADE = 2").toText() + " - " +
                      stored("SELECT PERIODO FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = " + n(period)).toText());
        EXPECT_EQ(w.grdProducao->datasetModel()->headerData(w.grdProducaoMOD_INDUSTRIALIZADO->index(), Qt::Horizontal,
                                                            Qt::ToolTipRole),
                  QStringLiteral("Mão de obra direta da linha, por quilo produzido"));
        EXPECT_EQ(w.periodSource(), main->DS_MainTable) << "the editors show the main window's own row";
        EXPECT_EQ(w.edtEmpresa->text(), "2");
        EXPECT_EQ(w.txtEmpresa->text().toStdString(),
                  stored("SELECT DESCRICAO FROM KORVA_CST.UNIDADE WHERE ID_UNIDADE = 2").toText());

        // A figure of the period itself, on the "Abate" tab.
        w.pgLinhas->setCurrentWidget(w.tbAbate);
        // The decimal sign typed is a comma, so this is 0.3375. The value stays in the main
        // window's row until B_Grava saves it.
        typeInto(w.edtAbateMO, "0,3375");

        // The "M.O." of a production line: leaving its row writes it at once.
        showLines();
        // A failed ASSERT leaves the lambda, not the test; inWindow then finds the window still
        // open, reports that and hides it.
        ASSERT_GE(w.Q_Producao->recordCount(), 2);
        first = lineKey(0);
        second = lineKey(1);
        focusCell(0, w.grdProducaoMOD_INDUSTRIALIZADO);
        type("1,25");
        key(Qt::Key_Down);
        // Rows count from 0, so the cursor is now on the second line. Posting, applying and
        // committing have all ended by then, which is why the observer can read 1.25 below.
        EXPECT_EQ(w.Q_Producao->recNo(), 1);
        EXPECT_EQ(w.Q_Producao->state(), DatasetState::Browse);
        EXPECT_FALSE(w.Q_Producao->updatesPending());
        EXPECT_FALSE(db->inTransaction());
        EXPECT_EQ(storedNumber("SELECT MOD_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + first),
                  1.25);
        EXPECT_EQ(stored("SELECT MOD_MIUDOS FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = " + n(period)) ==
                      Value(0.3375),
                  false)
            << "the period waits for its save";

        // "&Grava" with a cell still being typed: the line goes first, then the period.
        focusCell(1, w.grdProducaoCIF_INDUSTRIALIZADO);
        type("0,5");
        // click() does not move the focus, so nothing closes the editor beforehand: B_Grava itself
        // has to take in the text being typed. Without an open editor here the test would not
        // cover that case.
        ASSERT_TRUE(w.grdProducao->isEditorOpen());
        w.B_Grava->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(" | ").toStdString();
    EXPECT_EQ(storedNumber("SELECT MOD_MIUDOS FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = " + n(period)), 0.3375);
    EXPECT_EQ(storedNumber("SELECT CIF_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + second),
              0.5);
    EXPECT_EQ(storedNumber("SELECT MOD_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + first),
              1.25);
    // The save must also end the edit of the main window's row, as that dataset is shared with
    // this window.
    EXPECT_EQ(periods().state(), DatasetState::Browse);
    EXPECT_FALSE(periods().updatesPending());
    EXPECT_FALSE(db->inTransaction());
}

TEST_P(PeriodDetailsBackendTest, ALineChangedByAnotherUserIsRefusedNotOverwritten)
{
    start();
    const double period = periodOf(2, "DATA_FINAL IS NULL");
    std::string first;
    inWindow(period, [&] {
        TF_ParametrosCusteioUnidadesDetalhe &w = *window;
        showLines();
        first = lineKey(0);
        // Another user changes the line's M.O. after this window read it.
        observer->execute("UPDATE KORVA_CST.BASE_CUSTO_LINHA SET MOD_LINHA = 4.75 WHERE ID_BASE_CUSTO_LINHA = " + first);
        // The two users change different columns, CIF_LINHA here and MOD_LINHA there, and the
        // write is refused all the same.
        focusCell(0, w.grdProducaoCIF_INDUSTRIALIZADO);
        type("0,8");
        key(Qt::Key_Down);
        EXPECT_TRUE(w.Q_Producao->updatesPending()) << "the refused change is kept, not dropped";
        // A refusal ends its transaction, although the change itself stays in the cache.
        EXPECT_FALSE(db->inTransaction());
        // Leaving drops it only when the user says so.
        responder.answer(widgets::kResultNo);
        w.B_Sair->click();
        EXPECT_FALSE(w.isVisible());
    });
    // The refusal gives at least one message before the close question, which has to be the last
    // text.
    ASSERT_GE(responder.texts().size(), 2);
    EXPECT_EQ(responder.texts().back(), kSaveQuestion);
    EXPECT_EQ(storedNumber("SELECT MOD_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + first), 4.75);
    EXPECT_NE(storedNumber("SELECT CIF_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + first), 0.8);
}

// Runs the whole scene twice in one test, once for each answer, on a new demo database each time.
TEST_F(PeriodDetailsTest, ClosingAsksAboutTheLineBeingTypedWithThePeriod)
{
    // A line left for another is written at once, whatever happens to the
    // period; a line still being typed when the window closes belongs to the
    // close question: "No" drops it with the period's change, "Yes" saves both.
    for (const int answer : {widgets::kResultNo, widgets::kResultYes}) {
        SCOPED_TRACE(answer == widgets::kResultNo ? "No" : "Yes");
        start();
        const double period = periodOf(2, "DATA_FINAL IS NULL");
        const std::string where = " WHERE ID_BASE_CUSTO = " + n(period);
        const Value periodBefore = stored("SELECT MOD_MIUDOS FROM KORVA_CST.BASE_CUSTO" + where);
        std::string first, second;
        Value secondBefore;
        // TearDown does not reset the responder, so texts of the first pass would otherwise be
        // counted in the second. The answer is queued before the window opens, because the
        // question comes up while B_Sair is being clicked.
        responder.clear();
        responder.answer(answer);
        inWindow(period, [&] {
            TF_ParametrosCusteioUnidadesDetalhe &w = *window;
            w.pgLinhas->setCurrentWidget(w.tbAbate);
            typeInto(w.edtAbateMO, "9,99");
            showLines();
            first = lineKey(0);
            second = lineKey(1);
            secondBefore = stored("SELECT DIAS_PRODUCAO_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE "
                                  "ID_BASE_CUSTO_LINHA = " + second);
            focusCell(0, w.grdProducaoMOD_INDUSTRIALIZADO);
            type("2,5");
            // Leaving row 0 writes its 2.5 at once. Row 1 is then left with 17 in the editor when
            // B_Sair is clicked.
            key(Qt::Key_Down);
            focusCell(1, w.grdProducaoDIAS_PRODUCAO_LINHA);
            type("17");
            w.B_Sair->click();
            EXPECT_FALSE(w.isVisible());
        });
        EXPECT_EQ(responder.texts(), QStringList{kSaveQuestion});
        EXPECT_EQ(storedNumber("SELECT MOD_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + first),
                  2.5);
        const Value secondAfter =
            stored("SELECT DIAS_PRODUCAO_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + second);
        if (answer == widgets::kResultNo) {
            EXPECT_EQ(stored("SELECT MOD_MIUDOS FROM KORVA_CST.BASE_CUSTO" + where), periodBefore);
            // The main window shows this same row, so the dropped change has to be gone from its
            // dataset as well as from the database.
            EXPECT_EQ(periods().fieldByName("MOD_MIUDOS").value(), periodBefore);
            EXPECT_EQ(secondAfter, secondBefore);
        } else {
            EXPECT_EQ(storedNumber("SELECT MOD_MIUDOS FROM KORVA_CST.BASE_CUSTO" + where), 9.99);
            EXPECT_EQ(secondAfter.toFloat(), 17);
        }
        EXPECT_FALSE(window->Q_Producao->updatesPending());
        // Called by hand so that the windows and connections of this pass are gone before start()
        // builds the next ones; gtest calls it once more after the body.
        TearDown();
    }
}

TEST_F(PeriodDetailsTest, EscInACellAbandonsTheTypingAndOnlyTheNextEscClosesTheWindow)
{
    start();
    const double period = periodOf(2, "DATA_FINAL IS NULL");
    std::string first;
    Value before;
    inWindow(period, [&] {
        TF_ParametrosCusteioUnidadesDetalhe &w = *window;
        showLines();
        first = lineKey(0);
        before = line(0, "MOD_LINHA");
        focusCell(0, w.grdProducaoMOD_INDUSTRIALIZADO);
        type("9,99");
        // The first Esc is taken by the cell editor and drops the typed 9,99, while the dataset
        // row keeps its value. With nothing changed, the second Esc closes the window and no
        // question comes up.
        key(Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible()) << "the first Esc closed the window";
        EXPECT_EQ(line(0, "MOD_LINHA"), before);
        key(Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join('|').toStdString();
    EXPECT_EQ(stored("SELECT MOD_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + first), before);
}

// ---------------------------------------------------------------- choosing a line

TEST_P(PeriodDetailsBackendTest, TypedLineMustBeAFreeCostingLineOfTheUnit)
{
    start();
    const double period = periodOf(2, "DATA_FINAL IS NULL");
    const double free = lineNamed(2, "FATIADOS");
    // Frees a line by deleting its row before the window reads the period, so that the last code
    // in the table below can be accepted.
    db->execute("DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = " + n(period) +
                " AND ID_LINHA = " + n(free));
    std::string rowKey;
    inWindow(period, [&] {
        TF_ParametrosCusteioUnidadesDetalhe &w = *window;
        showLines();
        rowKey = lineKey(0);
        const QString own = QString::fromStdString(n(line(0, "ID_LINHA").toFloat()));
        const QString other = QString::fromStdString(n(line(1, "ID_LINHA").toFloat()));
        // The order matters: all cases are typed into row 0, a refused one must leave it as it
        // was, and the last puts in the free line that the checks after the loop expect.
        const struct {
            const char *what;
            QString typed;
            bool accepted;
        } cases[] = {
            {"the row's own line", own, true},
            {"a line another row of the period uses", other, false},
            {"a costing line of another unit", QString::fromStdString(n(lineNamed(1, "ABATE DE SUINOS"))), false},
            {"a line of the unit outside costing", QString::fromStdString(n(lineNamed(2, "EMBALAGEM SECUNDARIA"))), false},
            {"no number", "abc", false},
            {"nothing", "", false},
            {"a free costing line of the unit", QString::fromStdString(n(free)), true},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            responder.clear();
            const Value before = line(0, "ID_LINHA");
            EXPECT_EQ(typeCode(0, c.typed), c.accepted);
            if (c.accepted) {
                EXPECT_TRUE(responder.texts().isEmpty());
                EXPECT_EQ(line(0, "ID_LINHA").toFloat(), c.typed.toDouble());
            } else {
                EXPECT_EQ(responder.texts(), QStringList{kLineNotFound});
                EXPECT_EQ(line(0, "ID_LINHA"), before);
            }
        }
        EXPECT_EQ(line(0, "DESCRICAO").toText(), "FATIADOS");
        // Moves off the row to write it, so the stored line can be checked after closing.
        key(Qt::Key_Down);
        w.B_Sair->click();
    });
    EXPECT_EQ(storedNumber("SELECT ID_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + rowKey), free);
}

TEST_P(PeriodDetailsBackendTest, NewLinePickedFromTheUnitsFreeCostingLines)
{
    start();
    const double period = periodOf(2, "DATA_FINAL IS NULL");
    const double sliced = lineNamed(2, "FATIADOS");
    const double sausages = lineNamed(2, "SALSICHAS");
    // With these two rows gone, exactly two costing lines of the unit are free, and the search has
    // to offer those two and no more.
    db->execute("DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = " + n(period) + " AND ID_LINHA IN (" +
                n(sliced) + ", " + n(sausages) + ")");
    // The highest key in use before the insert; a key taken from the sequence has to lie above it.
    const double lastKey = storedNumber("SELECT MAX(ID_BASE_CUSTO_LINHA) FROM KORVA_CST.BASE_CUSTO_LINHA");
    std::set<double> offered;
    double newKey = 0;
    inWindow(period, [&] {
        TF_ParametrosCusteioUnidadesDetalhe &w = *window;
        showLines();
        const int rows = w.Q_Producao->recordCount();
        w.B_AddProducao->click();
        ASSERT_EQ(w.Q_Producao->state(), DatasetState::Insert);
        EXPECT_EQ(w.Q_Producao->recordCount(), rows + 1);
        // The key and the period are filled in as soon as the row is inserted, before it is
        // posted.
        newKey = w.Q_Producao->fieldByName("ID_BASE_CUSTO_LINHA").asFloat();
        EXPECT_GT(newKey, lastKey) << "keys come from the sequence";
        EXPECT_EQ(w.Q_Producao->fieldByName("ID_BASE_CUSTO").asFloat(), period);
        // Despite its name, this column edits the line's code: what is typed in it ends up in
        // ID_LINHA.
        EXPECT_EQ(w.grdProducao->focusedColumn(), w.grdProducaoID_BASE_CUSTO);

        auto *lookup = framework::F_PesquisaGlobal5.data();
        // Queued before F3 is pressed, since that key press returns only after the search has
        // closed. The timer fires while the search is waiting for input.
        QTimer::singleShot(0, lookup, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(lookup));
            data::Query *q = lookup->Query();
            for (q->first(); !q->eof(); q->next()) offered.insert(q->field(0).asFloat());
            EXPECT_TRUE(q->locate("Código", {Value(sausages)}));
            lookup->B_OKClick();
        });
        key(Qt::Key_F3);
        EXPECT_EQ(w.Q_Producao->fieldByName("ID_LINHA").asFloat(), sausages);
        EXPECT_EQ(w.Q_Producao->fieldByName("DESCRICAO").asText(), "SALSICHAS");
        // The window manager hands the focus back once the search has closed.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.grdProducao->setFocus();
        // recNo still points to the new row, which has not been posted; B_Grava below writes it
        // together with the cell being typed.
        focusCell(w.Q_Producao->recNo(), w.grdProducaoMOD_INDUSTRIALIZADO);
        type("0,75");
        w.B_Grava->click();
    });
    EXPECT_EQ(offered, (std::set<double>{sliced, sausages}));
    EXPECT_EQ(stored("SELECT ID_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + n(newKey) +
                     " AND ID_BASE_CUSTO = " + n(period))
                  .toFloat(),
              sausages);
    EXPECT_EQ(storedNumber("SELECT MOD_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + n(newKey)),
              0.75);
}

TEST_F(PeriodDetailsTest, DeletingALineAsksAndWritesAtOnce)
{
    start();
    const double period = periodOf(2, "DATA_FINAL IS NULL");
    const auto before = storedLines(period);
    // Answers are used in the order they were queued: No for the first click on B_ExcluiProducao,
    // Yes for the second.
    responder.answer(widgets::kResultNo);
    responder.answer(widgets::kResultYes);
    std::string gone;
    inWindow(period, [&] {
        TF_ParametrosCusteioUnidadesDetalhe &w = *window;
        showLines();
        w.Q_Producao->moveTo(2);
        gone = lineKey(2);
        w.B_ExcluiProducao->click();
        EXPECT_EQ(storedLines(period), before) << "answered No";
        w.B_ExcluiProducao->click();
        EXPECT_EQ(w.Q_Producao->recordCount(), static_cast<int>(before.size()) - 1);
        // Read by the second session while the window is still open, so the deletion did not wait
        // for B_Grava.
        EXPECT_EQ(storedLines(period).size(), before.size() - 1);
        EXPECT_FALSE(db->inTransaction());
        w.B_Sair->click();
    });
    EXPECT_EQ(responder.texts(), (QStringList{"Deseja excluir o registro?", "Deseja excluir o registro?"}));
    EXPECT_TRUE(stored("SELECT ID_BASE_CUSTO_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + gone)
                    .isNull());
}

// A refused write stays pending; when it goes again with a newer change, the
// two are written together or not at all, so the cache never claims a change
// that is already in the database.
TEST_F(PeriodDetailsTest, RefusedWritesStayPendingAndGoTogether)
{
    start();
    const double period = periodOf(2, "DATA_FINAL IS NULL");
    const double free = lineNamed(2, "FATIADOS");
    db->execute("DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = " + n(period) +
                " AND ID_LINHA = " + n(free));
    inWindow(period, [&] {
        TF_ParametrosCusteioUnidadesDetalhe &w = *window;
        data::Query &q = *w.Q_Producao;
        const std::string a = lineKey(0), b = lineKey(1);
        const double lineOfB = line(1, "ID_LINHA").toFloat();
        // Another session takes the free line first: B's change of line is refused.
        observer->execute("INSERT INTO KORVA_CST.BASE_CUSTO_LINHA (ID_BASE_CUSTO_LINHA, ID_BASE_CUSTO, ID_LINHA) VALUES "
                          "(999999, " + n(period) + ", " + n(free) + ")");
        // Works on the dataset directly, without the grid, so that the exception from post() can
        // be caught here.
        q.moveTo(1);
        q.edit();
        q.fieldByName("ID_LINHA").setFloat(free);
        EXPECT_ANY_THROW(q.post());
        EXPECT_TRUE(q.updatesPending());
        // The other session gives the line back and removes row A meanwhile.
        observer->execute("DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA IN (999999, " + a + ")");
        // By now B's change alone would go through, as its line is free again. Only A's failure
        // can hold it back, which is what shows that the two are written together.
        q.moveTo(0);
        q.edit();
        q.fieldByName("MOD_LINHA").setFloat(3);
        EXPECT_ANY_THROW(q.post()) << "row A no longer exists";
        EXPECT_TRUE(q.updatesPending());
        EXPECT_EQ(storedNumber("SELECT ID_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + b),
                  lineOfB)
            << "B went with A, and A was refused";
        EXPECT_FALSE(db->inTransaction());
        // Hides the window instead of clicking B_Sair, which would ask about the changes still
        // pending.
        w.hide();
    });
}

TEST_F(PeriodDetailsTest, SavingTriesARefusedLineAgainAndStaysOpenWhileItIsRefused)
{
    start();
    const double period = periodOf(2, "DATA_FINAL IS NULL");
    const double free = lineNamed(2, "FATIADOS");
    db->execute("DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = " + n(period) +
                " AND ID_LINHA = " + n(free));
    std::string b;
    inWindow(period, [&] {
        TF_ParametrosCusteioUnidadesDetalhe &w = *window;
        data::Query &q = *w.Q_Producao;
        b = lineKey(1);
        // Another session takes the free line first: B's change of line is refused.
        observer->execute("INSERT INTO KORVA_CST.BASE_CUSTO_LINHA (ID_BASE_CUSTO_LINHA, ID_BASE_CUSTO, ID_LINHA) VALUES "
                          "(999999, " + n(period) + ", " + n(free) + ")");
        q.moveTo(1);
        q.edit();
        q.fieldByName("ID_LINHA").setFloat(free);
        EXPECT_ANY_THROW(q.post());
        ASSERT_TRUE(q.updatesPending());

        // "&Grava" tries it again, says why it fails and keeps the window open.
        responder.clear();
        // The texts were cleared just before, so the one message counted below comes from this
        // click.
        w.B_Grava->click();
        EXPECT_TRUE(w.isVisible()) << "closed with a line not written";
        EXPECT_EQ(responder.texts().size(), 1) << responder.texts().join('|').toStdString();
        EXPECT_TRUE(q.updatesPending());
        EXPECT_FALSE(db->inTransaction());

        // Once the other session gives the line back, the next save writes it and closes.
        observer->execute("DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = 999999");
        // Nothing is typed again: the change kept since the failed post() is what this click
        // writes.
        w.B_Grava->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_EQ(storedNumber("SELECT ID_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + b), free);
}

// ---------------------------------------------------------------- what the period decides

TEST_F(PeriodDetailsTest, TabsFollowTheUnitsFlags)
{
    start();
    // One window serves all four periods, so a tab hidden for one unit has to come back for
    // another: unit 3 shows neither Abate nor Revenda, unit 10 needs the first again and unit 6
    // the second.
    const struct {
        int unit;
        bool slaughter, resale;
    } cases[] = {
        {2, true, true},    // pigs, industrialised goods and resale
        {3, false, false},  // industrialised goods only
        {10, true, false},  // cattle
        {6, false, true},   // a distribution centre: resale only
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit);
        inWindow(periodOf(c.unit, "DATA_FINAL IS NULL"), [&] {
            TF_ParametrosCusteioUnidadesDetalhe &w = *window;
            EXPECT_EQ(w.pgLinhas->isTabVisible(w.pgLinhas->indexOf(w.tbAbate)), c.slaughter);
            EXPECT_TRUE(w.pgLinhas->isTabVisible(w.pgLinhas->indexOf(w.tbProducao)));
            EXPECT_EQ(w.pgLinhas->isTabVisible(w.pgLinhas->indexOf(w.tbRevenda)), c.resale);
            // The window opens on Abate where there is one and otherwise on Producao, even for
            // unit 6, which only resells.
            EXPECT_EQ(w.pgLinhas->currentWidget(), c.slaughter ? w.tbAbate : w.tbProducao);
            w.B_Sair->click();
        });
    }
}

TEST_F(PeriodDetailsTest, CalculatedPeriodLockAndPerKilogramFormats)
{
    start();
    const double calculated = periodOf(2, "DATA_APURACAO IS NOT NULL");
    const double open = periodOf(2, "DATA_FINAL IS NULL");
    const double fixedCosts = periodOf(3, "DATA_FINAL IS NULL");
    const double noMode = periodOf(2, "DATA_APURACAO IS NULL AND DATA_FINAL IS NOT NULL");
    // An indirect-cost mode left empty is expected to count as costs per kilogram, as the last
    // case of the table states.
    db->execute("UPDATE KORVA_CST.BASE_CUSTO SET MODO_CUSTO_INDIRETO = NULL WHERE ID_BASE_CUSTO = " + n(noMode));
    // The same figures go into all four periods, so a text that differs between cases differs
    // because of the period's mode.
    for (double p : {calculated, open, fixedCosts, noMode})
        db->execute("UPDATE KORVA_CST.BASE_CUSTO_LINHA SET MOD_LINHA = 1234.5, ADMINISTRATIVO = 0.125, "
                    "DIAS_PRODUCAO_LINHA = 21 WHERE ID_BASE_CUSTO = " + n(p));
    // The main window has read its periods already; without the refresh it could go on with the
    // old mode of the period changed above.
    periods().refresh();

    const struct {
        const char *what;
        double period;
        bool locked, perKg;
    } cases[] = {
        {"calculated", calculated, true, true},
        {"open", open, false, true},  // after a locked one: everything comes back
        {"fixed costs", fixedCosts, false, false},
        {"no mode", noMode, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        inWindow(c.period, [&] {
            TF_ParametrosCusteioUnidadesDetalhe &w = *window;
            const QColor face = QApplication::palette().color(QPalette::Button);
            // A locked editor also takes the button colour as its background, and an unlocked one
            // must not keep it from the case before.
            for (widgets::DbEdit *e : {w.edtAbateDiasProducao, w.edtAbateMO, w.edtAbateCI2}) {
                EXPECT_EQ(e->isReadOnly(), c.locked) << e->objectName().toStdString();
                EXPECT_EQ(e->palette().color(QPalette::Base) == face, c.locked) << e->objectName().toStdString();
            }
            EXPECT_EQ(w.edtAbateADM->isReadOnly(), c.locked);
            EXPECT_EQ(w.B_AddProducao->isEnabled(), !c.locked);
            EXPECT_EQ(w.B_ExcluiProducao->isEnabled(), !c.locked);
            EXPECT_EQ(w.grdProducao->isInserting(), !c.locked);
            EXPECT_EQ(w.grdProducao->isDeleting(), !c.locked);
            auto *model = w.grdProducao->datasetModel();
            const auto editable = [&](widgets::GridColumn *col) {
                return (model->flags(model->index(0, col->index())) & Qt::ItemIsEditable) != 0;
            };
            EXPECT_EQ(editable(w.grdProducaoMOD_INDUSTRIALIZADO), !c.locked);
            EXPECT_EQ(editable(w.grdProducaoCIF_INDUSTRIALIZADO), !c.locked);
            EXPECT_EQ(editable(w.grdProducaoDIAS_PRODUCAO_LINHA), !c.locked);
            // In the grid, a calculated period locks M.O., C.I. and days, but the line's code and
            // its administrative cost stay open, unlike the administrative cost on the Abate tab.
            EXPECT_TRUE(editable(w.grdProducaoID_BASE_CUSTO));
            EXPECT_TRUE(editable(w.grdProducaoADMINISTRATIVO));
            // The dates and the resale figures stay open in a calculated period too.
            for (widgets::BoundLineEdit *e : std::initializer_list<widgets::BoundLineEdit *>{
                     w.edtPeriodoInicial, w.edtPeriodoFinal, w.edtDiasProducaoRevenda, w.edtCustosRevenda, w.edtMORevenda})
                EXPECT_FALSE(e->isReadOnly()) << e->objectName().toStdString();

            // Uses isHidden, which looks at the label alone; isVisible would also be false when
            // the Abate tab is not the current one or is not shown at all, as for unit 3.
            for (QLabel *l : {w.lblCustoMaoObraAbate, w.lblCustoIndiretoAbate, w.lblCustoAdministrativoAbate})
                EXPECT_EQ(!l->isHidden(), c.perKg) << l->objectName().toStdString();
            const QString kg = c.perKg ? " /Kg" : "";
            // Amounts have a point for thousands, a comma and three decimals: 1234.5 becomes
            // "1.234,500", with " /Kg" added where costs are per kilogram. Days get no suffix.
            EXPECT_EQ(w.grdProducaoMOD_INDUSTRIALIZADO->displayText(0), "1.234,500" + kg);
            EXPECT_EQ(w.grdProducaoADMINISTRATIVO->displayText(0), "0,125" + kg);
            EXPECT_EQ(w.grdProducaoDIAS_PRODUCAO_LINHA->displayText(0), "21");
            w.B_Sair->click();
        });
    }
}

// ---------------------------------------------------------------- a user who may only look

TEST_P(PeriodDetailsBackendTest, ViewOnlyUserCanChangeNothing)
{
    start("CONSULTA.CUSTOS");
    const double period = periodOf(2, "DATA_FINAL IS NULL");
    const auto lines = storedLines(period);
    const Value rate = stored("SELECT MOD_MIUDOS FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = " + n(period));
    responder.answer(widgets::kResultYes);  // for a delete question that must not come
    inWindow(period, [&] {
        TF_ParametrosCusteioUnidadesDetalhe &w = *window;
        EXPECT_FALSE(w.B_Grava->isEnabled());
        EXPECT_FALSE(w.Grava1->isEnabled());
        EXPECT_TRUE(w.B_Sair->isEnabled());
        EXPECT_FALSE(w.B_AddProducao->isEnabled());
        EXPECT_FALSE(w.B_ExcluiProducao->isEnabled());
        EXPECT_TRUE(w.grdProducao->isReadOnly());
        for (widgets::BoundLineEdit *e : std::initializer_list<widgets::BoundLineEdit *>{
                 w.edtPeriodoInicial, w.edtPeriodoFinal, w.edtAbateDiasProducao, w.edtAbateMO, w.edtAbateCI2,
                 w.edtAbateADM, w.edtDiasProducaoRevenda, w.edtCustosRevenda, w.edtMORevenda})
            EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();

        // Every way in, keyboard and handlers run by code alike.
        w.pgLinhas->setCurrentWidget(w.tbAbate);
        typeInto(w.edtAbateMO, "5");
        showLines();
        focusCell(0, w.grdProducaoMOD_INDUSTRIALIZADO);
        type("7");
        EXPECT_FALSE(w.grdProducao->isEditorOpen());
        key(Qt::Key_Insert);
        key(Qt::Key_Delete, Qt::ControlModifier);
        // These calls do not pass through the disabled buttons, so each handler has to hold back
        // by itself for this user. The same goes for B_GravaClick further down.
        w.B_AddProducaoClick();
        w.B_ExcluiProducaoClick();
        w.grdProducaoID_BASE_CUSTOPropertiesButtonClick();
        EXPECT_EQ(w.Q_Producao->state(), DatasetState::Browse);
        // The dataset itself accepts the edit; the refusal comes at post(), as widgets::Abort.
        // cancel() then drops the change, so closing has nothing to ask about.
        w.Q_Producao->edit();
        w.Q_Producao->fieldByName("MOD_LINHA").setFloat(99);
        EXPECT_THROW(w.Q_Producao->post(), widgets::Abort);
        w.Q_Producao->cancel();
        w.B_GravaClick();
        // Had the save run, the window would have closed, as it does after a save elsewhere in
        // these tests.
        EXPECT_TRUE(w.isVisible());
        w.B_Sair->click();
    });
    // The Yes queued before the window opened is still there, so neither the delete nor the close
    // asked anything.
    EXPECT_EQ(responder.pendingAnswers(), 1) << "no question was asked";
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(" | ").toStdString();
    EXPECT_EQ(storedLines(period), lines);
    EXPECT_EQ(stored("SELECT MOD_MIUDOS FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = " + n(period)), rate);
    EXPECT_EQ(periods().state(), DatasetState::Browse);
    EXPECT_FALSE(periods().updatesPending());
}

// Only the tests on PeriodDetailsBackendTest run once per backend; those on PeriodDetailsTest run
// on SQLite, the fixture's default.
INSTANTIATE_TEST_SUITE_P(Backends, PeriodDetailsBackendTest, ::testing::ValuesIn(test::backends()),
                         test::BackendName());

}  // namespace
