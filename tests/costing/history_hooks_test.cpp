// Where the history, the comparison and the charts are opened from: the
// period's details window, the allocation group's window and the periods grid
// of the costing-parameters window, by key, by tool-bar button and by menu.

#include <QChart>
#include <QMenu>
#include <QTest>

#include <functional>

#include "costing/allocation_groups.h"
#include "costing/change_history_window.h"
#include "costing/groups_fixture.h"
#include "costing/period_comparison.h"
#include "costing/period_comparison_window.h"
#include "costing/period_details.h"
#include "costing/trend_charts.h"
#include "framework/key_routing.h"

namespace korva::test {
namespace {

using costing::TF_ComparacaoPeriodos;
using costing::TF_GraficoTendencia;
using costing::TF_HistoricoAlteracoes;
using data::Value;

// The modal window `trigger` opens, looked at by `look` and closed; null when
// it opened none of type W.
template <typename W>
bool opensModal(const std::function<void()> &trigger, const std::function<void(W &)> &look)
{
    // A test may already be inside a modal window, as in inDetails. Remembering it lets the check
    // tell a newly opened window from the one that was there before.
    QWidget *before = QApplication::activeModalWidget();
    bool opened = false;
    QObject scope;  // the check goes with this call if no window ran it
    // The check must be queued before the trigger runs, because a modal window blocks the trigger
    // until it is closed. The timer then fires inside that window's own event loop.
    QTimer::singleShot(0, &scope, [&] {
        QWidget *now = QApplication::activeModalWidget();
        if (now == before) return;
        // A modal window of another type leaves the result false, but it is still closed below.
        if (auto *w = qobject_cast<W *>(now)) {
            opened = true;
            look(*w);
        }
        // Without this the modal loop would not end and the trigger would not return.
        now->close();
    });
    trigger();
    // If the trigger opened no modal window, no nested loop has run the timer yet. It runs here,
    // finds the same modal window as before and leaves the result false.
    QApplication::processEvents();
    return opened;
}

// Whether the history lists a change with this value, as it shows it.
bool lists(const TF_HistoricoAlteracoes &h, const QString &value)
{
    // The model has two levels: operations at the top and the changed values as their children.
    // The After column is compared as displayed text, so 4321.5 in the database is looked for as
    // 4321,5.
    const costing::HistoryModel *m = h.model();
    for (int op = 0; op < m->rowCount(); ++op) {
        const QModelIndex parent = m->index(op, 0);
        for (int r = 0; r < m->rowCount(parent); ++r)
            if (m->data(m->index(r, costing::HistoryModel::After, parent)).toString() == value) return true;
    }
    return false;
}

// A key pressed where the focus is, in the window made active first.
void press(QWidget &window, QKeyCombination key)
{
    // The key goes to the widget with the focus, not straight to the window, so a grid or editor
    // that kept the key for itself would make the test fail. The window receives it only when
    // nothing has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, key.key(),
                    key.keyboardModifiers());
}

// A null window or a panel without a chart gives an empty title instead of a crash, so the result
// can be polled while the chart is still being made.
QString chartTitle(const TF_GraficoTendencia *w)
{
    const auto *charts = w ? w->panel()->findChild<widgets::SeriesChart *>() : nullptr;
    return charts ? charts->chart()->title() : QString();
}

// Each test starts with a recorded change to the latest period of unit 1 and the main window open
// on it. The change is written through the connection of the logged-in user, before the window is
// shown.
class HistoryHooks : public CostingContext {
protected:
    // Unit 1's latest period with a change of the user's recorded in it, and
    // the period before it.
    void SetUp() override
    {
        // The base class creates the connection that everything below uses, so it has to run
        // first.
        CostingContext::SetUp();
        data::Query q(*db);
        q.sql().setText("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 ORDER BY DATA_INICIAL DESC");
        q.open();
        // The rows come newest first, so row 0 is the latest period and row 1 the one before it.
        // With fewer than two the tests have nothing to compare, and this fatal failure keeps the
        // test body from running.
        ASSERT_GE(q.recordCount(), 2);
        period = q.valueAt(0, 0).toFloat();
        previous = q.valueAt(1, 0).toFloat();
        // The comparison tests expect the previous period to be preselected, so the module's own
        // notion of it must agree with the date order used here.
        ASSERT_EQ(costing::previousPeriod(*db, period).toFloat(), previous);
        // The figure serves as a marker: tests look for it to recognise the period's history, and
        // check its absence to show that a row's history leaves it out.
        exec("UPDATE KORVA_CST.BASE_CUSTO SET MOD_MIUDOS = 4321.5 WHERE ID_BASE_CUSTO = :p", {{"p", Value(period)}});
        openMain();
    }

    // The period opened in the details window as "modify the period" opens it.
    void inDetails(const std::function<void(costing::TF_ParametrosCusteioUnidadesDetalhe &)> &steps)
    {
        // The button clicked below works on the current row of the main table, so the period has
        // to be made current first.
        ASSERT_TRUE(main->MainTable->locate("ID_BASE_CUSTO", {Value(period)}));
        costing::TF_ParametrosCusteioUnidadesDetalhe &w = *main->detalheUnidade();
        // The steps are queued on the details window and run once the button's click has started
        // its modal loop. The closing click ends that loop; if the window stayed open, whileModal
        // would report a failure.
        whileModal(
            w,
            [&] {
                activate(w);
                steps(w);
                w.B_Sair->click();
            },
            [&] { main->B_ModPeriodo->click(); });
    }

    // What the history window shows of the change made in SetUp.
    static void expectThePeriodsChange(TF_HistoricoAlteracoes &h) { EXPECT_TRUE(lists(h, QStringLiteral("4321,5"))); }

    // Both are set in SetUp. The keys are held as double because that is how they are read from
    // the query and passed back as parameters.
    double period = 0;
    double previous = 0;
};

// The same two checks are used for keys and for buttons, so both ways must open a window of the
// right type with the right content.
TEST_P(HistoryHooks, TheDetailsWindowOpensThePeriodsHistoryAndComparisonByKeyAndButton)
{
    inDetails([&](costing::TF_ParametrosCusteioUnidadesDetalhe &w) {
        EXPECT_TRUE(w.btnHistorico->toolTip().endsWith(QStringLiteral("(Ctrl+H)"))) << w.btnHistorico->toolTip().toStdString();
        EXPECT_TRUE(w.btnComparar->toolTip().endsWith(QStringLiteral("(Ctrl+M)")));
        // This button has two shortcuts in its tip, so the text is searched for each instead of
        // being checked at its end.
        EXPECT_TRUE(w.btnTendencia->toolTip().contains(QStringLiteral("(Ctrl+T)")));
        EXPECT_TRUE(w.btnTendencia->toolTip().contains(QStringLiteral("(Ctrl+Shift+T)")));

        // The unit's name is read when the check runs, from the row of the main table that
        // inDetails made current.
        const auto periodsHistory = [&](TF_HistoricoAlteracoes &h) {
            EXPECT_TRUE(h.windowTitle().contains(QString::fromStdString(
                main->MainTable->fieldByName("DESCRICAO_UNIDADE").asText())));
            expectThePeriodsChange(h);
        };
        // The comparison must come up ready to read: the previous period already chosen and its
        // query open, with no further input from the user.
        const auto comparedWithPrevious = [&](TF_ComparacaoPeriodos &c) {
            EXPECT_EQ(c.cmbPeriodo->currentData().toDouble(), previous);
            EXPECT_TRUE(c.Q_Comparacao->isOpen());
        };
        // The focus on a grid's cell or on an editor of the header: the keys are the window's.
        for (QWidget *focus : std::initializer_list<QWidget *>{w.edtPeriodoInicial, w.grdProducao}) {
            SCOPED_TRACE(focus->objectName().toStdString());
            // The grid lies on a tab page, and a widget on a hidden page cannot take the focus, so
            // its page is brought forward first.
            if (focus == w.grdProducao) w.pgLinhas->setCurrentWidget(w.tbProducao);
            // Back in the window, where the user's focus was, after each window closes.
            const auto inWindow = [&] {
                activate(w);
                focus->setFocus();
            };
            // Each modal window takes the activation and the focus with it, so both are restored
            // before the next key. Otherwise the second key could be sent from another widget than
            // the one under test.
            inWindow();
            EXPECT_TRUE(opensModal<TF_HistoricoAlteracoes>(
                [&] { press(w, QKeyCombination(Qt::ControlModifier, Qt::Key_H)); }, periodsHistory));
            inWindow();
            EXPECT_TRUE(opensModal<TF_ComparacaoPeriodos>(
                [&] { press(w, QKeyCombination(Qt::ControlModifier, Qt::Key_M)); }, comparedWithPrevious));
        }
        EXPECT_TRUE(opensModal<TF_HistoricoAlteracoes>([&] { w.btnHistorico->click(); }, periodsHistory));
        EXPECT_TRUE(opensModal<TF_ComparacaoPeriodos>([&] { w.btnComparar->click(); }, comparedWithPrevious));
    });
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A row's history must hold that row's change and neither the other row's nor the period's. One
// row comes from the production lines and one from the markets, each changed to a figure of its
// own.
TEST_P(HistoryHooks, CtrlShiftHOpensTheHistoryOfTheCurrentRowOfTheGridWithTheFocus)
{
    const double line = scalar("SELECT MIN(ID_BASE_CUSTO_LINHA) FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = :p",
                               {{"p", Value(period)}})
                            .toFloat();
    const double market = scalar("SELECT MIN(ID_BASE_CUSTO_MERCADO) FROM KORVA_CST.BASE_CUSTO_MERCADO "
                                 "WHERE ID_BASE_CUSTO = :p",
                                 {{"p", Value(period)}})
                              .toFloat();
    // Both rows are changed before the details window is opened, so that window works on the
    // changed data. 8765.25 and 31.5 appear in the history as 8765,25 and 31,5.
    exec("UPDATE KORVA_CST.BASE_CUSTO_LINHA SET MOD_LINHA = 8765.25 WHERE ID_BASE_CUSTO_LINHA = :l", {{"l", Value(line)}});
    exec("UPDATE KORVA_CST.BASE_CUSTO_MERCADO SET ICMS = 31.5 WHERE ID_BASE_CUSTO_MERCADO = :m", {{"m", Value(market)}});
    inDetails([&](costing::TF_ParametrosCusteioUnidadesDetalhe &w) {
        costing::OtherParameters &o = *w.gpbOutrosParametros;
        // Each case pairs a grid with the query behind it, the key that finds the row, the text
        // its history must show and the other case's text, which must be absent.
        const struct {
            widgets::GridView *grid;
            data::Query *rows;
            const char *key;
            double row;
            const char *shown;  // the row's change, which no other row of the two has
            const char *other;
        } cases[] = {
            {w.grdProducao, w.Q_Producao, "ID_BASE_CUSTO_LINHA", line, "8765,25", "31,5"},
            {o.grdOutrosParametrosMercado, o.Q_BaseCustoMercado, "ID_BASE_CUSTO_MERCADO", market, "31,5", "8765,25"},
        };
        w.pgLinhas->setCurrentWidget(w.tbProducao);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.key);
            // The shortcut takes the current row of the focused grid, so the query is moved to the
            // changed row before the key is pressed.
            ASSERT_TRUE(c.rows->locate(c.key, {Value(c.row)}));
            activate(w);
            c.grid->setFocus();
            EXPECT_TRUE(opensModal<TF_HistoricoAlteracoes>(
                [&] { press(w, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_H)); },
                [&](TF_HistoricoAlteracoes &h) {
                    EXPECT_TRUE(lists(h, QString::fromUtf8(c.shown)));
                    // Finding the row's own change is not enough: a history of the whole period
                    // could contain it too. The two negative checks rule that out.
                    EXPECT_FALSE(lists(h, QString::fromUtf8(c.other)));
                    EXPECT_FALSE(lists(h, QStringLiteral("4321,5"))) << "the period's own change";
                }));
        }
        // Outside the grids there is no row to speak of: the user is told where to go.
        activate(w);
        w.edtPeriodoInicial->setFocus();
        // Clearing first makes the exact comparison below cover only what this key press says: one
        // message and nothing else.
        messages.clear();
        press(w, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_H));
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Posicione o cursor na linha de uma das grades.")});
        EXPECT_TRUE(w.btnHistorico->toolTip().contains(QStringLiteral("(Ctrl+Shift+H)")));
    });
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The charts are not modal, so they stay open beside the details window while its current row
// moves. The test follows them from the first key press until the period is closed.
TEST_P(HistoryHooks, TheDetailsWindowsChartsFollowTheLineAndMarketGridsAndReadOnlyWhenOpened)
{
    inDetails([&](costing::TF_ParametrosCusteioUnidadesDetalhe &w) {
        // Opening the period read no history and drew no chart.
        EXPECT_TRUE(w.findChildren<costing::TrendPanel *>().isEmpty());
        // Two lines are needed because the test later steps to the next one and expects a new
        // title. A failed ASSERT leaves only this lambda; inDetails still clicks the exit button,
        // so the modal loop ends.
        ASSERT_GE(w.Q_Producao->recordCount(), 2);
        data::Query &markets = *w.gpbOutrosParametros->Q_BaseCustoMercado;
        ASSERT_GE(markets.recordCount(), 1);

        w.pgLinhas->setCurrentWidget(w.tbProducao);
        w.grdProducao->setFocus();
        press(w, QKeyCombination(Qt::ControlModifier, Qt::Key_T));
        TF_GraficoTendencia *lines = w.tendenciaLinha();
        ASSERT_NE(lines, nullptr);
        auto *panel = qobject_cast<costing::TrendPanel *>(lines->panel());
        ASSERT_NE(panel, nullptr);
        // The load may finish after the key press has returned, so the count is polled while
        // events are processed. It is 1 after opening and must reach 2 after the step to the next
        // row.
        QTRY_COMPARE(panel->loads(), 1);
        // The name is read anew at each call, so the second title is compared with the row that is
        // current after the step.
        const auto lineName = [&] { return QString::fromStdString(w.Q_Producao->fieldByName("DESCRICAO").asText()); };
        EXPECT_EQ(chartTitle(lines), QStringLiteral("Linha ") + lineName());
        w.Q_Producao->next();
        QTRY_COMPARE(panel->loads(), 2);
        EXPECT_EQ(chartTitle(lines), QStringLiteral("Linha ") + lineName());
        // The key again brings the same window forward.
        press(w, QKeyCombination(Qt::ControlModifier, Qt::Key_T));
        // The same pointer proves that the second key press made no second chart window.
        EXPECT_EQ(w.tendenciaLinha(), lines);

        // The market chart from the button's menu.
        QMenu *menu = w.btnTendencia->menu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->actions().contains(w.TendenciaMercado1));
        w.TendenciaMercado1->trigger();
        TF_GraficoTendencia *market = w.tendenciaMercado();
        ASSERT_NE(market, nullptr);
        // The market's name is looked up by its id in the database, so the title is checked
        // against a source independent of the window.
        const std::string marketName = scalar("SELECT DESCRICAO FROM KORVA_CST.MERCADO WHERE ID_MERCADO = :m",
                                              {{"m", markets.fieldByName("ID_MERCADO").value()}})
                                           .toText();
        QTRY_COMPARE(chartTitle(market), QStringLiteral("Mercado ") + QString::fromStdString(marketName));
        EXPECT_EQ(qobject_cast<costing::TrendPanel *>(market->panel())->chart()->series().size(), 4u);

        // The charts go with the period.
        const QPointer<TF_GraficoTendencia> l(lines), m(market);
        // A QPointer turns null when its object is destroyed, which shows that the charts are
        // deleted and not merely hidden. Deferred deletions wait for the event loop, so they are
        // delivered explicitly before the check.
        w.B_Sair->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(l.isNull());
        EXPECT_TRUE(m.isNull());
    });
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The group's window follows the same pattern as the period's: its history by key, its chart by
// button, and the chart gone once the window closes.
TEST_P(HistoryHooks, TheGroupWindowOpensTheGroupsHistoryAndItsDistributionBars)
{
    const double group = 5;  // pending, with its distribution
    exec("UPDATE KORVA_CST.GRUPO_RATEIO SET DESCRICAO = 'RATEIO ALTERADO' WHERE ID_GRUPO_RATEIO = :g",
         {{"g", Value(group)}});
    // The main window has been open since SetUp, before the group was changed, so this runs first
    // and the group is looked for afterwards.
    main->B_LocalizaClick();
    ASSERT_TRUE(main->Q_GrupoRateio->locate("ID_GRUPO_RATEIO", {Value(group)}));
    costing::TF_ParametrosCusteioDetalhesGrupo &w = *main->detalheGrupo();
    whileModal(
        w,
        [&] {
            activate(w);
            EXPECT_TRUE(w.btnHistorico->toolTip().endsWith(QStringLiteral("(Ctrl+H)")));
            EXPECT_TRUE(w.btnDistribuicao->toolTip().endsWith(QStringLiteral("(Ctrl+T)")));
            // No distribution chart may exist until the user asks for one.
            EXPECT_TRUE(w.findChildren<costing::DistributionPanel *>().isEmpty());
            EXPECT_TRUE(opensModal<TF_HistoricoAlteracoes>(
                [&] { press(w, QKeyCombination(Qt::ControlModifier, Qt::Key_H)); },
                [&](TF_HistoricoAlteracoes &h) {
                    EXPECT_TRUE(h.windowTitle().contains(QStringLiteral("Grupo 5")));
                    EXPECT_TRUE(lists(h, QStringLiteral("RATEIO ALTERADO")));
                }));

            ASSERT_GE(w.Q_Distribuicao->recordCount(), 1);
            w.btnDistribuicao->click();
            TF_GraficoTendencia *chart = w.graficoDistribuicao();
            ASSERT_NE(chart, nullptr);
            auto *panel = qobject_cast<costing::DistributionPanel *>(chart->panel());
            ASSERT_NE(panel, nullptr);
            // The categories may be filled after the window appears, so the test waits for them
            // before reading the chart.
            QTRY_VERIFY(!panel->chart()->categories().isEmpty());
            QStringList units;
            // A unit can have several distribution lines but is expected once among the bars:
            // lines of units A, B and A give A and B.
            for (int r = 0; r < w.Q_Distribuicao->recordCount(); ++r) {
                const QString u = QString::fromStdString(
                    w.Q_Distribuicao->valueAt(r, w.Q_Distribuicao->fieldByName("DESCRICAO_EMPRESA").index()).toText());
                if (!units.contains(u)) units << u;
            }
            QStringList drawn = panel->chart()->categories();
            // Both lists are sorted because the test is about which units are drawn, not their
            // order.
            units.sort();
            drawn.sort();
            EXPECT_EQ(drawn, units);
            const QPointer<TF_GraficoTendencia> shown(chart);
            w.B_Sair->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(shown.isNull());
        },
        [&] { main->btnModGruposRateioClick(); });
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The grid's menu must keep every entry of the window's own popup menu and gain the history entry.
// The key and the entry must then open the same history.
TEST_P(HistoryHooks, ThePeriodsGridsMenuAddsTheHistoryToTheWindowsEntries)
{
    auto *grid = main->cxGrid1DBBandedTableView1;
    QMenu *menu = framework::popupMenu(grid);
    ASSERT_NE(menu, nullptr);
    for (QAction *a : main->PopupMenu1->actions())
        EXPECT_TRUE(menu->actions().contains(a)) << a->objectName().toStdString();
    ASSERT_TRUE(menu->actions().contains(main->HistoricoPeriodo1));
    EXPECT_EQ(main->HistoricoPeriodo1->text(), QStringLiteral("Histórico"));

    // The history is that of the grid's current row, so the period changed in SetUp is made
    // current.
    ASSERT_TRUE(main->MainTable->locate("ID_BASE_CUSTO", {Value(period)}));
    activate(*main);
    grid->setFocus();
    const auto periodsHistory = [&](TF_HistoricoAlteracoes &h) { expectThePeriodsChange(h); };
    EXPECT_TRUE(opensModal<TF_HistoricoAlteracoes>(
        [&] { press(*main, QKeyCombination(Qt::ControlModifier, Qt::Key_H)); }, periodsHistory));
    // The history window opened by the key took the activation, so the main window is made active
    // again before its menu entry is triggered.
    activate(*main);
    EXPECT_TRUE(opensModal<TF_HistoricoAlteracoes>([&] { main->HistoricoPeriodo1->trigger(); }, periodsHistory));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Every test runs once per backend; the parameter is the name from which CostingContext picks the
// demo database.
INSTANTIATE_TEST_SUITE_P(Backends, HistoryHooks, ::testing::ValuesIn(test::backends()), test::BackendName());

}  // namespace
}  // namespace korva::test
