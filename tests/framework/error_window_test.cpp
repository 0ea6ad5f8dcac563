/*
 * Drives the error window through Translate against a demo database, once for each backend name
 * that test::backends() returns. Translate blocks in a modal loop, so whileModal queues a zero
 * timer first and the checks run from there on whichever window came up. A text with the
 * CTB_ONLINE marker can lead to the inconsistency report; other texts end in erro, with the
 * wording in Memo1 and the raw text in sMensagemTecnica. The helpers share one database,
 * connection and window per test. A last suite for PostgreSQL ends the server session and checks
 * the wording for a lost connection.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

#include "data/error.h"
#include "data/query.h"
#include "framework/error_window.h"
#include "framework/inconsistency_report.h"
#include "support/demo_database.h"
#include "widgets/guard.h"

using namespace korva;
using namespace korva::framework;

namespace {

// Runs `steps` on whatever window is modal once `run` has started its loop,
// and closes that window if the steps did not.
void whileModal(const std::function<void(QWidget *modal)> &steps, const std::function<void()> &run,
                bool expectModal = true)
{
    // The timer's lambda captures this and the parameters by reference. It has to run before the
    // function returns, either inside the loop of `run` or in the wait after it; left pending, it
    // would refer to dead locals.
    bool seen = false;
    // Queued before `run`, because `run` comes back only when the modal window has closed.
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        seen = modal != nullptr;
        if (!modal) return;
        // Key presses go to the focus widget, which exists only once the window is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
        steps(modal);
        // A failed ASSERT in `steps` returns from that lambda alone and leaves the window up.
        // Closing it here lets `run` return, so the test fails instead of hanging.
        if (modal->isVisible()) {
            ADD_FAILURE() << "the steps left " << modal->objectName().toStdString() << " open";
            modal->close();
        }
    });
    run();
    // With no modal window the timer is still waiting; let it find none.
    if (!seen) QTest::qWait(0);
    // Works both ways: with expectModal false, a window that comes up unasked is the failure.
    EXPECT_EQ(seen, expectModal);
}

void press(QWidget *window, Qt::Key key)
{
    // The key goes where a user's would. The window itself receives it only when no widget has the
    // focus.
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : window, key);
}

// Every name but "postgres" selects SQLite, so a further backend needs its own branch here.
test::Backend backendOf(const std::string &name)
{
    return name == "postgres" ? test::Backend::Postgres : test::Backend::Sqlite;
}

// The parameter is the backend's name. googletest builds a new fixture for each test, so package
// state, recorded rows and window text start afresh with the members below.
class ErrorWindow : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        run(db->dialect().callProcedure("KORVA.PKG_KORVA.SET_EMPRESA", "1"));
        // The window reaches the report through this callable, which lets reportedRows meet the
        // real report window during Translate.
        erro.setInconsistencyReport([] { return framework::showPostingInconsistencies(); });
    }

    // Lets a DatabaseError through to the caller; postingError and databaseError depend on that to
    // get the message.
    void run(const std::string &sql)
    {
        data::Query q(*db);
        q.sql().add(sql);
        q.execute();
    }
    // COUNT(*) yields one row even for an empty table, so field 0 can be read without a check. It
    // goes through db and cannot be used after a test has reset it.
    std::int64_t recorded()
    {
        data::Query q(*db);
        q.sql().add("SELECT COUNT(*) FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO");
        q.open();
        return q.field(0).asInteger();
    }
    // What the online posting does when it finds inconsistencies.
    void notePosting(const char *kind, const char *description)
    {
        // The note goes to the package's pending list, not yet to the table that recorded()
        // counts. The rows appear there during Translate.
        data::Query q(*db);
        q.sql().add(db->dialect().callProcedure("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA",
                                                "1, '2026-12-14', 10, :kind, 'DOC', :descr"));
        q.param("kind").setText(kind);
        q.param("descr").setText(description);
        q.execute();
    }
    // The posting's own error, as the database raises it.
    std::string postingError()
    {
        // VERIFICA raises while notes are pending and does not clear them, so Translate still
        // finds them afterwards. An empty result means that nothing was pending, which the tests
        // use to check that the list was cleared.
        try {
            run(db->dialect().callProcedure("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.VERIFICA", ""));
        } catch (const data::DatabaseError &e) {
            return e.what();
        }
        return {};
    }
    std::string databaseError(const std::string &sql)
    {
        // Unlike postingError, silence is a failure here. ADD_FAILURE is used because a fatal
        // assertion cannot return from a function with a result; the caller goes on with an empty
        // text.
        try {
            run(sql);
        } catch (const data::DatabaseError &e) {
            return e.what();
        }
        ADD_FAILURE() << "no error from " << sql;
        return {};
    }

    // What only an administrator may do: the user's login has no right to it on the server.
    void asAdministrator(const std::function<void(data::Connection &)> &work)
    {
        // SQLite has no logins, so the test's own connection already may do everything.
        if (demo.backend() == test::Backend::Sqlite) {
            work(*db);
            return;
        }
        // A second session beside db, closed when the function returns; `work` must not keep the
        // reference.
        data::Connection admin("Admin");
        admin.setDriverName("POSTGRES");
        admin.setParams({"SERVER NAME=" + demo.conninfo()});
        work(admin);
    }

    // Translates a posting error while the inconsistency report comes up;
    // `whileShown` checks what holds while it is on screen, then Esc closes
    // it. The report's rows, or -1 when it did not come up.
    int reportedRows(const std::string &raw, const std::function<void()> &whileShown = {})
    {
        // The error is rebuilt as a plain runtime_error, so Translate has just the text to
        // recognise a posting error by.
        int rows = -1;
        whileModal(
            [&](QWidget *modal) {
                // The cast gives null for the error window. The ASSERT then leaves only this
                // lambda, rows stays -1 and whileModal closes the window.
                auto *report = qobject_cast<framework::TF_ProcessarContabilizacaoInconsistencia *>(modal);
                ASSERT_NE(report, nullptr) << "the report, not the error window";
                rows = report->Q_Inconsistencia->recordCount();
                // Has to run before Esc: the table still holds its rows now and is empty once
                // Translate has returned.
                if (whileShown) whileShown();
                press(modal, Qt::Key_Escape);
            },
            [&] { erro.Translate(nullptr, std::runtime_error(raw)); });
        return rows;
    }

    // The order matters: db is connected from demo, and destruction runs backwards, so the window
    // goes first, then the connection, then the database.
    test::DemoDatabase demo{backendOf(GetParam())};
    std::unique_ptr<data::Connection> db = demo.connect("ANA.SILVA");
    TF_Erro erro;
};

INSTANTIATE_TEST_SUITE_P(Backends, ErrorWindow, ::testing::ValuesIn(test::backends()), test::BackendName());

TEST_P(ErrorWindow, ShowsTheDatabasesWordingAndKeepsTheRawMessage)
{
    asAdministrator([](data::Connection &c) {
        data::Query q(c);
        // The pattern has a wildcard on both sides, so the case "ERRO DE TESTE 123" below finds
        // this row and shows its two lines.
        q.sql().add("INSERT INTO KORVA.MENSAGEM_ERRO (ID_MENSAGEM_ERRO, ORDEM, PADRAO, MENSAGEM) "
                    "VALUES (900, 0, '%ERRO DE TESTE%', :mensagem)");
        q.param("mensagem").setText("Primeira linha\nsegunda linha");
        q.execute();
    });
    const std::string notNull = databaseError("INSERT INTO KORVA_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (99)");
    // In turn: a real error the database has wording for, a text matched by the row added above, a
    // text without a match that is shown as it came, and a marker in small letters that must not
    // take the posting route.
    const struct {
        std::string raw;
        QString shown;
    } cases[] = {
        {notNull, "Campo obrigatório não informado."},
        {"ERRO DE TESTE 123", "Primeira linha\nsegunda linha"},
        {"Uma mensagem sem texto próprio", "Uma mensagem sem texto próprio"},
        // The posting's marker counts only in capitals.
        {"ctb_online: falha", "ctb_online: falha"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        whileModal(
            [&](QWidget *modal) {
                EXPECT_EQ(modal, &erro);
                EXPECT_EQ(erro.Memo1->toPlainText(), c.shown);
                // The raw text is kept even where Memo1 shows a translation.
                EXPECT_EQ(erro.sMensagemTecnica, QString::fromStdString(c.raw));
                press(&erro, Qt::Key_Return);  // Enter closes
            },
            [&] { erro.Translate(nullptr, std::runtime_error(c.raw)); });
    }
    EXPECT_EQ(recorded(), 0);
}

TEST_P(ErrorWindow, CopiesTheTechnicalInformation)
{
    const std::string raw = databaseError("INSERT INTO KORVA_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (99)");
    // As the application's exception handler, behind a guarded handler.
    const auto previous = widgets::setExceptionHandler([this](const std::exception &e) { erro.Translate(nullptr, e); });
    whileModal(
        [&](QWidget *) {
            EXPECT_EQ(erro.windowTitle(), "Mensagem");
            EXPECT_TRUE(erro.windowFlags() & Qt::FramelessWindowHint);
            EXPECT_EQ(erro.size(), QSize(479, 208));
            EXPECT_EQ(erro.Memo1->geometry(), QRect(159, 71, 305, 90));
            EXPECT_EQ(erro.SpeedButton1->text(), "&OK");
            EXPECT_EQ(erro.PopupMenu1->actions().value(0)->text(), "Copiar informações técnicas");
            EXPECT_EQ(erro.PopupMenu1->actions().value(1)->text(), "Fechar");
            // Triggers the menu entry without opening the menu, which would start another popup on
            // top of the modal window.
            erro.Copiarinformaestcnicas1->trigger();
            erro.SpeedButton1->click();
        },
        [&] { widgets::guarded([&] { throw data::DatabaseError(raw); }); });
    // The handler captures this fixture. Left installed, it would call Translate on a destroyed
    // window at the next guarded error.
    widgets::setExceptionHandler(previous);
    // Two blocks, first the wording shown, then the raw text, each ended by a line break.
    EXPECT_EQ(QApplication::clipboard()->text(), "****** Mensagem Exibida ******\n"
                                                 "Campo obrigatório não informado.\n"
                                                 "\n"
                                                 "****** Mensagem Técnica ******\n" +
                                                     QString::fromStdString(raw) + "\n");
}

TEST_P(ErrorWindow, PostingErrorShowsTheInconsistenciesAndClearsThem)
{
    notePosting("NF ENTRADA", "Conta contábil não informada");
    notePosting("NF SAÍDA", "Centro de custo inativo");
    // Taken after both notes, since VERIFICA raises only when something is pending.
    const std::string raw = postingError();
    ASSERT_NE(raw.find("CTB_ONLINE"), std::string::npos);

    const int rows = reportedRows(raw, [&] {
        // Both notes have become table rows by the time the report is on screen; after Esc the
        // count is back to 0.
        EXPECT_EQ(recorded(), 2);
        EXPECT_FALSE(erro.isVisible());
    });
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(recorded(), 0) << "the table is emptied";
    EXPECT_EQ(postingError(), "") << "the package's pending list is cleared";
    EXPECT_TRUE(erro.Memo1->toPlainText().isEmpty()) << "the error window was not used";
}

// A window saves in one transaction and rolls it back when the save fails; what
// the posting noted before failing outlives the rollback, as package state does.
TEST_P(ErrorWindow, PostingErrorOfARolledBackSaveShowsItsInconsistencies)
{
    std::string raw;
    {
        // Nothing commits this transaction, so it rolls back at the closing brace, before
        // Translate is called.
        data::Transaction t(*db);
        notePosting("NF ENTRADA", "Conta contábil não informada");
        raw = postingError();
    }
    ASSERT_NE(raw.find("CTB_ONLINE"), std::string::npos);
    EXPECT_EQ(reportedRows(raw), 1);
    EXPECT_EQ(recorded(), 0);
}

TEST_P(ErrorWindow, PostingErrorWithNothingRecordedIsStillShown)
{
    // An invented text with the marker while no note is pending: there is nothing to report, so
    // the error window has to show it instead.
    const std::string raw = "ORA-20001: CTB_ONLINE: a contabilização on-line falhou.";
    whileModal(
        [&](QWidget *modal) {
            EXPECT_EQ(modal, &erro);
            EXPECT_EQ(erro.Memo1->toPlainText(), QString::fromStdString(raw));
            erro.SpeedButton1->click();
        },
        [&] { erro.Translate(nullptr, std::runtime_error(raw)); });
    EXPECT_EQ(recorded(), 0);
}

TEST_P(ErrorWindow, AFailingPostingRoadClearsAndShowsTheError)
{
    // The note and its error must exist before the sequence goes; the recording then fails inside
    // Translate and not here.
    notePosting("NF ENTRADA", "Conta contábil não informada");
    const std::string raw = postingError();
    // Recording needs its sequence; without it the recording fails.
    asAdministrator([this](data::Connection &c) {
        // On SQLite a sequence is a row in a table, so deleting that row stands in for DROP
        // SEQUENCE.
        c.execute(demo.backend() == test::Backend::Sqlite
                      ? "DELETE FROM KORVA_FIS.KORVA_SEQUENCIA WHERE NOME = 'SQ_INCONSISTENCIA_CONTABILIZACAO'"
                      : "DROP SEQUENCE KORVA_FIS.SQ_INCONSISTENCIA_CONTABILIZACAO CASCADE");
    });
    whileModal(
        [&](QWidget *modal) {
            EXPECT_EQ(modal, &erro);
            EXPECT_EQ(erro.Memo1->toPlainText(), QString::fromStdString(raw));
            EXPECT_TRUE(erro.sMensagemTecnica.startsWith(QString::fromStdString(raw)));
            // The technical text starts with the posting error and also carries the second
            // failure, which names the sequence. PostgreSQL folds unquoted names to small letters,
            // hence the comparison without case.
            EXPECT_TRUE(erro.sMensagemTecnica.contains("SQ_INCONSISTENCIA_CONTABILIZACAO", Qt::CaseInsensitive))
                << erro.sMensagemTecnica.toStdString();
            erro.SpeedButton1->click();
        },
        [&] { erro.Translate(nullptr, std::runtime_error(raw)); });
    EXPECT_EQ(recorded(), 0);
    EXPECT_EQ(postingError(), "") << "cleared even though recording failed";
}

TEST_P(ErrorWindow, WithoutTranslationTheRawMessageIsShown)
{
    db.reset();  // no connection "Data_Base" any more
    // The second text has the marker, yet without a connection it must end in the error window
    // too. Both rounds use the same erro, so startsWith also shows that the first text was
    // replaced.
    for (const char *raw : {"falha qualquer", "CTB_ONLINE: sem banco"}) {
        SCOPED_TRACE(raw);
        whileModal(
            [&](QWidget *modal) {
                EXPECT_EQ(modal, &erro);
                EXPECT_EQ(erro.Memo1->toPlainText(), raw);
                EXPECT_TRUE(erro.sMensagemTecnica.startsWith(raw));
                EXPECT_TRUE(erro.sMensagemTecnica.contains("Tradução da mensagem indisponível: "));
                // The keypad's Enter, a different key code from the Return pressed in the first
                // test.
                press(&erro, Qt::Key_Enter);
            },
            [&] { erro.Translate(nullptr, std::runtime_error(raw)); });
    }
}

}  // namespace

namespace {

// A server that is gone cannot word its own loss: the window says it.
class LostServer : public ErrorWindow {};
// Without a PostgreSQL backend the list below is empty, and googletest would otherwise report the
// suite as never instantiated.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LostServer);
INSTANTIATE_TEST_SUITE_P(Backends, LostServer,
                         ::testing::ValuesIn([] {
                             std::vector<std::string> pg;
                             for (const std::string &b : test::backends())
                                 if (b == "postgres") pg.push_back(b);
                             return pg;
                         }()),
                         test::BackendName());

TEST_P(LostServer, ALostConnectionIsToldInPortuguese)
{
    // The process number of db's own session, read while that session is still alive.
    data::Query pid(*db);
    pid.sql().add("SELECT pg_backend_pid()");
    pid.open();
    const std::string session = std::to_string(pid.field(0).asInteger());
    // The session is ended from the administrator's connection, so that connection survives and db
    // is the one cut off.
    asAdministrator([&](data::Connection &c) {
        data::Query q(c);
        q.sql().add("SELECT pg_terminate_backend(" + session + ")");
        q.open();
    });
    // The first statement after the cut fails on the dead connection, and its message is the raw
    // text for Translate.
    const std::string raw = databaseError("SELECT 1 FROM DUAL");
    whileModal(
        [&](QWidget *) {
            EXPECT_EQ(erro.Memo1->toPlainText(),
                      "A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.");
            EXPECT_TRUE(erro.sMensagemTecnica.startsWith(QString::fromStdString(raw)));
            erro.SpeedButton1->click();
        },
        [&] { erro.Translate(nullptr, std::runtime_error(raw)); });
}

}  // namespace
