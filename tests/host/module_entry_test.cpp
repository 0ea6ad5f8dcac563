// What the exports do, driven in this process without loading the library:
// the hand-over of the session, the clock check of a modal window and the
// release of the shared objects.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <random>
#include <stdexcept>

#include "costing/costing_parameters.h"
#include "costing/period_details.h"
#include "data/connection.h"
#include "data/query.h"
#include "framework/lookup_dialog.h"
#include "framework/lookup_dialogs_other.h"
#include "host_fixture.h"
#include "frozen_clock.h"
#include "korva/parametros_custeio.h"
#include "module/data_module.h"
#include "module/error_window.h"
#include "module/module_entry.h"
#include "module/routines.h"
#include "support/test_databases.h"
#include "widgets/guard.h"
#include "widgets/language.h"
#include "widgets/scripted_responder.h"

using namespace korva;

namespace {

// Messages are compared with this as whole texts, so the module's wording must match it letter for
// letter, accents included.
const QString kClockWarning = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

// The module started for one test, and released however the test ends.
struct StartedModule {
    StartedModule() { module::startModule(); }
    // When a test body has already called LibExit or releaseModule, this is a second release, so
    // releaseModule has to accept a module that is already released.
    ~StartedModule() { module::releaseModule(); }
};

class ModuleEntry : public ::testing::TestWithParam<std::string> {
    // Built with the fixture before the test body runs, and destroyed after the body's local
    // objects. The module therefore starts before any HostSide exists, and its last release comes
    // after the HostSide is gone.
    StartedModule module_;
};

std::vector<std::string> parameterList()
{
    // Needs a started module: after a release find returns nullptr and there is nothing to
    // dereference. Each entry is one "NAME=value" string, and the tests compare their order too.
    return data::Connection::find("Data_Base")->params();
}

}  // namespace

// Tries each random server time at the limit on both sides and one millisecond beyond it. Three
// hours is 3/24 = 0.125 day, and exactly that still agrees. Near day 45000 a double moves in steps
// of about 7e-12 day, while a millisecond is about 1.16e-8, so rounding can blur the limit but
// cannot hide a whole millisecond.
TEST(ClockCheck, ClocksAgreeUpToThreeHoursToTheMillisecond)
{
    // Day fractions rarely add up exactly in floating point: a check that
    // compared the sums would refuse some clocks exactly three hours apart.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> day(40000, 50000);
    const double oneMs = 1.0 / 86400000.0;
    for (int i = 0; i < 2000; ++i) {
        // Day 45000.30001 is 3888025920.864 seconds, cut to 3888025920, which gives day 45000.3.
        // Such a fraction has no exact double, which is the kind of value the limit must survive.
        const data::DateTime server{std::floor(day(random) * 86400) / 86400};  // whole seconds, as servers give
        SCOPED_TRACE(server.toIso());
        ASSERT_TRUE(module::clocksAgree(server, {server.days + 0.125}));
        ASSERT_TRUE(module::clocksAgree(server, {server.days - 0.125}));
        ASSERT_TRUE(module::clocksAgree(server, server));
        ASSERT_FALSE(module::clocksAgree(server, {server.days + 0.125 + oneMs}));
        ASSERT_FALSE(module::clocksAgree(server, {server.days - 0.125 - oneMs}));
        ASSERT_FALSE(module::clocksAgree(server, {server.days + 0.2}));
    }
}

TEST(ClockCheck, ModalWindowOnlyWhenTheClocksAgree)
{
    // 2025-12-15 14:34:56.789 UTC, in whatever time zone the server reports it.
    test::FrozenSqliteClock frozen(1765809296789LL);
    {
        // Opened after the clock is frozen, because connections opened earlier would keep the real
        // one. The inner block makes sure these connections are closed before the frozen clock is
        // unregistered.
        test::HostSide host;
        // Declared after the host, so it is destroyed first and the module lets go of the session
        // while the host still exists.
        StartedModule started;
        host.writeSession();
        const KorvaHostHandle handle = host.handle();
        DBSync(nullptr, &handle, nullptr);
        // Needs the session handed over just before. The clock stands still, so the module's later
        // reading equals this one and the gap it sees is the case's offset.
        const data::DateTime server = module::DataServidor();
        EXPECT_EQ(module::DataServidor(), server) << "the server's clock stands still for the test";

        const double oneMs = 1.0 / 86400000.0;
        // The first and last rows have the same 0.2 day gap (4 h 48 min) but opposite results: the
        // clocks hold back a modal window, not a modeless one.
        const struct {
            const char *name;
            double offset;  // local clock minus server clock, in days
            bool modal;
            bool shown;
        } cases[] = {
            {"0.2 day ahead, modal", 0.2, true, false},
            {"0.2 day behind, modal", -0.2, true, false},
            {"a millisecond over three hours, modal", 0.125 + oneMs, true, false},
            {"exactly three hours ahead, modal", 0.125, true, true},
            {"exactly three hours behind, modal", -0.125, true, true},
            {"0.2 day ahead, not modal", 0.2, false, true},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            widgets::ScriptedResponder messages;
            // Turns null by itself when the window is destroyed, which is how the checks below
            // tell a destroyed window from a hidden one.
            QPointer<costing::TF_ParametrosCusteio> window = new costing::TF_ParametrosCusteio;
            costing::F_ParametrosCusteio = window;
            bool shownModally = false;
            if (c.modal) {
                // Queued before the call because a modal call does not return while its window is
                // open. The lambda runs inside that event loop, notes which window is modal and
                // rejects it so that the call can end.
                QTimer::singleShot(0, [&] {
                    QWidget *modal = QApplication::activeModalWidget();
                    shownModally = modal && modal == window.data();
                    if (window) window->reject();
                });
            }
            // The local clock is passed in as a function, so the result does not depend on the
            // time of the machine running the test.
            module::MostraParametrosCusteio(window, c.modal, [&] { return data::DateTime{server.days + c.offset}; });
            if (c.modal) {
                EXPECT_EQ(shownModally, c.shown);
                EXPECT_TRUE(window.isNull()) << "a modal window is destroyed before the call returns";
            } else {
                // A modeless window is still alive after the call, so the test deletes it itself
                // before the next case creates another.
                ASSERT_FALSE(window.isNull());
                EXPECT_TRUE(window->isVisible());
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
    // The name contains *BDE* but does not start with it, so the row belongs to someone else. If
    // it were read, its value 3 would select English and add a fourth parameter; if it were
    // consumed, the final count would be 0 instead of 1.
    other.sql().setText("INSERT INTO KORVA.KORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('OUTRO*BDE*LANGUAGE', '3', 0)");
    other.execute();

    host.db().writeSessionParams({{"USER NAME", "ANA.SILVA"}, {"SERVER NAME", "ERP"}, {"LANGUAGE", "2"}});
    const KorvaHostHandle handle = host.handle();
    DBSync(nullptr, &handle, nullptr);
    EXPECT_EQ(parameterList(), (std::vector<std::string>{"USER NAME=ANA.SILVA", "SERVER NAME=ERP", "LANGUAGE=2"}))
        << "the whole list is replaced, in the order the host wrote it";
    EXPECT_EQ(widgets::activeLanguage(), widgets::Language::Spanish);
    // In LIKE the asterisks are plain characters and only % is a wildcard, so this counts names
    // that begin with *BDE*.
    EXPECT_EQ(host.number("SELECT COUNT(*) FROM KORVA.KORVA_SESSION WHERE NAME LIKE '*BDE*%'"), 0) << "rows consumed";
    EXPECT_EQ(host.number("SELECT COUNT(*) FROM KORVA.KORVA_SESSION"), 1) << "other rows stay";
    EXPECT_EQ(module::EmpresaAtual().toFloat(), 1) << "the module works in the host's session";

    // A usable value is a whole number with a known language, and blanks around it are ignored. A
    // missing row, text, "2,5", the unknown 7 and an empty value fall back to Portuguese.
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
        // Preset to a different language, so a Portuguese or Spanish result must come from this
        // sync and not from the case before.
        widgets::setActiveLanguage(widgets::Language::English);
        std::vector<host::SessionParam> params = {{"USER NAME", "ANA.SILVA"}};
        if (c.value) params.push_back({"LANGUAGE", c.value});
        host.db().writeSessionParams(params);
        DBSync(nullptr, &handle, nullptr);
        EXPECT_EQ(widgets::activeLanguage(), c.language);
        // An unusable or empty LANGUAGE still stays in the list: the "" case expects two entries,
        // the missing row only one.
        EXPECT_EQ(parameterList().size(), params.size());
    }
}

TEST_P(ModuleEntry, SecondSyncClosesEveryDatasetAndAdoptsTheNewHandle)
{
    test::HostSide host(GetParam());
    host.writeSession();
    const KorvaHostHandle first = host.handle();
    DBSync(nullptr, &first, nullptr);

    Ex_F_ParametrosCusteio(nullptr, false);
    QPointer<costing::TF_ParametrosCusteio> window = costing::F_ParametrosCusteio;
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_TRUE(window->MainTable->isOpen());
    ASSERT_TRUE(window->Q_GrupoRateio->isOpen());
    // A query on the module's own connection that belongs to no window, so the second sync must
    // close it through the connection and not through a form.
    data::Query mine(*data::Connection::find("Data_Base"));
    mine.sql().setText("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO");
    mine.open();
    const double periods = mine.field(0).asFloat();

    // Another session of the host, on a database where a period is gone.
    std::unique_ptr<host::HostDatabase> second = host.open();
    second->logIn("ANA.SILVA", 1);
    {
        // The period's lines go first, so that no line is left pointing at a deleted period.
        data::Query q(second->connection());
        q.sql().setText("DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = 13");
        q.execute();
        q.sql().setText("DELETE FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = 13");
        q.execute();
    }
    second->writeSessionParams({{"LANGUAGE", "1"}});
    const KorvaHostHandle other = second->handle();
    DBSync(nullptr, &other, nullptr);

    EXPECT_FALSE(mine.isOpen());
    EXPECT_FALSE(window->MainTable->isOpen());
    EXPECT_FALSE(window->Q_GrupoRateio->isOpen());
    EXPECT_FALSE(window->Q_Empresa->isOpen());
    EXPECT_EQ(parameterList(), std::vector<std::string>{"LANGUAGE=1"});
    // The same query object opens again with its old text: the sync closes datasets but leaves
    // them usable.
    mine.open();
    EXPECT_EQ(mine.field(0).asFloat(), periods - 1) << "the module reads through the new handle";
    // Closed before the release, which removes the connection this query works on.
    mine.close();
    module::releaseModule();
    EXPECT_EQ(host.number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO"), periods - 1)
        << "the host's connections outlive the module";
}

TEST_P(ModuleEntry, LibExitEmptiesEverySharedReference)
{
    test::HostSide host(GetParam());
    // Only startModule has run so far, so these objects must exist before the first session is
    // handed over.
    ASSERT_TRUE(framework::F_PesquisaGlobal && framework::F_PesquisaGlobal2 && framework::F_PesquisaGlobal5 &&
                framework::F_PesquisaGlobal5Report && module::F_Erro && module::DataModule_Library);
    for (QWidget *w : std::initializer_list<QWidget *>{framework::F_PesquisaGlobal, framework::F_PesquisaGlobal2,
                                                       framework::F_PesquisaGlobal5, framework::F_PesquisaGlobal5Report,
                                                       module::F_Erro}) {
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_EQ(w->parent(), nullptr) << w->objectName().toStdString();
    }
    // Owned by the application object, which would delete it only at its own end; the release has
    // to destroy it earlier.
    EXPECT_EQ(module::DataModule_Library->parent(), QCoreApplication::instance());

    host.writeSession();
    const KorvaHostHandle handle = host.handle();
    DBSync(nullptr, &handle, nullptr);
    // Two windows are opened while the shared pointer can name only one, so the release must also
    // find and destroy the other.
    Ex_F_ParametrosCusteio(nullptr, false);
    Ex_F_ParametrosCusteio(nullptr, false);
    ASSERT_TRUE(costing::F_ParametrosCusteio);
    ASSERT_TRUE(costing::F_ParametrosCusteioUnidadesDetalhe);

    LibExit();
    EXPECT_TRUE(framework::F_PesquisaGlobal.isNull());
    EXPECT_TRUE(framework::F_PesquisaGlobal2.isNull());
    EXPECT_TRUE(framework::F_PesquisaGlobal5.isNull());
    EXPECT_TRUE(framework::F_PesquisaGlobal5Report.isNull());
    EXPECT_TRUE(module::F_Erro.isNull());
    EXPECT_TRUE(module::DataModule_Library.isNull());
    EXPECT_TRUE(costing::F_ParametrosCusteio.isNull());
    EXPECT_TRUE(costing::F_ParametrosCusteioUnidadesDetalhe.isNull());
    EXPECT_EQ(test::moduleObjectsAlive(), std::vector<std::string>{}) << "the objects are destroyed, not only forgotten";
    EXPECT_EQ(data::Connection::find("Data_Base"), nullptr);

    // The error window is no longer the handler of stray exceptions.
    widgets::ScriptedResponder messages;
    // With the error window gone, the exception's text must arrive unchanged as an ordinary
    // message, which the responder catches.
    widgets::reportException(std::make_exception_ptr(std::runtime_error("falha depois do LibExit")));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("falha depois do LibExit")});

    // The host has not closed this handle, so the exception comes from the state of the module.
    EXPECT_THROW(DBSync(nullptr, &handle, nullptr), std::exception) << "a released module refuses work";
    EXPECT_EQ(host.number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = 13"), 1)
        << "the host's connection stays open";
}

// Runs each TEST_P once per backend; the parameter reaches the test through GetParam, which picks
// the database HostSide works on.
INSTANTIATE_TEST_SUITE_P(Backends, ModuleEntry, ::testing::ValuesIn(test::backends()), test::BackendName());
