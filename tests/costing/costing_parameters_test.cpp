/*
 * Exercises the costing-parameters window as its users do, over a demo database on each backend.
 * The fixture connects a user for a company, shows the window, collects exceptions that reach the
 * handler and answers message boxes from a script. Most checks compare two things: what the
 * window's datasets show, and what a separate query finds stored. Modal windows block the click
 * that opens them, so the steps inside are queued on a timer first. Several tests use a second
 * connection as another user, often from within the answer to a question, to change rows between a
 * check and the write.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "costing/allocation_groups.h"
#include "costing/change_history_window.h"
#include "costing/copy_parameters.h"
#include "costing/costing_parameters.h"
#include "costing/icms_dialog.h"
#include "costing/market_import.h"
#include "costing/period_comparison_window.h"
#include "costing/period_details.h"
#include "costing/period_other_parameters.h"
#include "data/error.h"
#include "data/query.h"
#include "framework/filter_dialog.h"
#include "framework/lookup_dialog.h"
#include "framework/preview.h"
#include "support/demo_database.h"
#include "support/scripted_responder.h"
#include "support/test_databases.h"
#include "widgets/guard.h"
#include "widgets/window_memory.h"

using namespace korva;
using costing::TF_ParametrosCusteio;
using data::DatasetState;
using data::DateTime;
using data::Value;

namespace {

// Any name other than "postgres" selects SQLite.
test::Backend backendOf(const std::string &name)
{
    return name == "postgres" ? test::Backend::Postgres : test::Backend::Sqlite;
}

// The demo ERP database, the module's connection logged in as a demo user of
// a company, and the costing-parameters window shown on it.
class CostingWindow : public ::testing::TestWithParam<std::string> {
public:
    void SetUp() override
    {
        // The previous handler is kept and put back in TearDown. Exceptions that reach the handler
        // end up in `errors`, so a test must look there: they do not fail it by themselves.
        handler = widgets::setExceptionHandler([this](const std::exception &e) { errors.push_back(e.what()); });
        // A global shared by the whole run: the first test creates it, later ones find it and use
        // it again.
        if (!framework::F_PesquisaGlobal5) framework::F_PesquisaGlobal5 = new framework::TF_PesquisaGlobal5;
    }

    void TearDown() override
    {
        // The window goes first, because its datasets work on the connection released next. The
        // handler is restored last, so it still catches what the teardown raises.
        window.reset();
        db.reset();
        widgets::setExceptionHandler(std::move(handler));
    }

    // Connects as `user` working for `company` and shows the window.
    TF_ParametrosCusteio &open(const std::string &user = "ANA.SILVA", double company = 1)
    {
        // Callers may open again within a test. The old window is dropped before its connection,
        // and references to it end here.
        window.reset();
        db.reset();
        db = demo->connect(user);
        data::Query q(*db);
        // The company is set on the connection before the window is built, because the window
        // picks its parent company and lists periods from it.
        q.sql().add(db->dialect().callProcedure("KORVA.PKG_KORVA.SET_EMPRESA", ":empresa"));
        q.param("empresa").setFloat(company);
        q.execute();
        window = std::make_unique<TF_ParametrosCusteio>();
        window->show();
        EXPECT_TRUE(errors.empty()) << errors.front();
        return *window;
    }

    // Gives the first column of the first row, or a null Value when nothing is found, so a caller
    // can tell a deleted row from a stored one. It reads the database, not the window's cached
    // rows.
    Value scalar(const std::string &sql, const std::vector<std::pair<std::string, Value>> &params = {})
    {
        data::Query q(*db);
        q.sql().setText(sql);
        for (const auto &[name, value] : params) q.param(name).setValue(value);
        q.open();
        return q.isEmpty() ? Value() : q.field(0).value();
    }
    // Runs on the window's own connection. Rows the window has already listed do not change with
    // it; tests that need them fresh call B_LocalizaClick.
    void exec(const std::string &sql, const std::vector<std::pair<std::string, Value>> &params = {})
    {
        data::Query q(*db);
        q.sql().setText(sql);
        for (const auto &[name, value] : params) q.param(name).setValue(value);
        q.execute();
    }

    // A period of a unit, by the day it starts.
    double periodId(int unit, DateTime start)
    {
        return scalar("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = :u AND DATA_INICIAL = :d",
                      {{"u", Value(unit)}, {"d", Value(start)}})
            .toFloat();
    }
    // The column name goes into the SQL text, since a parameter cannot stand for a name; it has to
    // be a literal from the tests.
    Value periodColumn(double id, const std::string &column)
    {
        return scalar("SELECT " + column + " FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :id", {{"id", Value(id)}});
    }

    // Keys of a column over the rows of a dataset.
    static std::vector<double> column(data::Query &q, const std::string &field)
    {
        std::vector<double> r;
        // The index is looked up once, and the rows are then read by number, which leaves the
        // current row where it was.
        const int c = q.fieldByName(field).index();
        for (int i = 0; i < q.recordCount(); ++i) r.push_back(q.valueAt(i, c).toFloat());
        return r;
    }

    // Declared before the connection and the window, and members are destroyed in reverse order,
    // so the database outlives both.
    std::unique_ptr<test::DemoDatabase> demo = std::make_unique<test::DemoDatabase>(backendOf(GetParam()));
    std::unique_ptr<data::Connection> db;
    std::unique_ptr<TF_ParametrosCusteio> window;
    test::ScriptedResponder messages;
    std::vector<std::string> errors;
    widgets::ExceptionHandler handler;
};

const DateTime kOct = DateTime::fromDate(2025, 10, 1);
const DateTime kNov = DateTime::fromDate(2025, 11, 1);
const DateTime kDec = DateTime::fromDate(2025, 12, 1);

// ---------------------------------------------------------------- the parent company

TEST_P(CostingWindow, PreselectsTheParentOfTheConnectedCompanyAndListsItsUnitsPeriods)
{
    // Company 2 is a branch of 1, so the list must open on parent 1 with the periods of units 1,
    // 2, 3, 4 and 6. Company 11 leads to 10 in the same way, and 10 leads to itself.
    const struct {
        double company;
        double parent;
        std::vector<double> units;  // with periods, in the list
    } cases[] = {
        // A branch opens on its parent; the parent's own row in FILIAL does not
        // hide the parent's periods, an inactive branch (5) and an associated
        // company (7) are left out.
        {2, 1, {1, 2, 3, 4, 6}},
        {11, 10, {10, 11}},
        // A parent company that is nobody's branch opens on itself.
        {10, 10, {10, 11}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "company " << c.company);
        TF_ParametrosCusteio &w = open("ANA.SILVA", c.company);
        EXPECT_EQ(w.cmbEmpresa->keyValue().toFloat(), c.parent);
        EXPECT_EQ(w.empresaSelecionada().toFloat(), c.parent);
        // A unit appears once per period, so the keys are sorted and reduced to distinct ones
        // before comparing: 2, 1, 2, 1 becomes 1, 2.
        std::vector<double> units = column(*w.MainTable, "ID_UNIDADE");
        std::sort(units.begin(), units.end());
        units.erase(std::unique(units.begin(), units.end()), units.end());
        EXPECT_EQ(units, c.units);
        // Newest first, and the run counts come with each period.
        ASSERT_FALSE(w.MainTable->isEmpty());
        w.MainTable->first();
        EXPECT_EQ(w.MainTable->fieldByName("DATA_INICIAL").asDateTime(), kDec);
        EXPECT_TRUE(w.MainTable->fieldByName("DATA_FINAL").isNull());
        EXPECT_FALSE(w.MainTable->fieldByName("QUANTIDADE_GERADOS").isNull());
        EXPECT_EQ(w.Q_PlanoContas->isEmpty(), false);
        // The chart of accounts follows the parent, not the connected company: it must hold as
        // many rows as the parent has active accounts.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = :e AND ATIVA = 1",
                         {{"e", Value(c.parent)}})
                      .toInteger(),
                  w.Q_PlanoContas->recordCount());
        window.reset();
    }
}

TEST_P(CostingWindow, ChoosingAnotherParentCompanyListsItsPeriods)
{
    TF_ParametrosCusteio &w = open();
    w.cmbEmpresa->setKeyValue(Value(10));
    // Setting the key from code only changes the combo. The handler is called by hand, as when the
    // user closes the drop-down, and that is what relists the periods.
    w.cmbEmpresaCloseUp();
    EXPECT_EQ(w.empresaSelecionada().toFloat(), 10);
    std::vector<double> units = column(*w.MainTable, "ID_UNIDADE");
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    EXPECT_EQ(units, (std::vector<double>{10, 11}));
}

// ---------------------------------------------------------------- period rules

enum class Outcome { Saved, Refused, Failed };

// Runs one change of a final date per case, each on a fresh database, and checks the message, the
// state of the list's dataset, the stored final date and the start of the December period. Unit 2
// begins with a closed November and an open December.
TEST_P(CostingWindow, PeriodRulesBeforeTheSave)
{
    const int Yes = widgets::kResultYes, No = widgets::kResultNo;
    const QString move = QStringLiteral("A data inicial do próximo período aberto 01/12/2025 será alterada para "
                                        "11/12/2025. Confirma a operação ?");
    const struct {
        const char *name;
        DateTime period;                 // start of the period of unit 2 that is changed
        // No value means that the final date is cleared, which reopens the period.
        std::optional<DateTime> final;  // its new final date
        // Prepares the database before the edit, for cases whose starting point differs from the
        // demo data.
        std::function<void(CostingWindow &)> before;
        // Makes a further change to the same row before the save, used to get an error out of the
        // database.
        std::function<void(data::Query &)> alsoChange;
        int answer;                      // to the question; 0 when none is expected
        QString message;                 // the refusal or the question
        Outcome outcome;
        DateTime openStart;              // start of the December period afterwards
    } cases[] = {
        {"final before initial", kNov, DateTime::fromDate(2025, 10, 31), {}, {}, 0,
         QStringLiteral("Atenção! A Data Final não pode ser menor que a Data Inicial do período!"),
         Outcome::Refused, kDec},
        {"final equal to initial closes the open period", kDec, kDec, {}, {}, 0, {}, Outcome::Saved,
         kDec},
        {"reopening while another period is open", kNov, std::nullopt, {}, {}, 0,
         QStringLiteral("Atenção! Não é permitido reabrir este período, pois existe o período iniciado em 01/12/2025 "
                        "aberto."),
         Outcome::Refused, kDec},
        {"reopening when the next period has a final date", kNov, std::nullopt,
         [](CostingWindow &t) {
             // With December closed there is no open period to object to, so the refusal has to
             // come from the rule about later periods with a final date.
             t.exec("UPDATE KORVA_CST.BASE_CUSTO SET DATA_FINAL = :f WHERE ID_UNIDADE = 2 AND DATA_INICIAL = :s",
                    {{"f", Value(DateTime::fromDate(2025, 12, 31))}, {"s", Value(kDec)}});
         },
         {}, 0,
         QStringLiteral("Atenção! Não é possivel alterar a Data Final, pois existe Período posterior com Data Final "
                        "informada!"),
         Outcome::Refused, kDec},
        {"final date of an older period", kOct, DateTime::fromDate(2025, 10, 15), {}, {}, 0,
         QStringLiteral("Atenção! Não é possivel alterar a Data Final, pois existe Período posterior com Data Final "
                        "informada!"),
         Outcome::Refused, kDec},
        {"closing later moves the open period's start", kNov, DateTime::fromDate(2025, 12, 10), {}, {}, Yes, move,
         Outcome::Saved, DateTime::fromDate(2025, 12, 11)},
        {"declining the move keeps the row unsaved", kNov, DateTime::fromDate(2025, 12, 10), {}, {}, No, move,
         Outcome::Refused, kDec},
        {"a failure later in the save rolls the move back", kNov, DateTime::fromDate(2025, 12, 10), {},
         [](data::Query &q) { q.fieldByName("ID_UNIDADE_ABATE").setFloat(99999); }, Yes, move,
         Outcome::Failed, kDec},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Window and connection are released before the database they work on is replaced.
        window.reset();
        db.reset();
        // Earlier cases may have moved December's start or closed a period; a new database gives
        // each case the same beginning.
        demo = std::make_unique<test::DemoDatabase>(backendOf(GetParam()));
        TF_ParametrosCusteio &w = open("ANA.SILVA", 2);
        if (c.before) {
            c.before(*this);
            // The list was read before the preparation changed the table, so it is read again.
            w.B_LocalizaClick();
        }
        messages.clear();
        // Queued only where a question is expected. Cases without one carry 0.
        if (c.answer) messages.answer(c.answer);

        const double id = periodId(2, c.period);
        // Kept from the database, because the refused and failed cases must find exactly this
        // value again.
        const Value finalBefore = periodColumn(id, "DATA_FINAL");
        ASSERT_TRUE(w.MainTable->locate("ID_BASE_CUSTO", {Value(id)}));
        // As the unit-details window saves the period: post, apply and commit in one transaction.
        auto *detalhe = w.detalheUnidade();
        // The details window is not shown in this test, so it is given the list's dataset by hand
        // before its save routine is called.
        detalhe->MainTable = w.MainTable;
        w.MainTable->edit();
        if (c.final)
            w.MainTable->fieldByName("DATA_FINAL").setDateTime(*c.final);
        else
            w.MainTable->fieldByName("DATA_FINAL").clear();
        if (c.alsoChange) c.alsoChange(*w.MainTable);

        std::string failure;
        bool aborted = false;
        try {
            // The outcomes are told apart by how the call ends: returning means saved, Abort means
            // refused after the user was told, another exception means that the save failed on the
            // way.
            detalhe->Grava();
        } catch (const widgets::Abort &) {
            aborted = true;
        } catch (const std::exception &e) {
            failure = e.what();
        }

        // A scripted answer left over would mean that the expected question was never asked.
        EXPECT_EQ(messages.pendingAnswers(), 0);
        if (c.message.isEmpty())
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
        else
            EXPECT_EQ(messages.texts(), QStringList{c.message});
        // Read back from the table, as the dataset still shows the edited date after a refusal.
        const Value finalAfter = periodColumn(id, "DATA_FINAL");
        switch (c.outcome) {
        case Outcome::Saved:
            EXPECT_FALSE(aborted);
            EXPECT_EQ(failure, "");
            EXPECT_EQ(w.MainTable->state(), DatasetState::Browse);
            EXPECT_FALSE(w.MainTable->updatesPending());
            // The saved cases all carry a final date, so the optional may be read here; the two
            // cases without one are refused.
            EXPECT_EQ(finalAfter.toDateTime(), *c.final);
            break;
        case Outcome::Refused:
            EXPECT_TRUE(aborted);
            // A refused row stays in edit, so the user can correct the date instead of typing
            // everything again.
            EXPECT_EQ(w.MainTable->state(), DatasetState::Edit);
            // Whether there is a date is compared before the date itself, so that a null is not
            // read as one.
            EXPECT_EQ(finalAfter.isNull(), finalBefore.isNull());
            if (!finalBefore.isNull()) {
                EXPECT_EQ(finalAfter.toDateTime(), finalBefore.toDateTime());
            }
            break;
        case Outcome::Failed:
            EXPECT_FALSE(aborted);
            // The bad slaughter unit key makes the save fail after the user agreed to the move.
            // November's old end must be back here, and December's old start is checked below.
            EXPECT_NE(failure, "");
            EXPECT_EQ(w.MainTable->state(), DatasetState::Edit);
            EXPECT_EQ(finalAfter.toDateTime(), finalBefore.toDateTime());
            break;
        }
        // Holds for all three outcomes: neither a refusal nor an error may leave a transaction
        // open.
        EXPECT_FALSE(db->inTransaction());
        // Finds the period by its expected start. Closing November on 10/12 moves December to
        // 11/12, so a start that was not moved would find no row for 11/12.
        EXPECT_EQ(periodColumn(periodId(2, c.openStart), "DATA_INICIAL").toDateTime(), c.openStart);
        EXPECT_TRUE(errors.empty());
    }
}

// Opens `period` from the list as "modify the period" does and runs `steps`
// in its details window; the steps close it.
void inPeriodWindow(TF_ParametrosCusteio &w, double period, const std::function<void(costing::TF_ParametrosCusteioUnidadesDetalhe &)> &steps)
{
    // Makes the wanted period current, since the button acts on the current row. On failure only
    // this helper returns, and the calling test continues.
    ASSERT_TRUE(w.MainTable->locate("ID_BASE_CUSTO", {Value(period)})) << period;
    bool ran = false;
    // Must be queued before the click: the click blocks in the modal window, whose event loop then
    // fires this timer.
    QTimer::singleShot(0, [&] {
        auto *d = w.detalheUnidade();
        // If something else came up, the steps are not run on it; `ran` stays false and the check
        // at the end reports it.
        if (QApplication::activeModalWidget() != d) return;
        ran = true;
        steps(*d);
        // The steps ought to close the window. If they did not, it is hidden here so that the
        // click can return and the test ends instead of hanging.
        if (d->isVisible()) {
            ADD_FAILURE() << "the steps left the window open";
            d->hide();
        }
    });
    w.B_ModPeriodo->click();
    EXPECT_TRUE(ran) << "the details window never showed";
}

// Looks the period up by row number, so the current row stays where it is and can be checked
// afterwards. A period not in the list gives an empty date, which matches no expected start.
DateTime listedStart(TF_ParametrosCusteio &w, double period)
{
    data::Query &m = *w.MainTable;
    for (int r = 0; r < m.recordCount(); ++r)
        if (m.valueAt(r, m.fieldByName("ID_BASE_CUSTO").index()).toFloat() == period)
            return m.valueAt(r, m.fieldByName("DATA_INICIAL").index()).toDateTime();
    return DateTime{};
}

// Saves two neighbouring periods in turn. The first save moves the second period's start in the
// database, so a list that kept the old start could write it back with the next save.
TEST_P(CostingWindow, AMovedStartIsListedAtOnceAndNeverWrittenBackStale)
{
    TF_ParametrosCusteio &w = open("ANA.SILVA", 2);
    const double november = periodId(2, kNov), december = periodId(2, kDec);
    const DateTime moved = DateTime::fromDate(2025, 12, 11);

    // Close November on 10/12 and let December start the day after.
    messages.answer(widgets::kResultYes);
    inPeriodWindow(w, november, [&](costing::TF_ParametrosCusteioUnidadesDetalhe &d) {
        // No edit() is needed: the details window has already put the list's dataset into edit
        // when it opens.
        w.MainTable->fieldByName("DATA_FINAL").setDateTime(DateTime::fromDate(2025, 12, 10));
        d.B_Grava->click();
    });
    EXPECT_EQ(periodColumn(december, "DATA_INICIAL").toDateTime(), moved);
    // The moved row is not the one that was saved, so the list has to fetch it without being
    // asked.
    EXPECT_EQ(listedStart(w, december), moved) << "the list still shows the old start";
    EXPECT_EQ(w.MainTable->fieldByName("ID_BASE_CUSTO").asFloat(), november) << "the saved period stays current";

    // Change a rate of December: its start is written as stored, not as first listed.
    inPeriodWindow(w, december, [&](costing::TF_ParametrosCusteioUnidadesDetalhe &d) {
        EXPECT_EQ(w.MainTable->fieldByName("DATA_INICIAL").asDateTime(), moved);
        w.MainTable->fieldByName("MOD_MIUDOS").setFloat(7.25);
        d.B_Grava->click();
    });
    // A save that wrote the start as first listed would put 01/12 back and open a gap after
    // November's end on 10/12.
    EXPECT_EQ(periodColumn(december, "DATA_INICIAL").toDateTime(), moved);
    EXPECT_EQ(periodColumn(december, "MOD_MIUDOS").toFloat(), 7.25);
    EXPECT_EQ(periodColumn(november, "DATA_FINAL").toDateTime(), DateTime::fromDate(2025, 12, 10));
    // One question in all: the second save leaves the final date alone and so has nothing to
    // confirm.
    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Checks two rules at once: no transaction is held while the user thinks, and the start read
// before the question is compared again when it is written.
TEST_P(CostingWindow, NoTransactionWaitsForTheAnswerAndAStartChangedMeanwhileIsNotMoved)
{
    TF_ParametrosCusteio &w = open("ANA.SILVA", 2);
    const double november = periodId(2, kNov), december = periodId(2, kDec);
    const Value novemberEnd = periodColumn(november, "DATA_FINAL");
    // A second connection with its own user, so its changes reach the window only through the
    // database.
    auto other = demo->connect("FERNANDA.COSTA", "Outro usuário");
    // While the question is on screen another user works, and moves December's start himself.
    bool waited = false;
    // The callback runs while the question is up. By then the user has been told 11/12 for
    // December's new start, and the other user sets 05/12.
    messages.answer(widgets::kResultYes, [&] {
        waited = true;
        EXPECT_FALSE(db->inTransaction()) << "a transaction is open while the user is asked";
        data::Query q(*other);
        q.sql().setText("UPDATE KORVA_CST.BASE_CUSTO SET DATA_INICIAL = :d WHERE ID_BASE_CUSTO = :id");
        q.param("d").setDateTime(DateTime::fromDate(2025, 12, 5));
        q.param("id").setFloat(december);
        // Were the first connection holding a write transaction here, this update could run into
        // its lock.
        EXPECT_NO_THROW(q.execute());
    });
    inPeriodWindow(w, november, [&](costing::TF_ParametrosCusteioUnidadesDetalhe &d) {
        w.MainTable->fieldByName("DATA_FINAL").setDateTime(DateTime::fromDate(2025, 12, 10));
        d.B_Grava->click();
        // After an error the window stays open with the edit in it, so the test must leave it by
        // the exit button.
        EXPECT_TRUE(d.isVisible()) << "the refused save closed the window";
        // Queued after the save, for the question that leaving with an unsaved change brings up.
        messages.answer(widgets::kResultNo);
        d.B_Sair->click();  // and drops the change
    });
    EXPECT_TRUE(waited);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), "the row was changed or deleted by another user");
    // Both halves of the save are undone: November keeps its old end, and December keeps the other
    // user's 05/12 rather than the agreed 11/12.
    EXPECT_EQ(periodColumn(november, "DATA_FINAL").toDateTime(), novemberEnd.toDateTime());
    EXPECT_EQ(periodColumn(december, "DATA_INICIAL").toDateTime(), DateTime::fromDate(2025, 12, 5));
    EXPECT_FALSE(db->inTransaction());
}

// Two moments for the other user's change. Before the window opens, it is picked up by reading the
// row again; while the window is open, it makes the save fail.
TEST_P(CostingWindow, APeriodChangedByAnotherUserIsReadAgainOrRefused)
{
    TF_ParametrosCusteio &w = open("ANA.SILVA", 2);
    const double december = periodId(2, kDec);
    auto other = demo->connect("FERNANDA.COSTA", "Outro usuário");
    // Writes one figure of December as the other user, past the window's cached row.
    auto otherSets = [&](const char *column, double v) {
        data::Query q(*other);
        q.sql().setText(std::string("UPDATE KORVA_CST.BASE_CUSTO SET ") + column + " = :v WHERE ID_BASE_CUSTO = :id");
        q.param("v").setFloat(v);
        q.param("id").setFloat(december);
        q.execute();
    };
    // Changed after the list was read: the window opens on the stored row, and
    // saving keeps the other user's figure.
    otherSets("MOD_MIUDOS", 8.5);
    // The list still held the old figure; seeing 8.5 here shows that opening the window read the
    // row afresh.
    inPeriodWindow(w, december, [&](costing::TF_ParametrosCusteioUnidadesDetalhe &d) {
        EXPECT_EQ(w.MainTable->fieldByName("MOD_MIUDOS").asFloat(), 8.5);
        w.MainTable->fieldByName("CIF_MIUDOS").setFloat(1.5);
        d.B_Grava->click();
    });
    // The user changed only CIF_MIUDOS. Had the row been saved as first listed, the other user's
    // 8.5 would be lost.
    EXPECT_EQ(periodColumn(december, "MOD_MIUDOS").toFloat(), 8.5);
    EXPECT_EQ(periodColumn(december, "CIF_MIUDOS").toFloat(), 1.5);
    EXPECT_TRUE(errors.empty()) << errors.front();

    // Changed while the window is open: the save is refused, nothing of it written.
    messages.answer(widgets::kResultNo);
    inPeriodWindow(w, december, [&](costing::TF_ParametrosCusteioUnidadesDetalhe &d) {
        otherSets("MOD_MIUDOS", 9.5);
        w.MainTable->fieldByName("CIF_MIUDOS").setFloat(2.5);
        d.B_Grava->click();
        EXPECT_TRUE(d.isVisible());
        d.B_Sair->click();
    });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), "the row was changed or deleted by another user");
    // The other user's 9.5 stands and CIF_MIUDOS keeps the 1.5 of the first save, so nothing of
    // the refused 2.5 arrived.
    EXPECT_EQ(periodColumn(december, "MOD_MIUDOS").toFloat(), 9.5);
    EXPECT_EQ(periodColumn(december, "CIF_MIUDOS").toFloat(), 1.5);
}

TEST_P(CostingWindow, TheFilterWorksOnThePeriodsList)
{
    TF_ParametrosCusteio &w = open();
    ASSERT_GT(w.MainTable->recordCount(), 0);
    // Takes the unit from the list itself, so at least the current row is sure to match the
    // filter.
    const std::string unit = w.MainTable->fieldByName("ID_UNIDADE").asText();
    framework::TF_FiltroGlobal2 dialog;
    // Filtro blocks while its dialog is open, so the criterion is entered from a timer. One row is
    // added: the field, the operator for equality and the value as text.
    QTimer::singleShot(0, [&] {
        data::Query &q = dialog.Q_Criterio();
        q.append();
        q.fieldByName("campo").setText(w.MainTable->fieldByName("ID_UNIDADE").name());
        q.fieldByName("operador").setText("IGUAL");
        q.fieldByName("valor1").setText(unit);
        q.post();
        dialog.B_OK->click();
    });
    dialog.Filtro(*w.MainTable);
    EXPECT_TRUE(dialog.OK);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    ASSERT_GT(w.MainTable->recordCount(), 0);
    for (double u : column(*w.MainTable, "ID_UNIDADE")) EXPECT_EQ(data::formatNumber(u), unit);
    // Still in the list's order.
    const auto starts = column(*w.MainTable, "ID_BASE_CUSTO");
    // The filter changes the query's text; the ORDER BY must still be its last line, or the
    // condition would have been put behind it.
    EXPECT_EQ(w.MainTable->sql().lines().back(), "ORDER BY DATA_INICIAL DESC, ID_UNIDADE");
    EXPECT_FALSE(starts.empty());
}

// Sends real key presses to the grids and looks at which modal window comes up and on which row.
// The second half checks which menu entries are enabled on each tab.
TEST_P(CostingWindow, EnterAndTheMenuOpenTheCurrentPeriodOrGroup)
{
    enum Tab { Periods, Groups };
    // Which window comes up, for each key, on each tab.
    const struct {
        Tab tab;
        QKeyCombination key;
    } cases[] = {
        {Periods, QKeyCombination(Qt::Key_Return)},
        {Periods, QKeyCombination(Qt::Key_Enter)},
        {Periods, QKeyCombination(Qt::ALT, Qt::Key_Return)},
        {Groups, QKeyCombination(Qt::Key_Return)},
        {Groups, QKeyCombination(Qt::ALT, Qt::Key_Return)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + " " + std::to_string(c.key.toCombined()));
        // A window of its own each time, active as the user's would be.
        TF_ParametrosCusteio &w = open();
        widgets::GridView *grid = c.tab == Periods ? w.cxGrid1DBBandedTableView1 : w.cxGrid2DBTableView1;
        // The two windows have different types, so one is cast to give the conditional a common
        // pointer type.
        QDialog *expected = c.tab == Periods ? static_cast<QDialog *>(w.detalheUnidade()) : w.detalheGrupo();
        w.pgParametros->setCurrentWidget(c.tab == Periods ? w.tbPeriodo : w.tbGrupoRateio);
        w.activateWindow();
        // Focus and shortcuts depend on the window being active, and activation is up to the
        // window system, so the test waits for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        grid->setFocus();
        ASSERT_GT(grid->dataSet()->recordCount(), 1);
        // Uses the second row, because opening the first one by mistake would go unnoticed if the
        // first were current.
        grid->dataSet()->moveTo(1);
        const Value current = grid->dataSet()->field(0).value();
        QWidget *shown = nullptr;
        // A timer object of this turn of the loop, not a static single shot: if the key opened
        // nothing, it is destroyed with `shown` and cannot fire into the next case.
        QTimer closer;
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            shown = QApplication::activeModalWidget();
            // Closes the modal window, whichever it is; keyClick below returns only then.
            if (shown) static_cast<QDialog *>(shown)->reject();
        });
        closer.start(0);
        QTest::keyClick(grid, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(shown, expected);
        // The key must open the current row, not move to the next one first.
        EXPECT_EQ(grid->dataSet()->field(0).value(), current) << "another row was opened";
    }
    // The menu offers no new period (the window has no button for one), but a new group.
    TF_ParametrosCusteio &w = *window;
    w.pgParametros->setCurrentWidget(w.tbPeriodo);
    EXPECT_FALSE(w.Novo1->isEnabled());
    EXPECT_TRUE(w.Altera1->isEnabled());
    w.pgParametros->setCurrentWidget(w.tbGrupoRateio);
    EXPECT_TRUE(w.Novo1->isEnabled());
    w.pgParametros->setCurrentWidget(w.tbObjetoCusto);
    EXPECT_FALSE(w.Altera1->isEnabled());
    EXPECT_FALSE(w.Exclui1->isEnabled());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Places each window on two screen sizes and checks that its frame lies inside, and that what its
// layout needs would fit as well. The windows are built with sample content but mostly not shown.
TEST_P(CostingWindow, EveryWindowFitsALaptopScreen)
{
    TF_ParametrosCusteio &w = open();
    costing::TF_ParametrosCusteioCopiar copy(&w);
    costing::TF_ParametroCustoImportacaoMercado import(&w);
    costing::TF_ParametrosCusteioInfICMS icms(&w, *w.detalheUnidade()->gpbOutrosParametros->Q_BaseCustoMercado);
    framework::TF_FiltroGlobal2 filter(&w);
    framework::TF_Preview preview(&w);
    costing::ImportPlan plan;
    // One problem and one large change, so that the summary has something to list in both parts.
    plan.problems.push_back({7, "C7", true, "Linha 7: o valor de referência está vazio."});
    plan.largestChanges.push_back({11, 100011, 10, 12});
    costing::TF_ResumoImportacaoMercado summary(plan, costing::ImportMode::Sobrepor, &import);
    const double period = w.MainTable->fieldByName("ID_BASE_CUSTO").asFloat();
    costing::TF_ComparacaoPeriodos comparison(period, &w);
    costing::TF_HistoricoAlteracoes history({costing::HistorySubject::Kind::Period, period, {}, {}},
                                            QStringLiteral("COXILHA - UNIDADE CHAPECO - 12/2025"), &w);
    QDialog *windows[] = {&w,       w.detalheUnidade(), w.detalheGrupo(), w.detalheGrupo()->F_ParametrosCusteioDetalhesGrupoDistribuicao,
                          &copy,    &import,            &icms,            &filter,
                          &preview, framework::F_PesquisaGlobal5, &summary, &comparison,
                          &history};
    // 1366 x 768 less a task bar, and the same at 150 %.
    for (const QRect screen : {QRect(0, 0, 1366, 728), QRect(0, 0, 911, 485)}) {
        for (QDialog *d : windows) {
            SCOPED_TRACE(d->objectName().toStdString() + " on " + std::to_string(screen.width()));
            // Starts from an empty memory, so the place comes from the screen given and not from
            // where a user once left the window.
            widgets::WindowMemory({}).place(*d, screen);
            // geometry() leaves out the title bar and borders, so these are added before asking
            // whether the window is on the screen.
            const QRect frame = d->geometry().marginsAdded(widgets::frameMargins(*d));
            EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                                << frame.height();
            // What the layouts need still fits: nothing is pushed off the screen when shown.
            const QSize need = d->minimumSizeHint().expandedTo(d->minimumSize()).grownBy(widgets::frameMargins(*d));
            EXPECT_LE(need.width(), screen.width());
            EXPECT_LE(need.height(), screen.height());
            // Controls may scroll up and down on a small screen, never sideways.
            if (const auto *client = d->findChild<QWidget *>(QStringLiteral("clientArea"))) {
                // The scrolling part may be taller than the window, but its least width must fit,
                // or a sideways scroll bar would be needed.
                EXPECT_LE(client->minimumSizeHint().width(), d->width());
            }
        }
    }

    // The history's columns share the width it first shows with: on a screen no wider than
    // 1366 x 768 at 150 % (the test's), the new values are in sight.
    history.show();
    // Read after show(), since the columns get their share of the width only then.
    const QHeaderView *header = history.trvHistorico->header();
    const int viewport = history.trvHistorico->viewport()->width();
    EXPECT_LE(viewport, 911);
    EXPECT_GE(header->sectionSize(costing::HistoryModel::After), 60);
    // At least 60 pixels of the new-value column are visible: if it starts at 700, the viewport
    // must be 760 wide or more.
    EXPECT_LE(header->sectionViewportPosition(costing::HistoryModel::After) + 60, viewport);
    history.hide();

    // The import's summary places itself when it shows, as the module's windows do.
    costing::TF_ResumoImportacaoMercado shown(plan, costing::ImportMode::Atualizar, &import);
    shown.show();
    const QRect frame = shown.geometry().marginsAdded(widgets::frameMargins(shown));
    EXPECT_TRUE(framework::availableArea(shown).contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    shown.hide();
}

TEST_P(CostingWindow, NewPeriodRowTakesItsKeyFromTheSequence)
{
    TF_ParametrosCusteio &w = open();
    const double highest = scalar("SELECT MAX(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO").toFloat();
    // The key is given when the row is inserted, before anything is saved, so it can be read at
    // once.
    w.MainTable->insert();
    const double first = w.MainTable->fieldByName("ID_BASE_CUSTO").asFloat();
    EXPECT_GT(first, highest);
    w.MainTable->cancel();
    w.MainTable->insert();
    // The cancelled row has used up its number; the next insert must get a higher one rather than
    // the same again.
    EXPECT_GT(w.MainTable->fieldByName("ID_BASE_CUSTO").asFloat(), first);
    w.MainTable->cancel();
}

// ---------------------------------------------------------------- allocation groups

TEST_P(CostingWindow, NewGroupDefaultsAccountCheckAndImmediateSave)
{
    // Follows one new group from its defaults through a refused post and the account check to the
    // stored row, all on the same inserted row.
    TF_ParametrosCusteio &w = open();
    data::Query &g = *w.Q_GrupoRateio;
    const double groups = g.recordCount();
    const double highestOrder = scalar("SELECT MAX(ORDEM_CALCULO) FROM KORVA_CST.GRUPO_RATEIO").toFloat();
    const double highestKey = scalar("SELECT MAX(ID_GRUPO_RATEIO) FROM KORVA_CST.GRUPO_RATEIO").toFloat();

    g.append();
    const double id = g.fieldByName("ID_GRUPO_RATEIO").asFloat();
    EXPECT_GT(id, highestKey);
    EXPECT_EQ(g.fieldByName("UNIDADE_MEDIDA").asText(), "P");
    EXPECT_EQ(g.fieldByName("METODO_RATEIO").asText(), "DF");
    EXPECT_EQ(g.fieldByName("SITUACAO").asText(), "P");
    EXPECT_EQ(g.fieldByName("PERCENTUAL_DISTRIBUIR").asFloat(), 100);
    // A new group goes to the end of the calculation: if the highest order is 8, it gets 9.
    EXPECT_EQ(g.fieldByName("ORDEM_CALCULO").asFloat(), highestOrder + 1);
    g.fieldByName("DESCRICAO").setText("RATEIO AR COMPRIMIDO");

    // No account: refused, still being inserted.
    EXPECT_THROW(g.post(), widgets::Abort);
    EXPECT_EQ(messages.lastText(), QStringLiteral("Atenção! Informe a conta contábil!"));
    // The row is still being inserted, which is what lets the test fill in the account and post
    // again below.
    EXPECT_EQ(g.state(), DatasetState::Insert);

    // The grid itself takes no typing: groups change in the group window,
    // which checks the account fully.
    widgets::DatasetModel *model = w.cxGrid2DBTableView1->datasetModel();
    const QModelIndex cell = model->index(g.recNo(), w.cxGrid2DBTableView1CONTA->index());
    // Checked at both levels, the view's own setting and the flags the model gives for the cell,
    // as either could let typing in.
    EXPECT_FALSE(w.cxGrid2DBTableView1->isEditable());
    EXPECT_FALSE(model->flags(cell) & Qt::ItemIsEditable);

    // The account check: an account of another company's chart is refused and cleared.
    const double foreign = scalar("SELECT MAX(CONTA) FROM KORVA_FIS.CONTA_CONTABIL").toFloat() + 1;
    // One above the highest account number in the whole table, so that no chart contains it.
    messages.clear();
    EXPECT_THROW(w.cxGrid2DBTableView1CONTAPropertiesValidate(QString::number(foreign)), widgets::Abort);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("ATENÇÃO! Conta não cadastrada para essa empresa.")});
    EXPECT_EQ(messages.requests().back().kind, widgets::MessageKind::Warning);
    // The number, its key and its description are cleared together; a leftover key would otherwise
    // be saved under another number.
    for (const char *f : {"CONTA", "CODIGO_CONTA_CONTABIL", "DESCRICAO_CONTA"}) EXPECT_TRUE(g.fieldByName(f).isNull()) << f;

    // The parent company's account fills in its key and description.
    data::Query acc(*db);
    acc.sql().setText("SELECT CONTA, CODIGO_CONTA_CONTABIL, DESCRICAO FROM KORVA_FIS.CONTA_CONTABIL"
                      " WHERE CODIGO_EMPRESA = 1 AND TIPO_CLASSIFICACAO = 'C' ORDER BY CLASSIFICACAO DESC");
    acc.open();
    ASSERT_FALSE(acc.isEmpty());
    messages.clear();
    g.fieldByName("CONTA").setFloat(acc.field(0).asFloat());
    // The handler gets the text as the user would have typed it and has to find the key and the
    // description itself.
    w.cxGrid2DBTableView1CONTAPropertiesValidate(QString::fromStdString(data::formatNumber(acc.field(0).asFloat())));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(g.fieldByName("CONTA").asFloat(), acc.field(0).asFloat());
    EXPECT_EQ(g.fieldByName("CODIGO_CONTA_CONTABIL").asFloat(), acc.field(1).asFloat());
    EXPECT_EQ(g.fieldByName("DESCRICAO_CONTA").asText(), acc.field(2).asText());

    // Posted: written at once, nothing left in the cache.
    g.post();
    EXPECT_FALSE(g.updatesPending());
    // Joins three columns into one text to check them in a single read: "DF", "P" and "P" give
    // "DFPP".
    EXPECT_EQ(scalar("SELECT METODO_RATEIO || UNIDADE_MEDIDA || SITUACAO FROM KORVA_CST.GRUPO_RATEIO"
                     " WHERE ID_GRUPO_RATEIO = :id",
                     {{"id", Value(id)}})
                  .toText(),
              "DFPP");
    EXPECT_EQ(scalar("SELECT CODIGO_CONTA_CONTABIL FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :id",
                     {{"id", Value(id)}})
                  .toFloat(),
              acc.field(1).asFloat());
    EXPECT_EQ(g.recordCount(), groups + 1);
    EXPECT_TRUE(errors.empty());
}

// A description that came in longer than the column holds (set by code: the
// edits stop typing at the limit) is refused by the database on leaving the
// row: the user reads the field and its limit, and the grid shows what the
// database holds, with nothing left waiting.
TEST_P(CostingWindow, ATooLongDescriptionNamesTheFieldAndTheGridShowsTheStoredOne)
{
    TF_ParametrosCusteio &w = open();
    data::Query &g = *w.Q_GrupoRateio;
    w.pgParametros->setCurrentWidget(w.tbGrupoRateio);
    widgets::GridView *grid = w.cxGrid2DBTableView1;
    widgets::GridColumn *descricao = grid->columnByField("DESCRICAO");
    ASSERT_NE(descricao, nullptr);
    grid->setFocus();
    // Puts the focus on the second row, so that the down key has somewhere to go and leaving the
    // row is what triggers the write.
    grid->setCurrentIndex(grid->viewIndex(1, descricao->index()));
    const Value id = g.fieldByName("ID_GRUPO_RATEIO").value();
    const QString stored = descricao->displayText(1);

    g.edit();
    // 130 characters against the column's limit of 100, set in code and so past any limit of the
    // editor.
    g.fieldByName("DESCRICAO").setText(std::string(130, 'D'));
    messages.clear();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Descrição: no máximo 100 caracteres.")});
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The grid is back to the stored text: the refused value is dropped, not kept for another try.
    EXPECT_EQ(descricao->displayText(1), stored);
    EXPECT_EQ(grid->focusedRow(), 1) << "the row is left only once it is written";
    EXPECT_FALSE(g.updatesPending());
    EXPECT_EQ(scalar("SELECT DESCRICAO FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :id", {{"id", id}}).toText(),
              stored.toStdString());
}

TEST_P(CostingWindow, AccountPickedInTheLookupIsSavedOnTabChangeAndEditsOnClosing)
{
    TF_ParametrosCusteio &w = open();
    data::Query &g = *w.Q_GrupoRateio;
    w.pgParametros->setCurrentWidget(w.tbGrupoRateio);
    g.moveTo(1);
    // Moves the grid's focus to the same row as the dataset, on the account column, whose button
    // is pressed below.
    w.cxGrid2DBTableView1->setCurrentIndex(w.cxGrid2DBTableView1->viewIndex(1, w.cxGrid2DBTableView1CONTA->index()));
    const double id = g.fieldByName("ID_GRUPO_RATEIO").asFloat();
    // Reads the stored group, so it tells what was written and not what the dataset holds.
    auto groupColumn = [&](const char *c) {
        return scalar(std::string("SELECT ") + c + " FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :id",
                      {{"id", Value(id)}});
    };

    // The lookup lists the parent company's chart only; the account chosen there fills the row.
    Value chosenKey, chosenDescription;
    // Queued before the button is pressed, because pressing it blocks in the lookup.
    QTimer::singleShot(0, [&] {
        framework::TF_PesquisaGlobal5 &dlg = *framework::F_PesquisaGlobal5;
        if (QApplication::activeModalWidget() != &dlg) return;
        // As many rows as company 1 has accounts, which shows that the lookup is limited to the
        // parent company.
        EXPECT_EQ(dlg.Query()->recordCount(),
                  scalar("SELECT COUNT(*) FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1").toInteger());
        dlg.Query()->moveTo(dlg.Query()->recordCount() - 1);
        // The lookup shows the account number, while the group stores the account's key; the
        // expected key is therefore looked up separately.
        chosenKey = scalar("SELECT CODIGO_CONTA_CONTABIL FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1"
                           " AND CONTA = :c",
                           {{"c", dlg.Query()->field(0).value()}});
        chosenDescription = dlg.Query()->field(1).value();
        dlg.B_OK->click();
    });
    w.cxGrid2DBTableView1CONTA->pressButton();
    // Still null if the lookup never came up, and then there is nothing to compare with.
    ASSERT_FALSE(chosenKey.isNull());
    EXPECT_EQ(g.state(), DatasetState::Edit);
    EXPECT_EQ(g.fieldByName("CODIGO_CONTA_CONTABIL").asFloat(), chosenKey.toFloat());
    EXPECT_EQ(g.fieldByName("DESCRICAO_CONTA").value(), chosenDescription);

    // Leaving the tab posts the edit; there is no save button in this path.
    w.pgParametros->setCurrentWidget(w.tbObjetoCusto);
    EXPECT_EQ(g.state(), DatasetState::Browse);
    EXPECT_EQ(groupColumn("CODIGO_CONTA_CONTABIL").toFloat(), chosenKey.toFloat());

    // A description typed and not yet posted is saved when the window closes.
    g.edit();
    g.fieldByName("DESCRICAO").setText("RATEIO VAPOR - CALDEIRA NOVA");
    // Closing posts the pending description first and hides the window only when that worked.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(groupColumn("DESCRICAO").toText(), "RATEIO VAPOR - CALDEIRA NOVA");

    // A refused edit keeps the window open.
    w.show();
    g.moveTo(1);
    g.edit();
    // The account key is required, so the post made by close() is refused and the window must
    // stay, or the user would lose the edit.
    g.fieldByName("CODIGO_CONTA_CONTABIL").clear();
    messages.clear();
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Atenção! Informe a conta contábil!")});
    EXPECT_TRUE(errors.empty());
}

// Moving a group swaps its calculation order with its neighbour's. The ends of the list have no
// neighbour and give a message instead. Each case also leaves a typed description unposted, to see
// that the move saves it.
TEST_P(CostingWindow, MovingAGroupInTheCalculationOrder)
{
    enum Button { Earlier, Later };
    const struct {
        const char *name;
        int row;  // -1: the last
        Button button;
        QString message;
        int swappedWith;  // row whose order the group takes; -1 when nothing moves
    } cases[] = {
        {"middle row earlier", 3, Earlier, {}, 2},
        {"middle row later", 3, Later, {}, 4},
        {"first row earlier", 0, Earlier, QStringLiteral("Atenção! Ordem atual igual a anterior!"), -1},
        {"last row later", -1, Later, QStringLiteral("Atenção! Ordem atual igual a próxima!"), -1},
    };
    TF_ParametrosCusteio &w = open();
    data::Query &g = *w.Q_GrupoRateio;
    auto orderOf = [&](double id) {
        return scalar("SELECT ORDEM_CALCULO FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :id", {{"id", Value(id)}})
            .toFloat();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases have changed the orders, so the list is read again before the starting
        // keys and orders are noted.
        w.B_LocalizaClick();
        const std::vector<double> ids = column(g, "ID_GRUPO_RATEIO");
        const std::vector<double> orders = column(g, "ORDEM_CALCULO");
        // -1 stands for the last row, whose number depends on the demo data.
        const int row = c.row < 0 ? g.recordCount() - 1 : c.row;
        g.moveTo(row);
        // A description typed before the move is kept whatever the move does.
        g.edit();
        g.fieldByName("DESCRICAO").setText(std::string("GRUPO MOVIDO ") + c.name);
        messages.clear();
        (c.button == Earlier ? w.btnAdiantaOrdem : w.btnAtrasaOrdem)->click();

        EXPECT_FALSE(w.v_reordenando);
        EXPECT_FALSE(g.updatesPending());
        EXPECT_EQ(scalar("SELECT DESCRICAO FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :id",
                         {{"id", Value(ids[row])}})
                      .toText(),
                  std::string("GRUPO MOVIDO ") + c.name);
        if (c.message.isEmpty())
            EXPECT_TRUE(messages.texts().isEmpty());
        else
            EXPECT_EQ(messages.texts(), QStringList{c.message});
        if (c.swappedWith < 0) {
            // At an end of the list nothing may move: all groups keep the order they had.
            for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(orderOf(ids[i]), orders[i]);
        } else {
            // For row 3 moved earlier, the group gets row 2's order and row 2's group gets row
            // 3's. Both are checked, as changing only one would leave two groups with the same
            // order.
            EXPECT_EQ(orderOf(ids[row]), orders[c.swappedWith]);
            EXPECT_EQ(orderOf(ids[c.swappedWith]), orders[row]);
            // Relisted in the new order, with the moved group current.
            EXPECT_EQ(g.fieldByName("ID_GRUPO_RATEIO").asFloat(), ids[row]);
            // The rows are listed by order, so the moved group now stands where its neighbour
            // stood, and the cursor has followed it.
            EXPECT_EQ(g.recNo(), c.swappedWith);
        }
    }
    EXPECT_TRUE(errors.empty());
}

// Takes three situations in turn: a group already in use, a group that comes into use while the
// question is up, and a group renamed after it was listed. None of them may lose data.
TEST_P(CostingWindow, AGroupInUseOrChangedByAnotherUserIsNotDeletedOrOverwritten)
{
    TF_ParametrosCusteio &w = open();
    data::Query &g = *w.Q_GrupoRateio;
    auto other = demo->connect("FERNANDA.COSTA", "Outro usuário");
    auto otherRuns = [&](const std::string &sql, double id) {
        data::Query q(*other);
        q.sql().setText(sql);
        q.param("id").setFloat(id);
        q.execute();
    };
    // A group that cost objects use is not deleted: the user is told how many.
    const double used = scalar("SELECT MIN(ID_GRUPO_RATEIO) FROM KORVA_GER.OBJETO_CUSTO").toFloat();
    // A result of 0 would mean that no cost object has a group and the case could not be tried.
    ASSERT_GT(used, 0);
    const auto users = scalar("SELECT COUNT(*) FROM KORVA_GER.OBJETO_CUSTO WHERE ID_GRUPO_RATEIO = :id",
                              {{"id", Value(used)}})
                           .toInteger();
    ASSERT_TRUE(g.locate("ID_GRUPO_RATEIO", {Value(used)}));
    messages.clear();
    w.btnExcGruposRateio->click();
    ASSERT_EQ(messages.texts().size(), 1);
    // The message must contain the number of cost objects, so it is compared with a count made
    // beforehand.
    EXPECT_TRUE(messages.lastText().contains(QString::number(users))) << messages.lastText().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :id", {{"id", Value(used)}})
                  .toInteger(),
              1);

    // A free group that another user gives to a cost object meanwhile is not deleted either.
    const double free = scalar("SELECT MIN(ID_GRUPO_RATEIO) FROM KORVA_CST.GRUPO_RATEIO g WHERE NOT EXISTS "
                               "(SELECT 1 FROM KORVA_GER.OBJETO_CUSTO o WHERE o.ID_GRUPO_RATEIO = g.ID_GRUPO_RATEIO)")
                            .toFloat();
    ASSERT_GT(free, 0);
    ASSERT_TRUE(g.locate("ID_GRUPO_RATEIO", {Value(free)}));
    messages.clear();
    // The confirmation is answered with yes, but during it the other user assigns the group to the
    // cost object with the lowest code. The delete therefore has to look again instead of trusting
    // the first check.
    messages.answer(widgets::kResultYes, [&] {
        otherRuns("UPDATE KORVA_GER.OBJETO_CUSTO SET ID_GRUPO_RATEIO = :id WHERE CODIGO_OBJETO_CUSTO = "
                  "(SELECT MIN(CODIGO_OBJETO_CUSTO) FROM KORVA_GER.OBJETO_CUSTO)",
                  free);
    });
    w.btnExcGruposRateio->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), "the row was changed or deleted by another user");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :id", {{"id", Value(free)}})
                  .toInteger(),
              1);

    // A group renamed by another user since it was listed is not written back as listed.
    w.B_LocalizaClick();
    g.first();
    const double id = g.fieldByName("ID_GRUPO_RATEIO").asFloat();
    const Value percentage = g.fieldByName("PERCENTUAL_DISTRIBUIR").value();
    otherRuns("UPDATE KORVA_CST.GRUPO_RATEIO SET DESCRICAO = 'RENOMEADO POR OUTRO' WHERE ID_GRUPO_RATEIO = :id", id);
    // The error of the refused delete has been checked; it is cleared before the next part.
    errors.clear();
    g.edit();
    g.fieldByName("PERCENTUAL_DISTRIBUIR").setFloat(50);
    // Called directly, so the exception's own type can be checked rather than only its text.
    EXPECT_THROW(g.post(), data::RowChangedError);
    EXPECT_EQ(scalar("SELECT DESCRICAO FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :id", {{"id", Value(id)}})
                  .toText(),
              "RENOMEADO POR OUTRO");
    // The percentage the user changed is not stored either: the row is refused as a whole.
    EXPECT_EQ(scalar("SELECT PERCENTUAL_DISTRIBUIR FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :id",
                     {{"id", Value(id)}})
                  .toFloat(),
              percentage.toFloat());
    // Unlike a description that is too long, which is dropped, this change stays in the cache.
    EXPECT_TRUE(g.updatesPending()) << "the refused change is kept for the user to see";
}

// ---------------------------------------------------------------- cost objects and accounts

TEST_P(CostingWindow, CostObjectsAcceptTypeAndGroupOnlyWhenAnalytic)
{
    TF_ParametrosCusteio &w = open();
    data::Query &o = *w.Q_ObjetoCusto;
    widgets::DatasetModel *model = w.cxGridDBTableView1->datasetModel();
    const int tipoColumn = w.cxGridDBTableView1->columnByField("TIPO_CUSTO")->index();
    const int grupoColumn = w.cxGridDBTableView1->columnByField("ID_GRUPO_RATEIO")->index();
    auto objectColumn = [&](double id, const char *c) {
        return scalar(std::string("SELECT ") + c + " FROM KORVA_GER.OBJETO_CUSTO WHERE CODIGO_OBJETO_CUSTO = :id",
                      {{"id", Value(id)}});
    };
    // One query for both kinds of object: %s becomes empty for those with children (synthetic) or
    // NOT for those without (analytic).
    const char *hasChildren = "SELECT MIN(o.CODIGO_OBJETO_CUSTO) FROM KORVA_GER.OBJETO_CUSTO o WHERE o.ATIVO = 1 AND "
                              "%s EXISTS (SELECT 1 FROM KORVA_GER.OBJETO_CUSTO c"
                              " WHERE c.CODIGO_OBJETO_CUSTO_PAI = o.CODIGO_OBJETO_CUSTO)";
    auto pick = [&](bool synthetic) {
        std::string sql = hasChildren;
        sql.replace(sql.find("%s"), 2, synthetic ? "" : "NOT");
        return scalar(sql).toFloat();
    };

    // A synthetic object: refused and undone.
    const double synthetic = pick(true);
    ASSERT_TRUE(o.locate("CODIGO_OBJETO_CUSTO", {Value(synthetic)}));
    const Value tipoBefore = objectColumn(synthetic, "TIPO_CUSTO");
    const int despesas = 1;  // "Despesas" is the second entry of the list
    // Sets the cell by its position in the drop-down list, as choosing an entry does. The model
    // answers false because the change was refused.
    EXPECT_FALSE(model->setData(model->index(o.recNo(), tipoColumn), despesas, widgets::DatasetModel::LookupIndexRole));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Atenção! Este Objeto de Custo não é Analítico!")});
    // The refusal also undoes the edit, so the row is back in browse with its old type, on screen
    // and in the table.
    EXPECT_EQ(o.state(), DatasetState::Browse);
    EXPECT_FALSE(o.updatesPending());
    EXPECT_EQ(o.fieldByName("TIPO_CUSTO").value(), tipoBefore);
    EXPECT_EQ(objectColumn(synthetic, "TIPO_CUSTO"), tipoBefore);

    // An analytic object: both choices are written at once.
    const double analytic = pick(false);
    ASSERT_TRUE(o.locate("CODIGO_OBJETO_CUSTO", {Value(analytic)}));
    const Value description = objectColumn(analytic, "DESCRICAO");
    messages.clear();
    EXPECT_TRUE(model->setData(model->index(o.recNo(), tipoColumn), despesas, widgets::DatasetModel::LookupIndexRole));
    const auto &groupKeys = model->lookupKeys(grupoColumn);
    // The choice below takes entry 0 of the group list, so there has to be one.
    ASSERT_FALSE(groupKeys.empty());
    EXPECT_TRUE(model->setData(model->index(o.recNo(), grupoColumn), 0, widgets::DatasetModel::LookupIndexRole));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(o.updatesPending());
    EXPECT_EQ(objectColumn(analytic, "TIPO_CUSTO").toText(), "D");
    EXPECT_EQ(objectColumn(analytic, "ID_GRUPO_RATEIO").toFloat(), groupKeys[0].toFloat());
    // Writing the two choices must leave the rest of the object as it was.
    EXPECT_EQ(objectColumn(analytic, "DESCRICAO"), description);
    EXPECT_TRUE(errors.empty());
}

// Tries the cost nature on three accounts: an expense account, a cost account with children and a
// cost account without. Only the last may be stored; the others get a warning and the row is
// undone.
TEST_P(CostingWindow, CostNatureOnlyForAnalyticCostAccounts)
{
    TF_ParametrosCusteio &w = open();
    data::Query &a = *w.Q_PlanoContas;
    auto account = [&](const std::string &condition) {
        return scalar("SELECT MIN(c.CODIGO_CONTA_CONTABIL) FROM KORVA_FIS.CONTA_CONTABIL c"
                      " WHERE c.CODIGO_EMPRESA = 1 AND c.ATIVA = 1 AND " +
                      condition)
            .toFloat();
    };
    // Children are found by the classification text: under 1.2 the pattern is 1.2.%, which matches
    // 1.2.3 but, thanks to the dot, not 1.20.
    const std::string children = "EXISTS (SELECT 1 FROM KORVA_FIS.CONTA_CONTABIL f WHERE f.CODIGO_EMPRESA = 1"
                                 " AND f.CLASSIFICACAO LIKE c.CLASSIFICACAO || '.%')";
    const struct {
        const char *name;
        double account;
        QString warning;
    } cases[] = {
        {"an expense account", account("c.TIPO_CLASSIFICACAO = 'D' AND NOT " + children),
         QStringLiteral("Atenção! Informe Natureza em Contas Contábies do tipo \"Custo\"")},
        {"a synthetic cost account", account("c.TIPO_CLASSIFICACAO = 'C' AND " + children),
         QStringLiteral("Atenção! Esta Conta Contábil não é Analítica!")},
        {"an analytic cost account", account("c.TIPO_CLASSIFICACAO = 'C' AND NOT " + children), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(a.locate("CODIGO_CONTA_CONTABIL", {Value(c.account)}));
        const Value before = a.fieldByName("NATUREZA_CUSTO").value();
        const std::string chosen = before.toText() == "I" ? "D" : "I";
        messages.clear();
        a.edit();
        a.fieldByName("NATUREZA_CUSTO").setText(chosen);
        // Posts and reads back in one step. The post must throw exactly in the cases that have a
        // warning.
        const Value stored = [&] {
            if (c.warning.isEmpty()) {
                a.post();
            } else {
                EXPECT_THROW(a.post(), widgets::Abort);
            }
            return scalar("SELECT NATUREZA_CUSTO FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_CONTA_CONTABIL = :id",
                          {{"id", Value(c.account)}});
        }();
        // Holds after a refusal too: this list cancels the change, whereas a group refused for its
        // account stays in edit.
        EXPECT_EQ(a.state(), DatasetState::Browse);
        EXPECT_FALSE(a.updatesPending());
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(stored.toText(), chosen);
        } else {
            EXPECT_EQ(messages.texts(), QStringList{c.warning});
            EXPECT_EQ(messages.requests().back().kind, widgets::MessageKind::Warning);
            EXPECT_EQ(a.fieldByName("NATUREZA_CUSTO").value(), before);
            EXPECT_EQ(stored, before);
        }
    }
}

// ---------------------------------------------------------------- rights

TEST_P(CostingWindow, ViewOnlyUserOpensAPeriodWithoutBeingAbleToChangeAnything)
{
    TF_ParametrosCusteio &w = open("CONSULTA.CUSTOS", 1);
    ASSERT_FALSE(w.MainTable->isEmpty());
    EXPECT_TRUE(w.NO_Update);
    // The button stays enabled without the right to change, because it is also the way to look at
    // a period.
    EXPECT_TRUE(w.B_ModPeriodo->isEnabled());
    for (QToolButton *b : {w.B_ExcluiPeriodo, w.btnAddGruposRateio, w.btnExcGruposRateio, w.btnAdiantaOrdem,
                           w.btnAtrasaOrdem})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (widgets::GridView *v : {w.cxGridDBTableView1, w.cxGridDBTableViewPlanoContas})
        EXPECT_TRUE(v->isReadOnly()) << v->objectName().toStdString();
    EXPECT_FALSE(w.cxGrid2DBTableView1->isEditable());

    // Set inside the timer, so it stays false both when the window did not come up and when its
    // buttons were wrong.
    bool sawLockedWindow = false;
    QTimer::singleShot(0, [&] {
        auto *d = w.detalheUnidade();
        if (QApplication::activeModalWidget() != d) return;
        sawLockedWindow = !d->B_Grava->isEnabled() && !d->B_Novo->isEnabled() && d->B_Sair->isEnabled();
        // The row is in edit even for this user; it is the disabled save button that keeps changes
        // out, and leaving has to cancel the edit.
        EXPECT_EQ(w.MainTable->state(), DatasetState::Edit);
        d->B_Sair->click();
    });
    w.B_ModPeriodo->click();
    EXPECT_TRUE(sawLockedWindow);
    EXPECT_EQ(w.MainTable->state(), DatasetState::Browse);
    EXPECT_FALSE(w.MainTable->updatesPending());

    // The handler run by code still finds the right missing: nothing is deleted.
    const int periods = w.MainTable->recordCount();
    // Calls the handler past the disabled button. guarded() stands in for the button's own call
    // and takes the exception the refusal may raise.
    widgets::guarded([&] { w.B_ExcluiPeriodoClick(); });
    EXPECT_EQ(w.MainTable->recordCount(), periods);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :id",
                     {{"id", w.MainTable->fieldByName("ID_BASE_CUSTO").value()}})
                  .toInteger(),
              1);
    EXPECT_TRUE(errors.empty());
}

// Runs each test above once per available backend, with the backend's name as the parameter that
// backendOf reads.
INSTANTIATE_TEST_SUITE_P(Backends, CostingWindow, ::testing::ValuesIn(test::backends()), test::BackendName());

}  // namespace
