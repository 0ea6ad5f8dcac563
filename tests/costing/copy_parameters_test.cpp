/*
 * Drives the period-copy dialog through its own buttons, then reads the database to see what was
 * written. The fixture closes unit 6's last period, so a copy to that unit has one expected start,
 * 01/01/2026. Except for the last test, the tests go through onDialog, which selects the source in
 * the main window, opens the dialog on it, sets the destination and runs the test's steps before
 * leaving. Results are read from three places: the recorded messages, the collected errors and the
 * tables. An event filter adds the please-wait windows that came up during the copy.
 */
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QTest>

#include "costing/copy_parameters.h"
#include "groups_fixture.h"
#include "widgets/wait.h"

using namespace korva;
using costing::TF_ParametrosCusteioCopiar;
using data::DateTime;
using data::Value;

namespace {

// The tables whose rows hang from a period.
const char *const kDetailTables[] = {"BASE_CUSTO_LINHA", "BASE_CUSTO_MERCADO", "PRODUTO_MERCADO",
                                     "BASE_CUSTO_GRUPO", "BASE_CUSTO_UF",      "BASE_CUSTO_REFERENCIA"};

// Records where each please-wait window showed.
class WaitWatcher : public QObject {
public:
    // A filter on the application object sees the events of the other objects in its thread, so a
    // wait window is noticed without knowing beforehand who creates it.
    WaitWatcher() { qApp->installEventFilter(this); }
    ~WaitWatcher() override { qApp->removeEventFilter(this); }
    std::vector<QRect> shown;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The geometry is taken at the moment of showing, because the window may be gone by the
        // time the test looks. A window shown twice counts twice.
        if (e->type() == QEvent::Show)
            if (auto *w = qobject_cast<widgets::TF_Wait *>(o)) shown.push_back(w->geometry());
        // Returning true would swallow the event before its receiver got it; the watcher must only
        // look on.
        return false;
    }
};

class CopyDialog : public test::CostingContext {
protected:
    void SetUp() override
    {
        CostingContext::SetUp();
        // Unit 6 (a branch of company 1) ends its chain: its December is closed too.
        exec("UPDATE KORVA_CST.BASE_CUSTO SET DATA_FINAL = :d WHERE ID_UNIDADE = 6 AND DATA_FINAL IS NULL",
             {{"d", Value(DateTime::fromDate(2025, 12, 31))}});
        // Opened after the update, so unit 6's December already has its final date when the window
        // reads the periods. The next start in that chain is 31/12/2025 plus one day, 01/01/2026.
        openMain();
    }

    double period(int unit, DateTime start)
    {
        return number("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = :u AND DATA_INICIAL = :d",
                      {{"u", Value(unit)}, {"d", Value(start)}});
    }
    // Counts the periods of all units, so comparing before and after also notices a row written to
    // the wrong unit.
    double periods() { return number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO"); }

    // Another user opens unit 6's January: what the dialog's checks saw
    // before the question no longer holds after it.
    void openJanuaryElsewhere()
    {
        // The row takes the very unit and first day the pending copy is about to use, so the copy
        // has to fail when it writes.
        execElsewhere("INSERT INTO KORVA_CST.BASE_CUSTO (ID_BASE_CUSTO, ID_UNIDADE, PERIODO, DATA_INICIAL) "
                      "VALUES (987654, 6, '01/2026', :d)",
                      {{"d", Value(DateTime::fromDate(2026, 1, 1))}});
    }

    // Makes `source` the main window's current period, opens the dialog,
    // picks `destination` (0 keeps the default) and runs `steps` in it.
    void onDialog(double source, int destination, const std::function<void(TF_ParametrosCusteioCopiar &)> &steps)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(main->MainTable->locate("ID_BASE_CUSTO", {Value(source)})) << source;
        // Built after the locate, since the dialog takes its default unit from the main window's
        // current period.
        TF_ParametrosCusteioCopiar dialog(main.get());
        whileModal(
            dialog,
            [&] {
                EXPECT_EQ(dialog.cmbEmpresa->keyValue().toFloat(), main->MainTable->fieldByName("ID_UNIDADE").asFloat());
                if (destination) dialog.cmbEmpresa->setKeyValue(Value(destination));
                steps(dialog);
                // Ends the modal loop. A failed ASSERT in the steps leaves only their lambda, so
                // this click still happens and exec() can return.
                dialog.B_Sair->click();
            },
            [&] { dialog.exec(); });
    }
};

const DateTime kDec2024 = DateTime::fromDate(2024, 12, 1);
const DateTime kSep = DateTime::fromDate(2025, 9, 1);
const DateTime kNov = DateTime::fromDate(2025, 11, 1);
const DateTime kDec = DateTime::fromDate(2025, 12, 1);
const QString kNaoEncerrado = QStringLiteral(
    "O parâmetro com data de vigência em 01/12/2025, ainda não foi encerrado. Efetue o fechamento antes de fazer a cópia.");

// Each case clicks copy once and must get exactly one error message, with no question asked and no
// period added in any unit.
TEST_P(CopyDialog, RefusesWhenTheDestinationsPeriodsDoNotAllowACopy)
{
    const struct {
        const char *name;
        int sourceUnit;
        DateTime sourceStart;
        int destination;
        QString refusal;
    } cases[] = {
        {"destination without periods", 1, kNov, 12, QStringLiteral("Não existem parâmetros para está unidade!")},
        // The destination's latest period and the source are both open.
        {"no final date to follow", 1, kDec, 1, kNaoEncerrado},
        // The source is closed, but the destination has an open period of its own.
        {"another open period", 1, kNov, 2, kNaoEncerrado},
        {"no period in force on the source's first day", 1, kDec2024, 6,
         QStringLiteral("Não existem parâmetros para esta data, o último parâmetro vigente está dentro do "
                        "período01/12/2025 à 31/12/2025")},
    };
    const double before = periods();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of the previous case would otherwise break the count of one below.
        messages.clear();
        onDialog(period(c.sourceUnit, c.sourceStart), c.destination, [&](TF_ParametrosCusteioCopiar &d) {
            d.SpeedButton1->click();
            ASSERT_EQ(messages.requests().size(), 1u);
            EXPECT_EQ(messages.requests().front().kind, widgets::MessageKind::Error);
            EXPECT_EQ(messages.lastText(), c.refusal);
        });
    }
    EXPECT_EQ(periods(), before);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list. The same form is used throughout these tests.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_P(CopyDialog, CopiesTheSourceAfterTheDestinationsLastFinalDate)
{
    // An older period of unit 6: the copy follows the unit's last period, not the source.
    const double source = period(6, kSep);
    const double before = periods();
    WaitWatcher waits;
    onDialog(source, 0, [&](TF_ParametrosCusteioCopiar &d) {
        const QString question = QStringLiteral(
            "Será inserido um parâmetro com o período de vigência inicial em 01/01/2026. Confirma a operação ?");
        // Declined first: the question appears, but the number of periods stays. The second click
        // must ask the same thing again, which makes two messages in all.
        messages.answer(widgets::kResultNo);
        d.SpeedButton1->click();
        EXPECT_EQ(messages.lastText(), question);
        EXPECT_EQ(periods(), before);

        messages.answer(widgets::kResultYes);
        d.SpeedButton1->click();
        EXPECT_EQ(messages.lastText(), question);
        EXPECT_EQ(messages.texts().size(), 2);
        // The copy ran under a please-wait window laid over the main window,
        // which is gone afterwards; the dialog stays open.
        const QRect m = main->geometry();
        // One window for two clicks: the declined attempt showed none. The ASSERT also guards the
        // front() that follows.
        ASSERT_EQ(waits.shown.size(), 1u);
        // The top edge is 20 pixels lower and the height 20 less, so the bottom edges agree: a
        // main window at y 100, 600 high, gives y 120 and height 580, both ending at 700.
        EXPECT_EQ(waits.shown.front(), QRect(m.x(), m.y() + 20, m.width(), m.height() - 20));
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.Waiting);
        EXPECT_EQ(widgets::activeWaitWindow(), nullptr);
    });
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(periods(), before + 1);
    const double copy = period(6, DateTime::fromDate(2026, 1, 1));
    ASSERT_GT(copy, 0);
    EXPECT_TRUE(scalar("SELECT DATA_FINAL FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :id", {{"id", Value(copy)}})
                    .isNull());
    // Committed at once: nothing is left pending on the connection.
    EXPECT_FALSE(db->inTransaction());

    // The sum over the tables makes sure that something was compared; if the source had no detail
    // rows, every pair would agree at 0.
    double rows = 0;
    for (const char *t : kDetailTables) {
        // The table name is joined into the text because an SQL parameter can stand for a value,
        // not for a table.
        const std::string count = std::string("SELECT COUNT(*) FROM KORVA_CST.") + t + " WHERE ID_BASE_CUSTO = :id";
        const double fromSource = number(count, {{"id", Value(source)}});
        EXPECT_EQ(number(count, {{"id", Value(copy)}}), fromSource) << t;
        rows += fromSource;
    }
    EXPECT_GT(rows, 0);
}

TEST_P(CopyDialog, AFailedCopyWritesNothingAndLeavesAShowingWaitWindowToItsOwner)
{
    const double before = periods();
    // Opened before the watcher exists, so its own showing is not recorded. The empty list at the
    // end then means that the copy put up no second window.
    widgets::WaitScope outer(main.get(), main.get());
    WaitWatcher waits;
    onDialog(period(1, kSep), 6, [&](TF_ParametrosCusteioCopiar &d) {
        // The other user's insert runs while the question is being answered: after the dialog's
        // checks have passed and before the copy writes.
        messages.answer(widgets::kResultYes, [&] { openJanuaryElsewhere(); });
        d.SpeedButton1->click();
        EXPECT_TRUE(d.Waiting);
        EXPECT_EQ(widgets::activeWaitWindow(), outer.window());
    });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("01/01/2026"), std::string::npos) << errors.front();
    // The one added row is the one from openJanuaryElsewhere; the copy itself left none behind.
    EXPECT_EQ(periods(), before + 1) << "only the other user's period";
    EXPECT_FALSE(db->inTransaction());
    EXPECT_TRUE(waits.shown.empty());
    EXPECT_NE(outer.window(), nullptr);
}

// The same collision as above, but with no wait window open beforehand: here the copy shows one
// itself and must take it down although it failed.
TEST_P(CopyDialog, AFailedCopyRemovesItsOwnWaitWindow)
{
    WaitWatcher waits;
    onDialog(period(1, kSep), 6, [&](TF_ParametrosCusteioCopiar &d) {
        messages.answer(widgets::kResultYes, [&] { openJanuaryElsewhere(); });
        d.SpeedButton1->click();
        EXPECT_FALSE(d.Waiting);
    });
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(waits.shown.size(), 1u);
    EXPECT_EQ(widgets::activeWaitWindow(), nullptr);
}

TEST_P(CopyDialog, TheCopyGoesToTheChosenDestination)
{
    // A period of unit 1 copied to unit 6: the new period is unit 6's, follows
    // its chain, and takes the figures but only the production lines unit 6 has.
    const double source = period(1, kSep);
    // Taken before the copy and compared afterwards, so a new period filed under the source's unit
    // instead of the destination's would show.
    const double sourceUnitPeriods = number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1");
    onDialog(source, 6, [&](TF_ParametrosCusteioCopiar &d) {
        messages.answer(widgets::kResultYes);
        d.SpeedButton1->click();
    });
    EXPECT_TRUE(errors.empty()) << errors.front();
    const double copy = period(6, DateTime::fromDate(2026, 1, 1));
    ASSERT_GT(copy, 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1"), sourceUnitPeriods);
    EXPECT_EQ(number("SELECT MOD_ABATE FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :id", {{"id", Value(copy)}}),
              number("SELECT MOD_ABATE FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :id", {{"id", Value(source)}}));
    EXPECT_EQ(number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_MERCADO WHERE ID_BASE_CUSTO = :id", {{"id", Value(copy)}}),
              number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_MERCADO WHERE ID_BASE_CUSTO = :id",
                     {{"id", Value(source)}}));
    // Joins each copied line to its owner and counts those of companies other than 6; the expected
    // number is 0.
    EXPECT_EQ(number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_LINHA bl JOIN KORVA_PCP.LINHA_PRODUCAO lp"
                     " ON lp.ID_LINHA_PRODUCAO = bl.ID_LINHA WHERE bl.ID_BASE_CUSTO = :id AND lp.CODIGO_EMPRESA <> 6",
                     {{"id", Value(copy)}}),
              0);
}

TEST_P(CopyDialog, TheMainWindowsCopyButtonOpensADialogOnTheCurrentPeriod)
{
    ASSERT_TRUE(main->btnCopiar->isVisibleTo(main.get()));
    ASSERT_TRUE(main->MainTable->locate("ID_BASE_CUSTO", {Value(period(6, kSep))}));
    QPointer<TF_ParametrosCusteioCopiar> shown;
    // click() below does not return until the dialog closes, so the checks are queued first and
    // run from the dialog's own event loop.
    QTimer::singleShot(0, main.get(), [&] {
        shown = qobject_cast<TF_ParametrosCusteioCopiar *>(QApplication::activeModalWidget());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->parentWidget(), main.get());
        EXPECT_EQ(shown->cmbEmpresa->keyValue().toFloat(), 6);
        shown->B_Sair->click();
    });
    main->btnCopiar->click();
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Freed when it closed.
    EXPECT_TRUE(shown.isNull());
}

INSTANTIATE_TEST_SUITE_P(Backends, CopyDialog, ::testing::ValuesIn(test::backends()), test::BackendName());

}  // namespace
