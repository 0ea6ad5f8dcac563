// What the exports do (each forwards to one of these calls), driven in this
// process without loading the library:
// the hand-over of the session, the clock check of a modal window and the
// release of the shared objects.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <QTimer>

#include <random>
#include <stdexcept>

#include "costing/costing_parameters.h"
#include "costing/period_details.h"
#include "data/connection.h"
#include "data/query.h"
#include "framework/error_window.h"
#include "framework/lookup_dialog.h"
#include "framework/lookup_dialogs_other.h"
#include "frozen_clock.h"
#include "module/module_entry.h"
#include "session/data_module.h"
#include "session/routines.h"
#include "support/host_fixture.h"
#include "support/scripted_responder.h"
#include "support/test_databases.h"
#include "widgets/guard.h"
#include "widgets/language.h"

using namespace korva;

namespace {

// The responder's list must equal exactly this one text, so a changed wording or a second message
// fails the test.
const QString kClockWarning = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

// The module started for one test, and released however the test ends.
struct StartedModule {
    StartedModule() { module::startModule(); }
    // Harmless only as long as releaseModule tolerates repetition: two of the tests below release
    // the module in their body, and this runs afterwards.
    ~StartedModule() { module::releaseModule(); }
};

class ModuleEntry : public ::testing::TestWithParam<std::string> {
    // As a member it outlives the locals of the test body. A test that checks the host after the
    // release must therefore call releaseModule itself, while its HostSide is still there.
    StartedModule module_;
};

// Rebuilds the time from its calendar parts down to the millisecond, so each clock gets its own
// rounding, as two separately read clocks would.
data::DateTime at(const QDateTime &t)
{
    return data::DateTime::fromParts(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                     t.time().minute(), t.time().second(), t.time().msec());
}

// The way back from at(): offsets can then be added in Qt as whole milliseconds instead of
// fractions of a day.
QDateTime asQt(data::DateTime t)
{
    int y, mo, d, h, mi, s, ms;
    t.toParts(y, mo, d, h, mi, s, ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

std::vector<std::string> parameterList()
{
    return data::Connection::find("Data_Base")->params();
}

}  // namespace

TEST(ClockCheck, ClocksAgreeUpToThreeHoursToTheMillisecond)
{
    // Each clock is read on its own, so their day fractions are rounded on
    // their own: a check that compared sums of days would refuse some clocks
    // exactly three hours apart, or pass some a little further apart.
    std::mt19937 random(7);
    // The upper end is 20 * 365 * 86400 = 630720000 seconds, so the times spread over about twenty
    // years from the origin. The generator's fixed seed keeps the times the same from run to run.
    std::uniform_int_distribution<qint64> second(0, 20LL * 365 * 86400);
    const QDateTime origin(QDate(2015, 1, 1), QTime(0, 0));
    for (int i = 0; i < 5000; ++i) {
        const QDateTime server = origin.addSecs(second(random));
        SCOPED_TRACE(server.toString(Qt::ISODate).toStdString());
        // The limit is 3 * 3600000 = 10800000 ms in either direction and still agrees; 10800001
        // does not, nor does 0.2 day, 17280000 ms. The first entry spells out std::pair so that
        // the type of the list can be deduced, and the cast is needed because braces refuse to
        // narrow a double.
        for (const auto &[ms, agree] : {std::pair{3 * 3600000LL, true}, {-3 * 3600000LL, true}, {0LL, true},
                                        {3 * 3600000LL + 1, false}, {-3 * 3600000LL - 1, false},
                                        {static_cast<long long>(0.2 * 86400000), false}}) {
            ASSERT_EQ(module::clocksAgree(at(server), at(server.addMSecs(ms))), agree) << ms << " ms apart";
        }
    }
}

TEST(ClockCheck, ModalWindowOnlyWhenTheClocksAgree)
{
    // 2025-12-15 14:34:56.789 UTC, in whatever time zone the server reports it.
    test::FrozenSqliteClock frozen(1765809296789LL);
    {
        // Created under the frozen clock and destroyed at the end of the inner block. Both matter:
        // earlier connections would not see the frozen time, and none may remain open when that
        // clock is unregistered.
        test::HostSide host;
        StartedModule started;
        host.writeSession();
        const KorvaHostHandle handle = host.handle();
        module::syncSession(handle);
        // The base for every case below. It can be read only after syncSession, since the time
        // comes from the server behind the session.
        const data::DateTime server = session::DataServidor();
        EXPECT_EQ(session::DataServidor(), server) << "the server's clock stands still for the test";

        const qint64 threeHours = 3 * 3600000LL, fifthOfADay = 17280000LL;
        // Offsets are whole milliseconds, so the cases at the limit and one millisecond past it
        // are exact. The last row repeats the first gap without modality and expects the window to
        // appear.
        const struct {
            const char *name;
            qint64 offset;  // local clock minus server clock, in milliseconds
            bool modal;
            bool shown;
        } cases[] = {
            {"0.2 day ahead, modal", fifthOfADay, true, false},
            {"0.2 day behind, modal", -fifthOfADay, true, false},
            {"a millisecond over three hours, modal", threeHours + 1, true, false},
            {"exactly three hours ahead, modal", threeHours, true, true},
            {"exactly three hours behind, modal", -threeHours, true, true},
            {"0.2 day ahead, not modal", fifthOfADay, false, true},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            test::ScriptedResponder messages;
            QPointer<costing::TF_ParametrosCusteio> window = new costing::TF_ParametrosCusteio;
            // The test creates the window itself, so it also sets the shared reference.
            costing::F_ParametrosCusteio = window;
            bool shownModally = false;
            // Tells whether the queued lambda has finished. It starts true for a modeless case,
            // where no lambda is queued and there is nothing to wait for.
            bool looked = !c.modal;
            if (c.modal) {
                // Has to be queued before the modal call, which blocks until the window closes.
                // For an accepted window it runs inside the modal loop; for a refused one it may
                // run only in the wait after the call. It holds references to locals of this
                // iteration, so it must finish before they go.
                QTimer::singleShot(0, [&] {
                    // Being queued first, the lambda may run before the window is up, so it waits.
                    // The wait also ends when the window is destroyed, which is the refused case,
                    // and the next statement turns that result back into false.
                    shownModally = QTest::qWaitFor(
                        [&] { return window.isNull() || QApplication::activeModalWidget() == window.data(); });
                    shownModally = shownModally && !window.isNull();
                    // Closes the modal loop; without it the call under test would not return.
                    if (window) window->reject();
                    looked = true;
                });
            }
            // Computed once, before the call. If the server reports 14:34:56.789, the case of
            // exactly three hours ahead gives 17:34:56.789.
            const data::DateTime local = at(asQt(server).addMSecs(c.offset));
            module::MostraParametrosCusteio(window, c.modal, [&] { return local; });
            // Processes events until the lambda has run, so that it cannot fire in a later case
            // with references to variables that no longer exist.
            EXPECT_TRUE(QTest::qWaitFor([&] { return looked; }));
            if (c.modal) {
                EXPECT_EQ(shownModally, c.shown);
                EXPECT_TRUE(window.isNull()) << "a modal window is destroyed before the call returns";
            } else {
                ASSERT_FALSE(window.isNull());
                EXPECT_TRUE(window->isVisible());
                // Nobody else closes a modeless window here, and the next case must start without
                // it.
                delete window.data();
            }
            if (c.shown)
                EXPECT_TRUE(messages.texts().isEmpty()) << messages.lastText().toStdString();
            else
                EXPECT_EQ(messages.texts(), QStringList{kClockWarning});
        }
    }
}

TEST_P(ModuleEntry, SessionRowsBecomeTheParametersAndSelectTheLanguage)
{
    test::HostSide host(GetParam());
    data::Query other(host.db().connection());
    // A foreign row with *BDE* in the middle of its name. Its value 3 means English, so reading it
    // by mistake would show in the language as well as in the list.
    other.sql().setText("INSERT INTO KORVA.KORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('OUTRO*BDE*LANGUAGE', '3', 0)");
    other.execute();

    host.db().writeSessionParams({{"USER NAME", "ANA.SILVA"}, {"SERVER NAME", "ERP"}, {"LANGUAGE", "2"}});
    const KorvaHostHandle handle = host.handle();
    module::syncSession(handle);
    // Names arrive without any *BDE* prefix, and the foreign row must not appear as a fourth
    // entry.
    EXPECT_EQ(parameterList(), (std::vector<std::string>{"USER NAME=ANA.SILVA", "SERVER NAME=ERP", "LANGUAGE=2"}))
        << "the whole list is replaced, in the order the host wrote it";
    EXPECT_EQ(widgets::activeLanguage(), widgets::Language::Spanish);
    EXPECT_EQ(host.number("SELECT COUNT(*) FROM KORVA.KORVA_SESSION WHERE NAME LIKE '*BDE*%'"), 0) << "rows consumed";
    EXPECT_EQ(host.number("SELECT COUNT(*) FROM KORVA.KORVA_SESSION"), 1) << "other rows stay";
    EXPECT_EQ(session::EmpresaAtual().toFloat(), 1) << "the module works in the host's session";

    // " 2 " still counts as 2, but "2,5" is not cut down to 2: whatever is not a whole, known
    // number gives Portuguese, as does a missing row.
    const struct {
        const char *value;  // nullptr: no LANGUAGE row
        widgets::Language language;
    } cases[] = {
        {nullptr, widgets::Language::Portuguese}, {"3", widgets::Language::English},
        {" 2 ", widgets::Language::Spanish},      {"espanhol", widgets::Language::Portuguese},
        {"2,5", widgets::Language::Portuguese},   {"7", widgets::Language::Portuguese},
        {"", widgets::Language::Portuguese},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(no row)");
        // Without this reset, a Portuguese result could be left over from the case before.
        widgets::setActiveLanguage(widgets::Language::English);
        std::vector<host::SessionParam> params = {{"USER NAME", "ANA.SILVA"}};
        if (c.value) params.push_back({"LANGUAGE", c.value});
        host.db().writeSessionParams(params);
        module::syncSession(handle);
        EXPECT_EQ(widgets::activeLanguage(), c.language);
        // The list keeps the value as a parameter even when it selects no language: two entries
        // for "espanhol", one when there is no row.
        EXPECT_EQ(parameterList().size(), params.size());
    }
}

TEST_P(ModuleEntry, SecondSyncClosesEveryDatasetAndAdoptsTheNewHandle)
{
    test::HostSide host(GetParam());
    host.writeSession();
    const KorvaHostHandle first = host.handle();
    module::syncSession(first);

    module::openCostingParameters(false);
    QPointer<costing::TF_ParametrosCusteio> window = costing::F_ParametrosCusteio;
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_TRUE(window->MainTable->isOpen());
    ASSERT_TRUE(window->Q_GrupoRateio->isOpen());
    // Stands for a dataset outside any window; closing the forms' datasets alone would leave it
    // open.
    data::Query mine(*data::Connection::find("Data_Base"));
    mine.sql().setText("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO");
    mine.open();
    EXPECT_EQ(session::EmpresaAtual().toFloat(), 1);

    // Another session of the host, in another company.
    std::unique_ptr<host::HostDatabase> second = host.open();
    // The company belongs to the session, so it tells the two handles apart: 1 through the first,
    // 10 through the second.
    second->logIn("ANA.SILVA", 10);
    second->writeSessionParams({{"LANGUAGE", "1"}});
    const KorvaHostHandle other = second->handle();
    module::syncSession(other);

    EXPECT_FALSE(mine.isOpen());
    EXPECT_FALSE(window->MainTable->isOpen());
    EXPECT_FALSE(window->Q_GrupoRateio->isOpen());
    EXPECT_FALSE(window->Q_Empresa->isOpen());
    EXPECT_EQ(parameterList(), std::vector<std::string>{"LANGUAGE=1"});
    EXPECT_EQ(session::EmpresaAtual().toFloat(), 10) << "the module works in the new handle's session";
    // Opening again after the sync shows that the query has survived the change of handle and
    // needs no new text.
    mine.open();
    EXPECT_GT(mine.field(0).asFloat(), 0);
    mine.close();
    // Released here and not left to the fixture, because the next check needs the host alive after
    // the module is gone.
    module::releaseModule();
    // The dialect writes the function call in the form its database understands. The answer must
    // still be 1: neither the second login nor the release may touch the first session.
    EXPECT_EQ(host.number("SELECT " + host.db().connection().dialect().callFunction("KORVA.PKG_KORVA.GET_EMPRESA", "") +
                          " FROM dual"),
              1)
        << "the host's first connection is still open, in its own session";
}

TEST_P(ModuleEntry, SharedContextIsTheWindowInUse)
{
    test::HostSide host(GetParam());
    host.writeSession();
    module::syncSession(host.handle());
    module::openCostingParameters(false);
    QPointer<costing::TF_ParametrosCusteio> older = costing::F_ParametrosCusteio;
    module::openCostingParameters(false);
    QPointer<costing::TF_ParametrosCusteio> newer = costing::F_ParametrosCusteio;
    ASSERT_TRUE(older && newer && older != newer);
    // The newer window holds the reference after opening, so each of the three steps has to move
    // it. Ending on the older one prepares the deletion below.
    for (costing::TF_ParametrosCusteio *window : {older.data(), newer.data(), older.data()}) {
        window->activateWindow();
        // Activation comes through the event loop, so the reference can be checked only once the
        // window is really active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_EQ(costing::F_ParametrosCusteio, window) << "the details and groups work on the active window's rows";
    }
    // Deleting the window in use leaves the reference null; it does not pass to the newer window,
    // which is still open.
    delete older.data();
    EXPECT_TRUE(costing::F_ParametrosCusteio.isNull());
}

TEST_P(ModuleEntry, LibExitEmptiesEverySharedReference)
{
    test::HostSide host(GetParam());
    ASSERT_TRUE(framework::F_PesquisaGlobal && framework::F_PesquisaGlobal2 && framework::F_PesquisaGlobal5 &&
                framework::F_PesquisaGlobal5Report && framework::F_Erro && module::DataModule_Library);
    // The windows exist from the start of the module but stay hidden and have no parent, so no
    // other widget would destroy them.
    for (QWidget *w : std::initializer_list<QWidget *>{framework::F_PesquisaGlobal, framework::F_PesquisaGlobal2,
                                                       framework::F_PesquisaGlobal5, framework::F_PesquisaGlobal5Report,
                                                       framework::F_Erro}) {
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_EQ(w->parent(), nullptr) << w->objectName().toStdString();
    }
    EXPECT_EQ(module::DataModule_Library->parent(), QCoreApplication::instance());

    host.writeSession();
    const KorvaHostHandle handle = host.handle();
    module::syncSession(handle);
    // The second call creates another window and moves the shared reference to it. The older one
    // is then reachable only by other means, and the release must destroy it too.
    module::openCostingParameters(false);
    module::openCostingParameters(false);
    ASSERT_TRUE(costing::F_ParametrosCusteio);
    ASSERT_TRUE(costing::F_ParametrosCusteioUnidadesDetalhe);

    module::releaseModule();
    EXPECT_TRUE(framework::F_PesquisaGlobal.isNull());
    EXPECT_TRUE(framework::F_PesquisaGlobal2.isNull());
    EXPECT_TRUE(framework::F_PesquisaGlobal5.isNull());
    EXPECT_TRUE(framework::F_PesquisaGlobal5Report.isNull());
    EXPECT_TRUE(framework::F_Erro.isNull());
    EXPECT_TRUE(module::DataModule_Library.isNull());
    EXPECT_TRUE(costing::F_ParametrosCusteio.isNull());
    EXPECT_TRUE(costing::F_ParametrosCusteioUnidadesDetalhe.isNull());
    // Null references alone would also result from merely clearing the pointers; this looks for
    // objects that are still alive.
    EXPECT_EQ(test::moduleObjectsAlive(), std::vector<std::string>{}) << "the objects are destroyed, not only forgotten";
    EXPECT_EQ(data::Connection::find("Data_Base"), nullptr);

    // The error window is no longer the handler of stray exceptions.
    test::ScriptedResponder messages;
    // The plain message path must take over, so the responder receives the exception's text and
    // nothing more.
    widgets::reportException(std::make_exception_ptr(std::runtime_error("falha depois do LibExit")));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("falha depois do LibExit")});

    // The handle is still open on the host's side; it is the released module that must throw
    // instead of starting again.
    EXPECT_THROW(module::syncSession(handle), std::exception) << "a released module refuses work";
    EXPECT_EQ(host.number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = 13"), 1)
        << "the host's connection stays open";
}

// Makes one run of each TEST_P for every entry of test::backends(). The plain ClockCheck tests are
// not multiplied.
INSTANTIATE_TEST_SUITE_P(Backends, ModuleEntry, ::testing::ValuesIn(test::backends()), test::BackendName());
