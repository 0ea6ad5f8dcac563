/*
 * Drives the other-parameters frame of the costing period window through its grids, buttons and
 * handlers, then compares what the grids show with what SQL finds in the tables. A test starts the
 * fixture, picks a period by an SQL condition and passes its steps to inWindow. Messages and
 * questions go to `responder`, which records their texts and gives the answers queued beforehand.
 * Changes by another user are played through `observer`, behind the back of the window's datasets.
 * Modal dialogs are served by timers armed before the click that opens them. Tests that loop over
 * cases with a fresh start run start and TearDown once per case.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QTest>
#include <QTimer>

#include <map>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "costing/icms_dialog.h"
#include "costing/import_layout_report.h"
#include "costing/period_other_parameters.h"
#include "data/error.h"
#include "framework/preview.h"
#include "widgets/grouping_model.h"
#include "period_details_fixture.h"

using namespace korva;
using costing::OtherParameters;
using costing::TF_ParametrosCusteioUnidadesDetalhe;
using data::DatasetState;
using data::Value;
using test::kSaveQuestion;

namespace {

// Message texts are compared whole with what the responder recorded, so a change of wording,
// accent or punctuation in the window shows up as a failure here.
const QString kInformeMercado = QStringLiteral("Informe o Mercado!");
// For a market that has exceptions this is only the beginning of the question; the delete test
// appends the sentence with the counts.
const QString kDeleteQuestion = QStringLiteral("Deseja excluir o registro?");

// The grid helpers work on the frame of the current window and on the current row of its datasets,
// so they need an existing window. The stored... helpers ask the database instead, and comparing
// the two sides is how the tests tell shown data from saved data.
class OtherParametersTest : public test::PeriodDetailsTest {
protected:
    // Follows `window` on each call, so it always means the frame of the window that exists now.
    // It stays usable after the steps of inWindow are done, as long as the window itself does.
    OtherParameters &o() const { return *window->gpbOutrosParametros; }

    // Moves the focus of `grid` to `row`, as a click on it does.
    static void clickRow(widgets::GridView *grid, int row)
    {
        // The grid takes the keyboard focus before its current index changes, as with a real
        // click, so whatever had the focus is left first.
        grid->setFocus();
        widgets::GridColumn *c = grid->focusedColumn();
        if (!c)
            for (widgets::GridColumn *each : grid->columns())
                if (each->isVisible()) {
                    // A grid may have no focused column yet; the first visible one then stands in,
                    // because an index needs a column. At least one column must be visible.
                    c = each;
                    break;
                }
        // `row` counts dataset rows from 0, the same numbers recNo() gives. viewIndex turns it
        // into the place in the view, which is another one when the grid is grouped.
        grid->setCurrentIndex(grid->viewIndex(row, c->index()));
    }
    // Types `text` into the cell of `column` in the current row, as the cell's editor hands it over.
    static bool typeCell(widgets::GridColumn *column, const QString &text)
    {
        // The text goes to the row recNo() points at, so the wanted row must be current first;
        // after an Add button that is the new row. Decimals are typed with a comma, so "12,5"
        // arrives as 12.5. The result is false when the value is refused.
        widgets::GridView *grid = column->view();
        auto *m = grid->datasetModel();
        return m->setData(m->index(grid->dataSet()->recNo(), column->index()), text);
    }
    // Picks `market` in the drop-down of the current market row.
    bool chooseMarket(double market)
    {
        // The model wants the position in the drop-down, not the market's key, so the key is
        // searched in the list of keys first. With the keys 2, 6 and 9, market 6 is handed over as
        // index 1. The result is false when the list does not offer the market.
        widgets::GridView *grid = o().grdOutrosParametrosMercado;
        auto *m = grid->datasetModel();
        const int column = o().grdOutrosParametrosMercadoID_MERCADO->index();
        const auto &keys = m->lookupKeys(column);
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i].toFloat() == market)
                return m->setData(m->index(grid->dataSet()->recNo(), column), static_cast<int>(i),
                                  widgets::DatasetModel::LookupIndexRole);
        return false;
    }
    // Takes the row by number, so rows other than the current one can be looked at as well.
    static Value at(data::Query *q, int row, const char *field)
    {
        return q->valueAt(row, q->fieldByName(field).index());
    }
    double marketAt(int row) const { return at(o().Q_BaseCustoMercado, row, "ID_MERCADO").toFloat(); }
    // Exceptions of a market of a period as stored (product exceptions of existing products only, as listed).
    double storedExceptions(const char *table, double period, double market)
    {
        // A product exception whose product no longer exists is dropped by the join. With three
        // stored rows and one such product the count is 2, which is what the grid's recordCount is
        // compared with. Group exceptions have no product and need no join.
        const std::string join = std::string(table) == "PRODUTO_MERCADO"
                                     ? " JOIN KORVA_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = x.ID_PRODUTO"
                                     : "";
        return storedNumber(std::string("SELECT COUNT(*) FROM KORVA_CST.") + table + " x" + join +
                            " WHERE x.ID_BASE_CUSTO = " + n(period) + " AND x.ID_MERCADO = " + n(market));
    }
    // A product the period's market has no exception for.
    double freeProduct(double period, double market)
    {
        // Takes the smallest key that is left, so a call after an insert gives the next product.
        // NOT IN matches no row at all if the inner list holds a null, so the stored exceptions
        // must have their product filled.
        return storedNumber("SELECT MIN(SEQUENCIAL_PRODUTO) FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO NOT IN "
                            "(SELECT ID_PRODUTO FROM KORVA_CST.PRODUTO_MERCADO WHERE ID_BASE_CUSTO = " +
                            n(period) + " AND ID_MERCADO = " + n(market) + ")");
    }
    // Adds a row the window's dataset does not know until it is read again. The caller picks the
    // key and must make sure it is unused. The product comes from freeProduct, so it exists and
    // storedExceptions counts the row.
    void addProductExceptionElsewhere(double period, double market, double key)
    {
        observer->execute("INSERT INTO KORVA_CST.PRODUTO_MERCADO (ID_PRODUTO_MERCADO, ID_BASE_CUSTO, ID_MERCADO, "
                          "ID_PRODUTO, ICMS_DEB) VALUES (" + n(key) + ", " + n(period) + ", " + n(market) + ", " +
                          n(freeProduct(period, market)) + ", 3)");
    }
    // The first market row whose market has exceptions of both kinds.
    int rowWithExceptions(double period)
    {
        // Both counts come from the database, one pair of queries per row, until the first market
        // that has a product and a group exception. The order is that of the grid, so the result
        // can go straight to clickRow.
        for (int r = 0; r < o().Q_BaseCustoMercado->recordCount(); ++r)
            if (storedExceptions("PRODUTO_MERCADO", period, marketAt(r)) > 0 &&
                storedExceptions("BASE_CUSTO_GRUPO", period, marketAt(r)) > 0)
                return r;
        // ADD_FAILURE marks the test as failed but does not end it; the 0 returned lets the caller
        // go on with the first row.
        ADD_FAILURE() << "no market of period " << period << " has exceptions of both kinds";
        return 0;
    }
    // Picks the row whose first column is `value` in the lookup that `open` shows,
    // and tells the values it offered.
    std::set<double> pickInLookup(const Value &value, const std::function<void()> &open)
    {
        // Filled inside the timer's lambda through a reference, so the lookup must have come and
        // gone before this function returns.
        std::set<double> offered;
        auto *lookup = framework::F_PesquisaGlobal5.data();
        // Armed before open() because the lookup holds that call until it is closed; the timer
        // fires in the event loop that runs meanwhile. Set after open(), it would come too late to
        // close anything.
        QTimer::singleShot(0, lookup, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(lookup));
            data::Query *q = lookup->Query();
            for (q->first(); !q->eof(); q->next()) offered.insert(q->field(0).asFloat());
            // The search goes by the lookup's first column, so `value` must be of that column's
            // kind: a group code in the group search, a product code and not its key in the
            // product search.
            EXPECT_TRUE(q->locate(q->field(0).name(), {value}));
            lookup->B_OKClick();
        });
        open();
        // The lookup had taken the activation. The window gets it back before the next step, since
        // setting the focus in a grid works on the active window.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return offered;
    }
};

// Runs its tests once per backend name. The name "postgres" selects that backend through the
// override; with any other name postgres() is false.
class OtherParametersBackendTest : public OtherParametersTest, public ::testing::WithParamInterface<std::string> {
protected:
    bool postgres() const override { return GetParam() == "postgres"; }
};

// ---------------------------------------------------------------- rows of every grid, written at once

TEST_P(OtherParametersBackendTest, NewRowsOfEveryGridAreWrittenWhenPosted)
{
    // One row is added in each of the five grids. Market, product exception and credit are read
    // back from the database while the window is still open; the group exception and the price are
    // left unposted for the save button to write.
    start();
    const double period = periodOf(1, "DATA_FINAL IS NULL");
    const double market = 6;  // one the period has no row for
    // The test needs a market without a row in this period, otherwise the readings below could
    // find an old row in place of the new one.
    ASSERT_EQ(storedNumber("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_MERCADO WHERE ID_BASE_CUSTO = " + n(period) +
                           " AND ID_MERCADO = 6"),
              0);
    const double product = storedNumber("SELECT MIN(SEQUENCIAL_PRODUTO) FROM KORVA_VEN.PRODUTO");
    const std::string productCode = stored("SELECT CODIGO_PRODUTO FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = " +
                                           n(product)).toText();
    // A priced product of a product group the period has no price for.
    const double priced = storedNumber("SELECT MIN(p.SEQUENCIAL_PRODUTO) FROM KORVA_VEN.PRODUTO p WHERE p.ID_GRUPO IS "
                                       "NOT NULL AND p.SEQUENCIAL_PRODUTO NOT IN (SELECT ID_PRODUTO FROM "
                                       "KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = " + n(period) + ")");
    const std::string pricedCode =
        stored("SELECT CODIGO_PRODUTO FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = " + n(priced)).toText();
    const Value family = stored("SELECT f.DESCRICAO FROM KORVA_VEN.PRODUTO p JOIN KORVA_PCP.GRUPO g ON g.ID_GRUPO = "
                                "p.ID_GRUPO JOIN KORVA_PCP.FAMILIA f ON f.ID_FAMILIA = g.ID_FAMILIA WHERE "
                                "p.SEQUENCIAL_PRODUTO = " + n(priced));
    // Read before the window opens; the key of the new row must lie above it.
    const double lastMarketKey = storedNumber("SELECT MAX(ID_BASE_CUSTO_MERCADO) FROM KORVA_CST.BASE_CUSTO_MERCADO");
    const std::string ofMarket = " WHERE ID_BASE_CUSTO = " + n(period) + " AND ID_MERCADO = 6";
    inWindow(period, [&] {
        TF_ParametrosCusteioUnidadesDetalhe &w = *window;
        OtherParameters &p = o();
        p.btnOutrosParametrosAddMercado->click();
        ASSERT_EQ(p.Q_BaseCustoMercado->state(), DatasetState::Insert);
        // Key and period are already filled while the row is still being inserted, before anything
        // was typed or posted.
        EXPECT_GT(p.Q_BaseCustoMercado->fieldByName("ID_BASE_CUSTO_MERCADO").asFloat(), lastMarketKey);
        EXPECT_EQ(p.Q_BaseCustoMercado->fieldByName("ID_BASE_CUSTO").asFloat(), period);
        ASSERT_TRUE(chooseMarket(market));
        ASSERT_TRUE(typeCell(p.grdOutrosParametrosMercadoICMS, QStringLiteral("12,5")));

        // An exception of the new market: the market row is written first, so that it hangs from a stored one.
        p.btnOutrosParametrosAddProdExcecoes->click();
        // This value can be read although the test never posted the market itself: the click on
        // the exception button did it.
        EXPECT_EQ(storedNumber("SELECT ICMS FROM KORVA_CST.BASE_CUSTO_MERCADO" + ofMarket), 12.5);
        ASSERT_EQ(p.Q_ProdutoMercado->state(), DatasetState::Insert);
        EXPECT_EQ(p.Q_ProdutoMercado->fieldByName("ID_MERCADO").asFloat(), market);
        EXPECT_EQ(p.Q_ProdutoMercado->fieldByName("ID_BASE_CUSTO").asFloat(), period);
        ASSERT_TRUE(typeCell(p.grdOutrosParametrosExcecoesID_PRODUTO, QString::fromStdString(productCode)));
        ASSERT_TRUE(typeCell(p.grdOutrosParametrosExcecoesICMS_DEB, QStringLiteral("4")));
        p.Q_ProdutoMercado->post();
        EXPECT_EQ(storedNumber("SELECT ICMS_DEB FROM KORVA_CST.PRODUTO_MERCADO" + ofMarket + " AND ID_PRODUTO = " +
                               n(product)),
                  4);

        // The family and group exceptions are on a page of their own, which is brought to the
        // front before its grid is used.
        p.pgExcecoes->setCurrentWidget(p.TabSheet5);
        p.btnOutrosParametrosAddGrupoExcecoes->click();
        ASSERT_TRUE(typeCell(p.grdOutrosParametrosGrupoExecoesCODIGO_FAMILIA, QStringLiteral("2")));
        ASSERT_TRUE(typeCell(p.grdOutrosParametrosGrupoExecoesCODIGO_GRUPO, QStringLiteral("3")));
        ASSERT_TRUE(typeCell(p.grdOutrosParametrosGrupoExecoesCOMISSAO, QStringLiteral("1,5")));

        p.pgOutrosParametros->setCurrentWidget(p.TabSheet2);
        p.btnOutrosParametrosAddCredito->click();
        // Typed in lower case and looked up as 'TO' below, so the reading also shows that the code
        // is stored in capitals.
        ASSERT_TRUE(typeCell(p.cxGridDBColumn1, QStringLiteral("to")));
        ASSERT_TRUE(typeCell(p.cxGridDBColumn2, QStringLiteral("75")));
        p.Q_BaseUF->post();
        EXPECT_EQ(storedNumber("SELECT APROVEITAMENTO_CREDITO FROM KORVA_CST.BASE_CUSTO_UF WHERE ID_BASE_CUSTO = " +
                               n(period) + " AND UF = 'TO'"),
                  75);

        p.pgOutrosParametros->setCurrentWidget(p.TabSheet3);
        p.btnOutrosParametrosAddRef->click();
        ASSERT_TRUE(typeCell(p.cxGridDBColumn3, QString::fromStdString(pricedCode)));
        // The family is filled in as soon as the product code is accepted, before the row is
        // posted.
        EXPECT_EQ(p.Q_BaseCustoReferencia->fieldByName("FAMILIA").value(), family);
        ASSERT_TRUE(typeCell(p.cxGridDBColumn7, QStringLiteral("18,45")));
        // "&Grava" posts the group exception and the price being typed with the period.
        w.B_Grava->click();
        EXPECT_FALSE(w.isVisible());
    });
    // None of the steps may have brought up a message; if one did, its text is printed with the
    // failure.
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(" | ").toStdString();
    EXPECT_EQ(storedNumber("SELECT COMISSAO FROM KORVA_CST.BASE_CUSTO_GRUPO" + ofMarket +
                           " AND CODIGO_FAMILIA = 2 AND CODIGO_GRUPO = 3"),
              1.5);
    EXPECT_EQ(storedNumber("SELECT PRECO_UNITARIO FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = " +
                           n(period) + " AND ID_PRODUTO = " + n(priced)),
              18.45);
    // After the save no dataset may hold unwritten rows, and no transaction may stay open on the
    // window's connection.
    EXPECT_FALSE(o().changesPending());
    EXPECT_FALSE(db->inTransaction());
}

// ---------------------------------------------------------------- the exceptions follow the market

TEST_F(OtherParametersTest, ExceptionsFollowTheFocusedMarketRow)
{
    start();
    const double period = periodOf(1, "DATA_FINAL IS NULL");
    inWindow(period, [&] {
        OtherParameters &p = o();
        EXPECT_EQ(p.pgOutrosParametros->currentWidget(), p.TabSheet1);
        EXPECT_EQ(p.pgExcecoes->currentWidget(), p.TabSheet4);
        const int rows = p.Q_BaseCustoMercado->recordCount();
        // Rows 0, 1 and the last one are used below as different rows, which takes at least three.
        ASSERT_GE(rows, 3);
        // The parameter is compared as well as the counts, because two markets may have the same
        // number of exceptions, such as none, and the counts alone would not tell whose rows are
        // shown. The ASSERT lines leave only this lambda when they fail, not the test.
        const auto showsMarketOf = [&](int row) {
            const double market = marketAt(row);
            SCOPED_TRACE(market);
            EXPECT_EQ(p.Q_BaseCustoMercado->recNo(), row);
            ASSERT_TRUE(p.Q_ProdutoMercado->isOpen());
            ASSERT_TRUE(p.Q_BaseGrupo->isOpen());
            EXPECT_EQ(p.Q_ProdutoMercado->param("id_mercado").value().toFloat(), market);
            EXPECT_EQ(p.Q_ProdutoMercado->recordCount(), storedExceptions("PRODUTO_MERCADO", period, market));
            EXPECT_EQ(p.Q_BaseGrupo->recordCount(), storedExceptions("BASE_CUSTO_GRUPO", period, market));
        };
        showsMarketOf(0);
        const int withExceptions = rowWithExceptions(period);
        // The way goes forth and back, so a market visited before has to be read again. With five
        // rows and the exceptions in row 2 the clicks go to 2, 4, 0 and 2.
        for (int row : {withExceptions, rows - 1, 0, withExceptions}) {
            clickRow(p.grdOutrosParametrosMercado, row);
            showsMarketOf(row);
        }
        // A new row has no market yet: both grids are empty until a row with one has the focus.
        p.btnOutrosParametrosAddMercado->click();
        EXPECT_FALSE(p.Q_ProdutoMercado->isOpen());
        EXPECT_FALSE(p.Q_BaseGrupo->isOpen());
        // Leaving the new row without having typed anything discards it, so the number of rows is
        // the old one again and no question comes on closing.
        clickRow(p.grdOutrosParametrosMercado, 1);
        EXPECT_EQ(p.Q_BaseCustoMercado->recordCount(), rows) << "the untouched new row went";
        showsMarketOf(1);
        window->B_Sair->click();
    });
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(" | ").toStdString();
}

// With no market to hang an exception from, each of the five buttons must answer with one message
// and change nothing. This holds both for a new row whose market is still empty and for a period
// without any market row.
TEST_F(OtherParametersTest, ExceptionButtonsAndIcmsAskForAMarketFirst)
{
    start();
    const double withMarkets = periodOf(1, "DATA_FINAL IS NULL");
    const double withoutMarkets = periodOf(2, "DATA_FINAL IS NULL");
    // Done before the window opens, so the window reads the period already without markets.
    observer->execute("DELETE FROM KORVA_CST.BASE_CUSTO_MERCADO WHERE ID_BASE_CUSTO = " + n(withoutMarkets));
    const struct {
        const char *what;
        double period;
        bool newRow;
    } cases[] = {
        {"a new market row without its market", withMarkets, true},
        {"no market row at all", withoutMarkets, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        inWindow(c.period, [&] {
            OtherParameters &p = o();
            if (c.newRow) p.btnOutrosParametrosAddMercado->click();
            // A closed dataset is noted as -1, so that closed and open with 0 rows count as
            // different states in the comparison below.
            const int products = p.Q_ProdutoMercado->isOpen() ? p.Q_ProdutoMercado->recordCount() : -1;
            responder.clear();
            // Should the dialog open anyway, it is closed rather than waited for.
            QTimer::singleShot(2000, &p, [&] {
                if (p.F_ParametrosCusteioInfICMS) p.F_ParametrosCusteioInfICMS->reject();
            });
            for (QToolButton *b : {p.btnOutrosParametrosAddProdExcecoes, p.btnOutrosParametrosModProdExcecoes,
                                   p.btnOutrosParametrosAddGrupoExcecoes, p.btnOutrosParametrosModGrupoExcecoes,
                                   p.btnGrupoObterInfICMS})
                b->click();
            // Nor do the keys of the grids go around the check, or around the market's own question.
            p.grdOutrosParametrosExcecoes->setFocus();
            key(Qt::Key_Insert);
            p.grdOutrosParametrosGrupoExecoes->setFocus();
            key(Qt::Key_Insert);
            // Counted after the Add button was pressed, so a new row is part of the number and
            // Ctrl+Delete must not take it away either.
            const int markets = p.Q_BaseCustoMercado->recordCount();
            p.grdOutrosParametrosMercado->setFocus();
            key(Qt::Key_Delete, Qt::ControlModifier);
            EXPECT_EQ(p.Q_BaseCustoMercado->recordCount(), markets);
            // Exactly five messages, one per button clicked; the two Insert keys and Ctrl+Delete
            // add none.
            EXPECT_EQ(responder.texts(), QStringList(5, kInformeMercado));
            EXPECT_EQ(p.Q_ProdutoMercado->isOpen() ? p.Q_ProdutoMercado->recordCount() : -1, products);
            EXPECT_NE(p.Q_ProdutoMercado->state(), DatasetState::Insert);
            EXPECT_NE(p.Q_BaseGrupo->state(), DatasetState::Insert);
            EXPECT_NE(p.Q_BaseGrupo->state(), DatasetState::Edit);
            window->B_Sair->click();
        });
    }
}

// The question tells how many exceptions go with the market, and a Yes is good for those counts
// only. When another user adds one while the question is on screen, the delete is refused and
// everything stays.
TEST_F(OtherParametersTest, DeletingAMarketCountsItsExceptionsAndTakesThemAlong)
{
    const struct {
        const char *what;
        int answer;
        bool anotherUserAdds;  // an exception of the market, while the question is on screen
        bool deleted;
    } cases[] = {
        {"No: the exceptions are read again", widgets::kResultNo, true, false},
        {"Yes", widgets::kResultYes, false, true},
        {"Yes, but the exceptions changed meanwhile", widgets::kResultYes, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes stored rows, so it gets a fixture of its own: start() here and
        // TearDown() at the end of the loop body.
        start();
        const double period = periodOf(1, "DATA_FINAL IS NULL");
        // Taken well above the keys in use, so it does not meet one handed out in the meantime: a
        // highest key of 40 gives 1040.
        const double key = storedNumber("SELECT MAX(ID_PRODUTO_MERCADO) + 1000 FROM KORVA_CST.PRODUTO_MERCADO");
        double market = 0, products = 0, groups = 0;
        int rows = 0;
        inWindow(period, [&] {
            OtherParameters &p = o();
            rows = p.Q_BaseCustoMercado->recordCount();
            const int row = rowWithExceptions(period);
            clickRow(p.grdOutrosParametrosMercado, row);
            market = marketAt(row);
            products = storedExceptions("PRODUTO_MERCADO", period, market);
            groups = storedExceptions("BASE_CUSTO_GRUPO", period, market);
            responder.clear();
            // The second argument runs while the question is on screen, which is after the counts
            // were taken and before the answer is given.
            responder.answer(c.answer, [&] {
                if (c.anotherUserAdds) addProductExceptionElsewhere(period, market, key);
            });
            p.btnOutrosParametrosExcMercado->click();
            ASSERT_FALSE(responder.texts().isEmpty());
            // The counts are the ones from before the other user's insert. They are whole numbers
            // in doubles and print without decimals, so 2 and 3 read "2 por produto e 3 por
            // família e grupo".
            EXPECT_EQ(responder.texts().front(),
                      kDeleteQuestion + QStringLiteral("\n\nSerão excluídas também as exceções deste mercado: %1 por "
                                                       "produto e %2 por família e grupo.")
                                            .arg(products)
                                            .arg(groups));
            EXPECT_EQ(p.Q_BaseCustoMercado->recordCount(), c.deleted ? rows - 1 : rows);
            // Whatever the answer, the exceptions are those of the current row as stored now.
            const double current = marketAt(p.Q_BaseCustoMercado->recNo());
            EXPECT_EQ(p.Q_ProdutoMercado->param("id_mercado").value().toFloat(), current);
            EXPECT_EQ(p.Q_ProdutoMercado->recordCount(), storedExceptions("PRODUTO_MERCADO", period, current));
            // A refused delete must not leave its transaction open either.
            EXPECT_FALSE(db->inTransaction());
            window->B_Sair->click();
        });
        // A Yes that deletes nothing brings a second message, the refusal, after the question; the
        // other two cases show the question alone.
        const bool refused = c.answer == widgets::kResultYes && !c.deleted;
        EXPECT_EQ(responder.texts().size(), refused ? 2 : 1) << responder.texts().join(" | ").toStdString();
        const std::string ofMarket = " WHERE ID_BASE_CUSTO = " + n(period) + " AND ID_MERCADO = " + n(market);
        EXPECT_EQ(storedNumber("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_MERCADO" + ofMarket), c.deleted ? 0 : 1);
        // When the market stays, its product exceptions are those counted before plus the one the
        // other user added: 2 become 3.
        EXPECT_EQ(storedExceptions("PRODUTO_MERCADO", period, market),
                  c.deleted ? 0 : products + (c.anotherUserAdds ? 1 : 0));
        EXPECT_EQ(storedExceptions("BASE_CUSTO_GRUPO", period, market), c.deleted ? 0 : groups);
        // Called by hand to end the case. The test framework calls it once more after the last
        // one, so it has to stand a repeated call.
        TearDown();
    }
}

// ---------------------------------------------------------------- products, families and groups

TEST_F(OtherParametersTest, TypedAndChosenCodesFillTheirRowOrAreRefused)
{
    start();
    const double period = periodOf(1, "DATA_FINAL IS NULL");
    const double grouped = storedNumber("SELECT MIN(SEQUENCIAL_PRODUTO) FROM KORVA_VEN.PRODUTO WHERE ID_GRUPO IS NOT NULL");
    const double ungrouped = storedNumber("SELECT MIN(SEQUENCIAL_PRODUTO) FROM KORVA_VEN.PRODUTO WHERE ID_GRUPO IS NULL");
    const auto codeOf = [&](double product) {
        return QString::fromStdString(
            stored("SELECT CODIGO_PRODUTO FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = " + n(product)).toText());
    };
    const auto nameOf = [&](double product) {
        return stored("SELECT DESCRICAO FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = " + n(product));
    };
    // Two families, and a group code of the first that the second does not have.
    const double big = storedNumber("SELECT MIN(CODIGO_FAMILIA) FROM KORVA_MAT.GRUPO GROUP BY CODIGO_FAMILIA ORDER BY "
                                    "COUNT(*) DESC, MIN(CODIGO_FAMILIA) LIMIT 1");
    const double small = storedNumber("SELECT MIN(CODIGO_FAMILIA) FROM KORVA_MAT.GRUPO WHERE CODIGO_FAMILIA <> " +
                                      n(big) + " GROUP BY CODIGO_FAMILIA ORDER BY COUNT(*), MIN(CODIGO_FAMILIA) LIMIT 1");
    const double onlyInBig = storedNumber("SELECT MAX(CODIGO_GRUPO) FROM KORVA_MAT.GRUPO WHERE CODIGO_FAMILIA = " + n(big));
    const double inSmall = storedNumber("SELECT MAX(CODIGO_GRUPO) FROM KORVA_MAT.GRUPO WHERE CODIGO_FAMILIA = " + n(small));
    // Since inSmall is the highest code of the small family, a greater one cannot belong to it.
    // The case with a group of the other family rests on this.
    ASSERT_GT(onlyInBig, inSmall);
    std::set<double> smallGroups;
    // Expects the codes of the small family to run from 1 without gaps: an inSmall of 3 gives 1, 2
    // and 3, the set the group search must offer.
    for (double g = 1; g <= inSmall; ++g) smallGroups.insert(g);

    inWindow(period, [&] {
        OtherParameters &p = o();
        const auto field = [](data::Query *q, const char *f) { return q->fieldByName(f).value(); };
        // The cases are not independent: they run in this order in one window, and most of them go
        // on with the row the one before left. Moving or removing one changes what the next finds.
        const struct {
            const char *what;
            std::function<bool()> type;
            QString refusal;  // empty: accepted
            std::function<void()> check;
        } cases[] = {
            {"a product exception of an unknown code",
             [&] {
                 // The add button is pressed in this case only; the next two type into the same
                 // new row.
                 p.btnOutrosParametrosAddProdExcecoes->click();
                 return typeCell(p.grdOutrosParametrosExcecoesID_PRODUTO, QStringLiteral("999999999"));
             },
             QStringLiteral("Produto não cadastrado!"),
             [&] { EXPECT_TRUE(field(p.Q_ProdutoMercado, "ID_PRODUTO").isNull()); }},
            {"a product exception of a product",
             [&] { return typeCell(p.grdOutrosParametrosExcecoesID_PRODUTO, codeOf(grouped)); }, {},
             [&] {
                 EXPECT_EQ(field(p.Q_ProdutoMercado, "ID_PRODUTO").toFloat(), grouped);
                 EXPECT_EQ(field(p.Q_ProdutoMercado, "NOME_PRODUTO"), nameOf(grouped));
             }},
            {"then letters: the row keeps its product",
             [&] { return typeCell(p.grdOutrosParametrosExcecoesID_PRODUTO, QStringLiteral("abc")); },
             QStringLiteral("Produto não cadastrado!"),
             [&] {
                 // A refused text must leave both the key and the shown code of the accepted
                 // product in place, not just one of them.
                 EXPECT_EQ(field(p.Q_ProdutoMercado, "ID_PRODUTO").toFloat(), grouped);
                 EXPECT_EQ(field(p.Q_ProdutoMercado, "CODIGO_PRODUTO").toText(), codeOf(grouped).toStdString());
             }},
            {"the group search without a family",
             [&] {
                 p.pgExcecoes->setCurrentWidget(p.TabSheet5);
                 p.btnOutrosParametrosAddGrupoExcecoes->click();
                 // Pressed without pickInLookup, because the refusal has to come before any lookup
                 // opens; there would be nobody to close it.
                 p.grdOutrosParametrosGrupoExecoesCODIGO_GRUPO->pressButton();
                 // Pressing the button has no result of its own. The false fits the branch for
                 // refused cases in the loop, and the message is what is really checked.
                 return false;
             },
             QStringLiteral("Informe a Família!"), [] {}},
            {"an unknown family",
             [&] { return typeCell(p.grdOutrosParametrosGrupoExecoesCODIGO_FAMILIA, QStringLiteral("98")); },
             QStringLiteral("Familia não cadastrada!"),
             [&] { EXPECT_TRUE(field(p.Q_BaseGrupo, "CODIGO_FAMILIA").isNull()); }},
            {"a family, then one of its groups",
             [&] {
                 // The family has to go first, since a group code is looked up within the family
                 // of the row. If the family is refused, the group is not typed at all.
                 return typeCell(p.grdOutrosParametrosGrupoExecoesCODIGO_FAMILIA,
                                 QString::number(static_cast<int>(big))) &&
                        typeCell(p.grdOutrosParametrosGrupoExecoesCODIGO_GRUPO,
                                 QString::number(static_cast<int>(onlyInBig)));
             },
             {},
             [&] {
                 EXPECT_EQ(field(p.Q_BaseGrupo, "NOME_FAMILIA"),
                           stored("SELECT NOME FROM KORVA_MAT.FAMILIA WHERE CODIGO_FAMILIA = " + n(big)));
                 EXPECT_EQ(field(p.Q_BaseGrupo, "NOME_GRUPO"),
                           stored("SELECT NOME FROM KORVA_MAT.GRUPO WHERE CODIGO_FAMILIA = " + n(big) +
                                  " AND CODIGO_GRUPO = " + n(onlyInBig)));
             }},
            {"another family empties the group",
             [&] {
                 return typeCell(p.grdOutrosParametrosGrupoExecoesCODIGO_FAMILIA,
                                 QString::number(static_cast<int>(small)));
             },
             {},
             [&] {
                 // A group code means something only within its family, so code and name are both
                 // emptied when the family changes.
                 EXPECT_TRUE(field(p.Q_BaseGrupo, "CODIGO_GRUPO").isNull());
                 EXPECT_TRUE(field(p.Q_BaseGrupo, "NOME_GRUPO").isNull());
             }},
            {"a group of the other family only",
             [&] {
                 // The code does exist, but in the family typed earlier, so looking it up without
                 // regard to the family would wrongly accept it.
                 return typeCell(p.grdOutrosParametrosGrupoExecoesCODIGO_GRUPO,
                                 QString::number(static_cast<int>(onlyInBig)));
             },
             QStringLiteral("Grupo não cadastrado!"),
             [&] { EXPECT_TRUE(field(p.Q_BaseGrupo, "CODIGO_GRUPO").isNull()); }},
            {"the group search offers the family's groups",
             [&] {
                 EXPECT_EQ(pickInLookup(Value(inSmall),
                                        [&] { p.grdOutrosParametrosGrupoExecoesCODIGO_GRUPO->pressButton(); }),
                           smallGroups);
                 return true;
             },
             {},
             [&] {
                 EXPECT_EQ(field(p.Q_BaseGrupo, "CODIGO_GRUPO").toFloat(), inSmall);
                 EXPECT_FALSE(field(p.Q_BaseGrupo, "NOME_GRUPO").isNull());
             }},
            {"a reference price of a grouped product",
             [&] {
                 p.pgOutrosParametros->setCurrentWidget(p.TabSheet3);
                 p.btnOutrosParametrosAddRef->click();
                 return typeCell(p.cxGridDBColumn3, codeOf(grouped));
             },
             {},
             [&] {
                 // The band of a price comes from the product's ID_GRUPO in the KORVA_PCP tables,
                 // while the group exceptions above go by family and group codes in KORVA_MAT. The
                 // two sets of families and groups must not be mixed up.
                 EXPECT_EQ(field(p.Q_BaseCustoReferencia, "GRUPO"),
                           stored("SELECT g.DESCRICAO FROM KORVA_PCP.GRUPO g JOIN KORVA_VEN.PRODUTO p ON p.ID_GRUPO = "
                                  "g.ID_GRUPO WHERE p.SEQUENCIAL_PRODUTO = " + n(grouped)));
                 EXPECT_FALSE(field(p.Q_BaseCustoReferencia, "FAMILIA").isNull());
             }},
            {"then a product of no group: no band of the former",
             [&] { return typeCell(p.cxGridDBColumn3, codeOf(ungrouped)); }, {},
             [&] {
                 EXPECT_EQ(field(p.Q_BaseCustoReferencia, "ID_PRODUTO").toFloat(), ungrouped);
                 // A product without a group has to clear these fields; otherwise the price would
                 // stay in the band of the product typed before.
                 EXPECT_TRUE(field(p.Q_BaseCustoReferencia, "FAMILIA").isNull());
                 EXPECT_TRUE(field(p.Q_BaseCustoReferencia, "GRUPO").isNull());
             }},
            {"a product chosen in the search",
             [&] {
                 // The search is by product code, its first column, while the row that results is
                 // checked by the product's key.
                 pickInLookup(Value(stored("SELECT CODIGO_PRODUTO FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = " +
                                           n(grouped))),
                              [&] { p.cxGridDBColumn3->pressButton(); });
                 return true;
             },
             {}, [&] { EXPECT_EQ(field(p.Q_BaseCustoReferencia, "ID_PRODUTO").toFloat(), grouped); }},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            // Cleared per case, so the texts compared below belong to this case alone.
            responder.clear();
            const bool accepted = c.type();
            if (c.refusal.isEmpty()) {
                EXPECT_TRUE(accepted);
                EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(" | ").toStdString();
            } else {
                EXPECT_FALSE(accepted);
                EXPECT_EQ(responder.texts(), QStringList{c.refusal});
            }
            c.check();
        }
        responder.clear();
        // Queued for the save question that leaving brings up; the typed rows are dropped and
        // never stored.
        responder.answer(widgets::kResultNo);  // leaving with rows typed
        window->B_Sair->click();
    });
    EXPECT_EQ(responder.texts(), QStringList{kSaveQuestion});
}

// Prices are grouped by family, then by group, and the bands must be open both after loading and
// after a price has moved to another band.
TEST_F(OtherParametersTest, ReferencePricesInBandsOfFamilyAndGroupAllOpen)
{
    start();
    const double period = periodOf(1, "DATA_FINAL IS NULL");
    const double ungrouped = storedNumber("SELECT MIN(SEQUENCIAL_PRODUTO) FROM KORVA_VEN.PRODUTO WHERE ID_GRUPO IS NULL");
    // Inserted before the window opens, so it is part of the first load. The fixed key serves to
    // find the same row again after its product was changed.
    observer->execute("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA (ID_BASE_CUSTO_REFERENCIA, ID_BASE_CUSTO, "
                      "ID_PRODUTO, PRECO_UNITARIO) VALUES (990001, " + n(period) + ", " + n(ungrouped) + ", 9.9)");
    inWindow(period, [&] {
        OtherParameters &p = o();
        p.pgOutrosParametros->setCurrentWidget(p.TabSheet3);
        widgets::GridView *grid = p.grdOutrosParametrosReferencia;
        const auto allOpen = [&] {
            QAbstractItemModel *m = grid->model();
            // Goes down through the bands only: an index without children is a price row and is
            // skipped. The call with the empty index starts at the top level without checking it.
            // A std::function is used because the lambda has to call itself.
            std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
                for (int r = 0; r < m->rowCount(parent); ++r) {
                    const QModelIndex i = m->index(r, 0, parent);
                    if (m->hasChildren(i)) {
                        EXPECT_TRUE(grid->isExpanded(i)) << m->data(i).toString().toStdString();
                        walk(i);
                    }
                }
            };
            walk({});
        };
        ASSERT_TRUE(grid->isGrouped());
        // The dataset counts prices and not bands, so grouping must leave this number equal to the
        // stored one.
        EXPECT_EQ(p.Q_BaseCustoReferencia->recordCount(),
                  storedNumber("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = " +
                               n(period)));
        allOpen();
        // The product of no group is in the band of the empty family and group.
        ASSERT_TRUE(p.Q_BaseCustoReferencia->locate("ID_PRODUTO", {Value(ungrouped)}));
        const QModelIndex row = grid->viewIndex(p.Q_BaseCustoReferencia->recNo(), p.cxGridDBColumn3->index());
        // The parent of a price row is its group band and the parent of that is the family band.
        // With empty values the trimmed captions are just the labels.
        const QModelIndex band = row.parent();
        EXPECT_EQ(p.grdOutrosParametrosReferencia->groupingModel()->groupCaption(band).trimmed(), "Grupo:");
        EXPECT_EQ(p.grdOutrosParametrosReferencia->groupingModel()->groupCaption(band.parent()).trimmed(), "Família:");
        // A price given a product of another band moves there, and that band is open too.
        grid->collapseAllGroups();
        p.btnOutrosParametrosModRefClick();
        // The new product has a group, so the price must leave the empty band, and has no price in
        // the period yet, so the change makes no duplicate.
        const double other = storedNumber("SELECT MAX(SEQUENCIAL_PRODUTO) FROM KORVA_VEN.PRODUTO WHERE ID_GRUPO IS NOT "
                                          "NULL AND SEQUENCIAL_PRODUTO NOT IN (SELECT ID_PRODUTO FROM "
                                          "KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = " + n(period) + ")");
        ASSERT_TRUE(typeCell(p.cxGridDBColumn3, QString::fromStdString(stored(
                                                    "SELECT CODIGO_PRODUTO FROM KORVA_VEN.PRODUTO WHERE "
                                                    "SEQUENCIAL_PRODUTO = " + n(other)).toText())));
        p.Q_BaseCustoReferencia->post();
        allOpen();
        EXPECT_EQ(storedNumber("SELECT ID_PRODUTO FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO_REFERENCIA "
                               "= 990001"),
                  other);
        window->B_Sair->click();
    });
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(" | ").toStdString();
}

// ---------------------------------------------------------------- refused writes

TEST_F(OtherParametersTest, ARowChangedByAnotherUserIsKeptPendingAndDroppedOnlyWhenTheUserSays)
{
    // Each case names a table, its key column, a figure to change and the dataset that shows the
    // table. `exception` marks the datasets that follow the market row; these need a market that
    // has exceptions.
    const struct {
        const char *what;
        const char *table, *key, *figure;
        std::function<data::Query *(OtherParameters &)> dataset;
        bool exception;
    } cases[] = {
        {"a market", "BASE_CUSTO_MERCADO", "ID_BASE_CUSTO_MERCADO", "ICMS",
         [](OtherParameters &p) { return p.Q_BaseCustoMercado; }, false},
        {"a product exception", "PRODUTO_MERCADO", "ID_PRODUTO_MERCADO", "ICMS_DEB",
         [](OtherParameters &p) { return p.Q_ProdutoMercado; }, true},
        {"a group exception", "BASE_CUSTO_GRUPO", "ID_BASE_CUSTO_GRUPO", "COMISSAO",
         [](OtherParameters &p) { return p.Q_BaseGrupo; }, true},
        {"an ICMS credit", "BASE_CUSTO_UF", "ID_BASE_CUSTO_UF", "APROVEITAMENTO_CREDITO",
         [](OtherParameters &p) { return p.Q_BaseUF; }, false},
        {"a reference price", "BASE_CUSTO_REFERENCIA", "ID_BASE_CUSTO_REFERENCIA", "PRECO_UNITARIO",
         [](OtherParameters &p) { return p.Q_BaseCustoReferencia; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        const double period = periodOf(1, "DATA_FINAL IS NULL");
        // Declared outside the steps because the stored row is looked up by it once more after the
        // window has closed.
        std::string key;
        inWindow(period, [&] {
            OtherParameters &p = o();
            if (c.exception) clickRow(p.grdOutrosParametrosMercado, rowWithExceptions(period));
            data::Query &q = *c.dataset(p);
            ASSERT_FALSE(q.isEmpty());
            const int market = p.Q_BaseCustoMercado->recNo();
            key = n(q.fieldByName(c.key).asFloat());
            // The window has already read this row, so its copy is out of date from here on and
            // the post below must find out.
            observer->execute(std::string("UPDATE KORVA_CST.") + c.table + " SET " + c.figure + " = 99 WHERE " + c.key +
                              " = " + key);
            q.edit();
            q.fieldByName(c.figure).setFloat(1.25);
            EXPECT_THROW(q.post(), data::RowChangedError);
            // The refused post throws, but what was typed stays as a pending update and the
            // transaction is closed. The user can then try again or give up.
            EXPECT_TRUE(q.updatesPending());
            EXPECT_FALSE(db->inTransaction());
            if (c.exception) {
                // Reading another market's exceptions would drop it: the focus stays.
                responder.clear();
                // Any row other than the current one will do: row 1 from row 0, row 0 from
                // elsewhere.
                clickRow(p.grdOutrosParametrosMercado, market == 0 ? 1 : 0);
                EXPECT_EQ(p.Q_BaseCustoMercado->recNo(), market);
                EXPECT_TRUE(q.updatesPending());
                EXPECT_EQ(responder.texts().size(), 1) << responder.texts().join(" | ").toStdString();
            }
            // The save tries it again and stays open while it is refused.
            responder.clear();
            window->B_Grava->click();
            EXPECT_TRUE(window->isVisible());
            // The second try is refused for the same reason, with one message, and the typed
            // figure is still pending afterwards.
            EXPECT_EQ(responder.texts().size(), 1) << responder.texts().join(" | ").toStdString();
            EXPECT_TRUE(q.updatesPending());
            responder.clear();
            // Only this No to the save question drops the pending figure; the checks before it
            // show that nothing else did.
            responder.answer(widgets::kResultNo);
            window->B_Sair->click();
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(responder.texts(), QStringList{kSaveQuestion});
            EXPECT_FALSE(q.updatesPending());
        });
        // The other user's 99 is still stored, so the 1.25 typed here never overwrote it.
        EXPECT_EQ(storedNumber(std::string("SELECT ") + c.figure + " FROM KORVA_CST." + c.table + " WHERE " + c.key +
                               " = " + key),
                  99);
        TearDown();
    }
}

// ---------------------------------------------------------------- locks, formats

TEST_F(OtherParametersTest, AViewOnlyUserOrACalculatedPeriodChangesNothing)
{
    // Two reasons for a lock are tried, a user who may only look and a period with a calculation
    // date. The third case is the counterpart: the same user as in the second, in a period where
    // the controls must be enabled.
    const struct {
        const char *user;
        const char *period;
        bool locked;
    } cases[] = {
        {"CONSULTA.CUSTOS", "DATA_FINAL IS NULL", true},
        {"ANA.SILVA", "DATA_APURACAO IS NOT NULL", true},
        {"ANA.SILVA", "DATA_APURACAO IS NULL AND DATA_FINAL IS NULL", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.period);
        start(c.user);
        const double period = periodOf(1, c.period);
        const bool viewOnly = std::string(c.user) == "CONSULTA.CUSTOS";
        // Five row counts joined by bars, such as 5|3|2|4|6|, followed by the ICMS total. The
        // counts show rows added or removed, the total shows whether the 77 tried on a market got
        // through.
        const auto snapshot = [&] {
            std::string s;
            for (const char *t : {"BASE_CUSTO_MERCADO", "PRODUTO_MERCADO", "BASE_CUSTO_GRUPO", "BASE_CUSTO_UF",
                                  "BASE_CUSTO_REFERENCIA"})
                s += n(storedNumber(std::string("SELECT COUNT(*) FROM KORVA_CST.") + t + " WHERE ID_BASE_CUSTO = " +
                                    n(period))) + "|";
            return s + stored("SELECT SUM(ICMS) FROM KORVA_CST.BASE_CUSTO_MERCADO WHERE ID_BASE_CUSTO = " + n(period))
                           .toText();
        };
        const std::string before = snapshot();
        responder.clear();
        // The Yes is left in the queue on purpose. A question that did come would use it up, and
        // the count of pending answers at the end would then be 0 and not 1.
        responder.answer(widgets::kResultYes);  // for a question that must not come
        inWindow(period, [&] {
            OtherParameters &p = o();
            for (QToolButton *b : p.findChildren<QToolButton *>()) {
                // The tab bars' own arrows are no buttons of the window; the import is enabled with its dialog only.
                if (!b->objectName().startsWith(QLatin1String("b")) || b == p.btnImportar) continue;
                // The layout report only shows a page: a calculated period lets it be read.
                const bool off = b == p.b_leiauteImportacao ? viewOnly : c.locked;
                EXPECT_EQ(b->isEnabled(), !off) << b->objectName().toStdString();
            }
            for (widgets::GridView *g : {p.grdOutrosParametrosMercado, p.grdOutrosParametrosExcecoes,
                                         p.grdOutrosParametrosGrupoExecoes, p.grdOutrosParametrosCredito,
                                         p.grdOutrosParametrosReferencia})
                EXPECT_EQ(g->isReadOnly(), c.locked) << g->objectName().toStdString();
            if (!c.locked) {
                window->B_Sair->click();
                // Leaves the lambda only; the checks after inWindow run for this case too.
                return;
            }
            // Every way in, handlers run by code included.
            p.btnOutrosParametrosAddMercadoClick();
            p.btnOutrosParametrosExcMercadoClick();
            p.btnOutrosParametrosAddProdExcecoesClick();
            p.btnOutrosParametrosExcGrupoExcecoesClick();
            p.btnOutrosParametrosAddCreditoClick();
            p.btnOutrosParametrosExcRefClick();
            p.btnGrupoObterInfICMSClick();
            p.grdOutrosParametrosExcecoesID_PRODUTOPropertiesButtonClick();
            for (data::Query *q : {p.Q_BaseCustoMercado, p.Q_BaseUF, p.Q_BaseCustoReferencia}) {
                EXPECT_EQ(q->state(), DatasetState::Browse) << q->objectName;
                // The datasets guard themselves too: an edit may begin, but post and remove end in
                // Abort. The cancel in between drops the refused edit, so that remove is tried
                // from a clean row.
                q->edit();
                q->fieldByName(q == p.Q_BaseUF ? "APROVEITAMENTO_CREDITO" : q == p.Q_BaseCustoMercado ? "ICMS"
                                                                                                         : "PRECO_UNITARIO")
                    .setFloat(77);
                EXPECT_THROW(q->post(), widgets::Abort) << q->objectName;
                q->cancel();
                EXPECT_THROW(q->remove(), widgets::Abort) << q->objectName;
            }
            // The save handler is run in the locked window as well and must write nothing, which
            // the snapshot after closing confirms.
            window->B_GravaClick();
            window->B_Sair->click();
        });
        EXPECT_EQ(responder.pendingAnswers(), 1) << "no question was asked";
        EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(" | ").toStdString();
        EXPECT_EQ(snapshot(), before);
        TearDown();
    }
}

// Both periods get the same figures, so a difference in what is shown can come only from the
// period's mode.
TEST_F(OtherParametersTest, FiguresShownByTheirFormatsAndTheIndirectCostMode)
{
    start();
    const double perKg = periodOf(1, "DATA_FINAL IS NULL");
    const double fixed = periodOf(3, "DATA_FINAL IS NULL");
    for (double period : {perKg, fixed}) {
        const std::string of = " WHERE ID_BASE_CUSTO = " + n(period);
        const double market = storedNumber("SELECT MIN(ID_MERCADO) FROM KORVA_CST.BASE_CUSTO_MERCADO" + of);
        // With the old exceptions gone, row 0 of each exception grid is the row inserted here.
        observer->execute("DELETE FROM KORVA_CST.PRODUTO_MERCADO" + of);
        observer->execute("DELETE FROM KORVA_CST.BASE_CUSTO_GRUPO" + of);
        // The key is built from the period so that the two inserts do not collide: period 7 gives
        // 990007.
        observer->execute("INSERT INTO KORVA_CST.PRODUTO_MERCADO (ID_PRODUTO_MERCADO, ID_BASE_CUSTO, ID_MERCADO, "
                          "ID_PRODUTO, MOD, ADMINISTRATIVO, ICMS_DEB, FRETE) VALUES (" + n(990000 + period) + ", " +
                          n(period) + ", " + n(market) + ", " + n(freeProduct(period, market)) +
                          ", 1234.5, 0.125, 12, 0.3)");
        observer->execute("INSERT INTO KORVA_CST.BASE_CUSTO_GRUPO (ID_BASE_CUSTO_GRUPO, ID_BASE_CUSTO, ID_MERCADO, "
                          "CODIGO_FAMILIA, CODIGO_GRUPO, CIF, ICMS_DEB) VALUES (" + n(990000 + period) + ", " +
                          n(period) + ", " + n(market) + ", 1, 1, 2, 1234.5)");
        observer->execute("UPDATE KORVA_CST.BASE_CUSTO_MERCADO SET ICMS = 1234.5, DESPESA_EXPORTACAO = 0.5, "
                          "PROCESSO_EXPORTACAO = 3" + of + " AND ID_MERCADO = " + n(market));
    }
    const struct {
        double period;
        const char *kg;
    } cases[] = {{perKg, " /Kg"}, {fixed, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.period);
        inWindow(c.period, [&] {
            OtherParameters &p = o();
            // The market is taken from the parameter of the exceptions on screen, so the market
            // row and the exception rows belong together. It has to be the smallest ID_MERCADO of
            // the period, because that is the one prepared above.
            ASSERT_TRUE(p.Q_BaseCustoMercado->locate("ID_MERCADO", {Value(p.Q_ProdutoMercado->param("id_mercado").value())}));
            const int m = p.Q_BaseCustoMercado->recNo();
            const QString kg = QString::fromLatin1(c.kg);
            // MOD, ADMINISTRATIVO and CIF carry the unit in the per-kilo period only, while FRETE
            // and DESPESA_EXPORTACAO show it in both. Spacing counts, "/ Kg" in one column and
            // "/Kg" in the other. Thousands take a point and decimals a comma: 1234.5 becomes
            // "1.234,50 %" or "1.234,500".
            const struct {
                widgets::GridColumn *column;
                int row;
                QString shown;
            } cells[] = {
                {p.grdOutrosParametrosMercadoICMS, m, "1.234,50 %"},
                {p.grdOutrosParametrosMercadoDESPESA_EXPORTACAO, m, "0,500 / Kg"},
                {p.grdOutrosParametrosMercadoPROCESSO_EXPORTACAO, m, "3,00"},
                {p.grdOutrosParametrosExcecoesMOD, 0, "1.234,500" + kg},
                {p.grdOutrosParametrosExcecoesADMINISTRATIVO, 0, "0,125" + kg},
                {p.grdOutrosParametrosExcecoesICMS_DEB, 0, "12,00 %"},
                {p.grdOutrosParametrosExcecoesFRETE, 0, "0,300 /Kg"},
                {p.grdOutrosParametrosGrupoExecoesCIF, 0, "2,000" + kg},
                {p.grdOutrosParametrosGrupoExecoesICMS_DEB, 0, "1.234,50 %"},
            };
            for (const auto &cell : cells)
                EXPECT_EQ(cell.column->displayText(cell.row), cell.shown) << cell.column->objectName().toStdString();
            window->B_Sair->click();
        });
    }
}

// ---------------------------------------------------------------- ICMS dialog, import layout

TEST_F(OtherParametersTest, TheIcmsDialogIsFollowedByTheExceptionsAsStoredThen)
{
    start();
    const double period = periodOf(1, "DATA_FINAL IS NULL");
    inWindow(period, [&] {
        OtherParameters &p = o();
        const double market = marketAt(p.Q_BaseCustoMercado->recNo());
        const double groups = p.Q_BaseGrupo->recordCount();
        bool shown = false;
        // Armed before the click because the dialog holds the click until it is closed; `shown`
        // tells afterwards whether the dialog really became active.
        QTimer::singleShot(0, &p, [&] {
            QPointer<costing::TF_ParametrosCusteioInfICMS> dialog = p.F_ParametrosCusteioInfICMS;
            ASSERT_TRUE(dialog);
            shown = QTest::qWaitForWindowActive(dialog);
            // Another user adds an exception while the dialog is open; it is cancelled.
            observer->execute("INSERT INTO KORVA_CST.BASE_CUSTO_GRUPO (ID_BASE_CUSTO_GRUPO, ID_BASE_CUSTO, ID_MERCADO, "
                              "CODIGO_FAMILIA, CODIGO_GRUPO, ICMS_DEB) SELECT 990001, " + n(period) + ", " + n(market) +
                              ", g.CODIGO_FAMILIA, g.CODIGO_GRUPO, 1 FROM KORVA_MAT.GRUPO g WHERE NOT EXISTS (SELECT 1 "
                              "FROM KORVA_CST.BASE_CUSTO_GRUPO b WHERE b.ID_BASE_CUSTO = " + n(period) +
                              " AND b.ID_MERCADO = " + n(market) + " AND b.CODIGO_FAMILIA = g.CODIGO_FAMILIA AND "
                              "b.CODIGO_GRUPO = g.CODIGO_GRUPO) AND g.CODIGO_FAMILIA = 1 AND g.CODIGO_GRUPO = "
                              "(SELECT MIN(CODIGO_GRUPO) FROM KORVA_MAT.GRUPO x WHERE x.CODIGO_FAMILIA = 1 AND NOT "
                              "EXISTS (SELECT 1 FROM KORVA_CST.BASE_CUSTO_GRUPO b WHERE b.ID_BASE_CUSTO = " +
                              n(period) + " AND b.ID_MERCADO = " + n(market) + " AND b.CODIGO_FAMILIA = 1 AND "
                              "b.CODIGO_GRUPO = x.CODIGO_GRUPO))");
            dialog->B_Sair->click();
        });
        p.btnGrupoObterInfICMS->click();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(p.F_ParametrosCusteioInfICMS.isNull()) << "released";
        // One more than before although the dialog was cancelled, so the exceptions are read again
        // however it ends.
        EXPECT_EQ(p.Q_BaseGrupo->recordCount(), groups + 1);
        window->B_Sair->click();
    });
}

// The page is checked in two ways: the preview opened by the button gives the number of pages, and
// a report built here directly gives the texts, positions and sample rows.
TEST_F(OtherParametersTest, ImportLayoutIsOnePageWithTheTextsInPlaceAndTheSamplesOfThePeriod)
{
    start();
    const double period = periodOf(1, "DATA_FINAL IS NULL");
    // The period's prices, in code order, as the sample sheet shows them.
    std::vector<std::string> codes;
    {
        data::Query q(*observer);
        q.sql().setText("SELECT p.CODIGO_PRODUTO FROM KORVA_CST.BASE_CUSTO_REFERENCIA r JOIN KORVA_VEN.PRODUTO p ON "
                        "p.SEQUENCIAL_PRODUTO = r.ID_PRODUTO WHERE r.ID_BASE_CUSTO = " + n(period) +
                        " ORDER BY p.CODIGO_PRODUTO");
        q.open();
        for (q.first(); !q.eof(); q.next()) codes.push_back(q.field(0).asText());
    }
    ASSERT_FALSE(codes.empty());
    inWindow(period, [&] {
        OtherParameters &p = o();
        // Starts at a number no preview can give, so a preview that never appeared fails the check
        // for one page.
        int pages = -1;
        QTimer::singleShot(0, &p, [&] {
            // The preview is found as the active modal widget, and the cast makes sure it is the
            // expected window and not some message box.
            auto *preview = qobject_cast<framework::TF_Preview *>(QApplication::activeModalWidget());
            ASSERT_NE(preview, nullptr);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(preview));
            // Lays the pages out again before they are counted.
            preview->ppViewer1->updatePreview();
            pages = preview->ppViewer1->pageCount();
            preview->B_Sair->click();
        });
        p.b_leiauteImportacao->click();
        EXPECT_EQ(pages, 1);

        costing::ImportLayoutReport report(*p.q_layout, *db, period);
        // Tops are in millimetres and are compared after adding the same 3.44 to each, so the
        // first text is expected at 33.07. The order must be that of the report, since texts are
        // matched by position.
        const struct {
            const char *text;
            double top;
        } texts[] = {
            {"Leiaute Importação Referência de Mercado", 29.63},
            {"Informações gerais sobre a planilha de importação", 42.86},
            {"Formato Excel, com extensão XLS; também são aceitas as extensões XLSX, ODS e CSV", 48.95},
            {"Colunas: Código do Produto, Descrição do Produto e Valor Referência", 56.09},
            {"Exemplo:", 62.98},
        };
        // An ASSERT because the loop below uses the same index for both lists.
        ASSERT_EQ(report.texts().size(), std::size(texts));
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            EXPECT_EQ(report.texts()[i].text.toStdString(), texts[i].text);
            EXPECT_NEAR(report.texts()[i].mm.top(), 3.44 + texts[i].top, 0.01);
            EXPECT_NEAR(report.texts()[i].mm.left(), 27.25, 0.01);
        }
        EXPECT_NEAR(report.sampleArea().top(), 3.44 + 68.79, 0.01);
        std::vector<std::string> shown;
        for (const auto &r : report.sampleRows()) shown.push_back(r.code.toStdString());
        // The sample may show just the first prices, so the expected list is cut to that length:
        // of 12 codes and 5 sample rows the first 5 are compared. Should the report show more rows
        // than there are codes, the lists differ and the check fails.
        codes.resize(std::min<std::size_t>(codes.size(), shown.size()));
        EXPECT_EQ(shown, codes);
        EXPECT_EQ(report.pageLayout().pageSize().id(), QPageSize::A4);
        EXPECT_EQ(report.pageLayout().margins(), QMarginsF());
        window->B_Sair->click();
    });
}

// Only the tests of OtherParametersBackendTest are repeated per backend; those written with TEST_F
// run once, on the backend the base fixture chooses.
INSTANTIATE_TEST_SUITE_P(Backends, OtherParametersBackendTest, ::testing::ValuesIn(test::backends()),
                         test::BackendName());

}  // namespace
