/*
 * Runs a record editor window through its new, change, consult and delete calls against a test
 * database, and compares the stored rows, the dataset state and the messages with what is
 * expected. A call that shows the window blocks in a modal loop, so a test first queues its steps
 * with whenShown() and then makes the call. Before that, open() builds the connection, a master
 * query with cached updates and the window bound to it. Typed text goes from an edit to the master
 * dataset and reaches the table when a save commits. A scripted responder answers the questions
 * and keeps the messages.
 */
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "framework/detail_grid.h"
#include "grid_fixture.h"
#include "support/scripted_responder.h"
#include "widgets/data_controls.h"
#include "widgets/grid_view.h"
#include "widgets/guard.h"
#include "widgets/language.h"

using namespace korva;
using framework::TF_DetailGrid5;

namespace {

// A record editor as the module's derive it: edits bound to the caller's data
// source, a grid of lines, a button and a menu of its own.
class ProductWindow : public TF_DetailGrid5 {
public:
    explicit ProductWindow(widgets::DataSource *source, widgets::DataSource *lines)
    {
        setWindowTitle(QStringLiteral("Produto"));
        auto *layout = new QVBoxLayout(clientArea());
        edtNome = new widgets::DbEdit(clientArea());
        edtNome->setObjectName(QStringLiteral("edtNome"));
        edtNome->setDataSource(source);
        edtNome->setDataField(QStringLiteral("NOME"));
        edtValor = new widgets::DbEdit(clientArea());
        edtValor->setObjectName(QStringLiteral("edtValor"));
        edtValor->setDataSource(source);
        edtValor->setDataField(QStringLiteral("VALOR"));
        edtLivre = new widgets::PlainEdit(clientArea());
        grdLinhas = new widgets::GridView(clientArea());
        grdLinhas->setDataSource(lines);
        grdLinhas->addColumn(QStringLiteral("colNome"), QStringLiteral("NOME"));
        grdLinhas->setEditable(true);
        for (QWidget *w : std::initializer_list<QWidget *>{edtNome, edtValor, edtLivre, grdLinhas}) layout->addWidget(w);
        btnExtra = addToolButton(QStringLiteral("btnExtra"), QStringLiteral("&Extra"), QString(), QIcon());
        mnuExtra = new QMenu(this);
        actExtra = mnuExtra->addAction(QStringLiteral("Extra"));
        // A window of its own, as the group window owns the distribution window.
        dlgFilho = new QDialog(this);
        // The menu is a child of the dialog, so code that collects this window's own actions has
        // to stop at owned windows, or a lock would disable this one too.
        actFilho = (new QMenu(dlgFilho))->addAction(QStringLiteral("&Sair"));
        FirstTabField = edtNome;
    }
    void FormShow() override
    {
        TF_DetailGrid5::FormShow();
        ++shows;
    }

    widgets::DbEdit *edtNome, *edtValor;
    widgets::PlainEdit *edtLivre;
    widgets::GridView *grdLinhas;
    QToolButton *btnExtra;
    QMenu *mnuExtra;
    QAction *actExtra;
    QDialog *dlgFilho;
    QAction *actFilho;
    int shows = 0;
};

class DetailGrid : public test::GridDatabase {
protected:
    // The datasets are attached to their sources before the window is built, since its constructor
    // binds the controls to those sources. Before a second call in one test, release the window,
    // the queries and the connection in that order: the first assignment here would otherwise drop
    // a connection that the old queries still refer to.
    void open(const std::string &user)
    {
        db = demo->connect(user);
        master = std::make_unique<data::Query>(*db);
        master->sql().setText("SELECT ID, NOME, VALOR FROM KORVA_CST.GRID_TESTE ORDER BY ID");
        upd.insertSql.setText("INSERT INTO KORVA_CST.GRID_TESTE (ID, NOME, VALOR) VALUES (:ID, :NOME, :VALOR)");
        upd.modifySql.setText("UPDATE KORVA_CST.GRID_TESTE SET NOME = :NOME, VALOR = :VALOR WHERE ID = :OLD_ID");
        upd.deleteSql.setText("DELETE FROM KORVA_CST.GRID_TESTE WHERE ID = :OLD_ID");
        // Posting a row keeps it as a pending change in the dataset, so a test can tell a posted
        // record (updatesPending()) from one that reached the table (stored()).
        master->setCachedUpdates(true);
        master->setUpdateObject(&upd);
        // The key is given when the row is posted, so that an untouched new row stays all null.
        master->beforePost = [this](data::Query &q) {
            // The null check keeps the number across a second try: a record whose first save
            // failed with ID 10 is posted again as 10, not 11. Counting starts at 10, clear of the
            // rows 1 to 4.
            if (q.fieldByName("ID").isNull()) q.fieldByName("ID").setFloat(nextId++);
        };
        master->open();
        source.setDataSet(master.get());
        lines = std::make_unique<data::Query>(*db);
        lines->sql().setText("SELECT ID, NOME FROM KORVA_CST.GRID_TESTE");
        lines->open();
        linesSource.setDataSet(lines.get());
        window = std::make_unique<ProductWindow>(&source, &linesSource);
    }
    // The window goes first because the responder, declared after it, would otherwise be destroyed
    // before it. The active language outlives the test, so it is put back for the next one.
    void TearDown() override
    {
        window.reset();
        widgets::setActiveLanguage(widgets::Language::Portuguese);
    }

    // Runs `inWindow` once the window is up, inside its modal loop; the window
    // is closed afterwards if the steps left it open (answering No if asked).
    void whenShown(std::function<void()> inWindow)
    {
        // A zero timer fires as soon as an event loop runs, which here is the modal loop of the
        // call made after whenShown(). The steps are copied into the timer, but what they capture
        // by reference must live until that call returns. A failed ASSERT leaves the lambda, not
        // the test.
        QTimer::singleShot(0, [this, inWindow] {
            ASSERT_TRUE(window->isVisible());
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
            inWindow();
            if (window->isVisible()) {
                leftOpen = true;
                // The answer is queued before the click, as the question is asked inside it.
                // Without this close the modal call would not return and the test would hang.
                responder.answer(widgets::kResultNo);
                window->B_Sair->click();
            }
        });
    }
    // Selecting everything first makes the keys replace the old text. The text then sits in the
    // edit alone; a save, an exit check or a close hands it to the dataset.
    void type(widgets::DbEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The base call is qualified because this function hides the base's one of the same name,
    // which takes a connection.
    std::string stored() { return GridDatabase::stored(*db); }
    QStringList errors() const
    {
        QStringList r;
        for (const auto &q : responder.requests())
            if (q.kind == widgets::MessageKind::Error) r << q.text;
        return r;
    }

    std::unique_ptr<data::Connection> db;
    std::unique_ptr<data::Query> master, lines;
    data::UpdateSql upd;
    widgets::DataSource source, linesSource;
    std::unique_ptr<ProductWindow> window;
    test::ScriptedResponder responder;
    double nextId = 10;
    // Set when the steps did not close the window themselves. It is not cleared again within a
    // test, so a later check also reports an earlier run.
    bool leftOpen = false;
    const std::string initial = "1:Costela 2:Alcatra 3:Picanha 4:Bisteca";
};

}  // namespace

TEST_P(DetailGrid, SaveWritesTheTypedRecordInOneTransaction)
{
    open("ANA.SILVA");
    std::vector<bool> commits;
    // OnCommit gets false for a save and true for a delete. It runs inside the open transaction,
    // and the check on commits below demands exactly one call for the save.
    window->OnCommit = [&](bool deleting) {
        commits.push_back(deleting);
        EXPECT_TRUE(db->inTransaction());
    };
    whenShown([&] {
        EXPECT_EQ(master->state(), data::DatasetState::Insert);
        type(window->edtNome, "Fraldinha");  // still in the edit: the save hands it over
        window->B_Grava->click();
    });
    window->NovoRegistro(*master);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(stored(), initial + " 10:Fraldinha");
    EXPECT_EQ(commits, std::vector<bool>{false});
    EXPECT_FALSE(db->inTransaction());
    EXPECT_FALSE(master->updatesPending());
    EXPECT_EQ(master->state(), data::DatasetState::Browse);

    // A change of an existing record; the focus is back on the edit after the exit check.
    master->locate("ID", {data::Value(3.0)});
    whenShown([&] {
        type(window->edtNome, "Picanha nobre");
        window->ExecutaOnExit();
        EXPECT_EQ(master->fieldByName("NOME").asText(), "Picanha nobre");
        EXPECT_EQ(window->focusWidget(), window->edtNome);
        window->Grava1->trigger();  // Ctrl+S clicks "&Grava"
    });
    window->AlteraRegistro(*master);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(stored(), "1:Costela 2:Alcatra 3:Picanha nobre 4:Bisteca 10:Fraldinha");
}

// Fails a save in two ways, then corrects the cause and saves the same record in the same window
// run. Both cases must end with row 10: the failed try uses up no second key.
TEST_P(DetailGrid, AFailedSaveRollsBackAndKeepsTheRecordInEditing)
{
    const struct {
        const char *what;
        bool nameless;        // the database refuses the row (NOME is required)
        bool commitHookFails; // the derived window's OnCommit fails after the row was written
    } cases[] = {{"refused by the database", true, false}, {"OnCommit fails", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open("ANA.SILVA");
        bool failCommit = c.commitHookFails;
        window->OnCommit = [&](bool) {
            if (failCommit) throw std::runtime_error("falha no OnCommit");
        };
        whenShown([&] {
            type(window->edtValor, "12");
            if (!c.nameless) type(window->edtNome, "Cupim");
            window->B_Grava->click();
            EXPECT_TRUE(window->isVisible()) << "the window stays open";
            EXPECT_EQ(errors().size(), 1);
            EXPECT_FALSE(db->inTransaction());
            // In the OnCommit case the row had already been written inside the transaction, so
            // this holds only if the save rolled back.
            EXPECT_EQ(stored(), initial) << "nothing of the record reached the database";
            EXPECT_EQ(master->state(), data::DatasetState::Edit);
            EXPECT_EQ(window->edtValor->text(), "12") << "the typing is intact";

            // Put right, the same record saves.
            failCommit = false;
            if (c.nameless) type(window->edtNome, "Cupim");
            window->B_Grava->click();
        });
        window->NovoRegistro(*master);
        EXPECT_FALSE(leftOpen);
        EXPECT_EQ(stored(), initial + " 10:Cupim");
        window.reset();
        master.reset();
        lines.reset();
        db.reset();
        // The successful retry was committed, so row 10 is deleted to let the next round start
        // from the initial four rows. With the counter and the messages reset too, the ID is 10
        // again and the error count starts at zero.
        run(*demo->connect(), "DELETE FROM KORVA_CST.GRID_TESTE WHERE ID = 10");
        nextId = 10;
        responder.clear();
    }
}

TEST_P(DetailGrid, ClosingWithChangesAsks)
{
    open("ANA.SILVA");
    const QString question = "Dados alterados. Deseja gravar o registro?";

    // An untouched new record closes without a question and leaves nothing.
    whenShown([&] { window->B_Sair->click(); });
    window->NovoRegistro(*master);
    EXPECT_FALSE(leftOpen);
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_EQ(master->recordCount(), 4);

    // Cancel keeps the window open with the typing intact; No drops the record.
    whenShown([&] {
        type(window->edtNome, "Maminha");
        responder.answer(widgets::kResultCancel);
        window->B_Sair->click();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->edtNome->text(), "Maminha");
        EXPECT_EQ(master->fieldByName("NOME").asText(), "Maminha");
        responder.answer(widgets::kResultNo);
        window->Sair1->trigger();  // Esc
    });
    window->NovoRegistro(*master);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(responder.texts(), (QStringList{question, question}));
    EXPECT_EQ(master->recordCount(), 4);
    EXPECT_FALSE(master->updatesPending());
    EXPECT_EQ(stored(), initial);

    // Yes saves; a save that fails keeps the window open.
    responder.clear();
    whenShown([&] {
        type(window->edtValor, "5");
        responder.answer(widgets::kResultYes);
        window->B_Sair->click();
        EXPECT_TRUE(window->isVisible()) << "the record has no name: the save fails";
        EXPECT_EQ(errors().size(), 1);
        type(window->edtNome, "Acem");
        responder.answer(widgets::kResultYes);
        window->B_Sair->click();
    });
    window->NovoRegistro(*master);
    EXPECT_FALSE(leftOpen);
    // The key is 10 because numbers are given at posting: neither the untouched record nor Maminha
    // got that far. The failed first try did take 10, and the retry keeps it.
    EXPECT_EQ(stored(), initial + " 10:Acem");

    // A refusing exit check stops the question before anything is posted.
    responder.clear();
    // Shows its own warning and then throws Abort, which the window takes as a silent stop: the
    // responder sees the warning but no error message for it.
    window->edtNome->onExit = [](QWidget &w) {
        if (static_cast<widgets::DbEdit &>(w).text() == "X") {
            widgets::showWarning(QStringLiteral("Nome inválido."));
            throw widgets::Abort();
        }
    };
    master->locate("ID", {data::Value(1.0)});
    whenShown([&] {
        type(window->edtNome, "X");
        // click() from code moves no focus, so the check runs because the save asks for it, not
        // because the edit is left.
        window->B_Grava->click();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->focusWidget(), window->edtNome) << "the focus goes back to the field";
        window->B_Sair->click();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(responder.texts(), (QStringList{"Nome inválido.", "Nome inválido."}));
        window->edtNome->onExit = nullptr;
        responder.answer(widgets::kResultNo);
        window->B_Sair->click();
    });
    window->AlteraRegistro(*master);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(master->fieldByName("NOME").asText(), "Costela");
    EXPECT_EQ(stored(), initial + " 10:Acem");
}

// Stays in one modal run for two records: "&Novo" saves the first and opens a blank one, and the
// shortcut for "&Grava" saves the second and closes the window.
TEST_P(DetailGrid, NovoSavesAndStartsAnother)
{
    open("ANA.SILVA");
    whenShown([&] {
        EXPECT_EQ(window->shows, 1);
        type(window->edtNome, "Paleta");
        ASSERT_EQ(QApplication::focusWidget(), window->edtNome);
        QTest::keyClick(window->edtNome, Qt::Key_Insert);  // "&Novo" by its shortcut
        EXPECT_EQ(stored(), initial + " 10:Paleta");
        EXPECT_EQ(master->state(), data::DatasetState::Insert);
        EXPECT_TRUE(master->fieldByName("NOME").isNull());
        EXPECT_EQ(window->shows, 2) << "the show preparation runs again";
        EXPECT_EQ(window->focusWidget(), window->edtNome);
        type(window->edtNome, "Lagarto");
        QTest::keyClick(window->edtNome, Qt::Key_S, Qt::ControlModifier);  // "&Grava"
    });
    window->NovoRegistro(*master);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(stored(), initial + " 10:Paleta 11:Lagarto");
}

// The window is locked for a user without update rights and unlocked for a later insert. The lock
// records the state of what it disables and the unlock gives it back, so two controls are changed
// beforehand; simply enabling everything would fail here.
TEST_P(DetailGrid, ViewOnlyLockAndUnlock)
{
    // May insert, may not update.
    setRights("FERNANDA.COSTA", "0", "1", "0");
    // In the rights, "1" refuses and "0" allows, in the order insert, update, delete; here
    // updating alone is refused.
    open("FERNANDA.COSTA");
    ProductWindow &w = *window;
    // States of the window's own that the unlock must give back.
    w.btnExtra->setEnabled(false);
    w.edtValor->setReadOnly(true);

    const auto expectLocked = [&] {
        for (QToolButton *b : {w.B_Novo, w.B_Grava, w.btnExtra}) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(w.B_Sair->isEnabled());
        for (QAction *a : {w.Novo1, w.Grava1, w.Adiciona1, w.Modifica1, w.Exclui1, w.actExtra})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_TRUE(w.Sair1->isEnabled());
        EXPECT_TRUE(w.actFilho->isEnabled()) << "a window it owns keeps its own menus";
        EXPECT_TRUE(w.edtNome->isReadOnly());
        EXPECT_TRUE(w.edtValor->isReadOnly());
        EXPECT_TRUE(w.grdLinhas->isReadOnly());
        EXPECT_FALSE(w.edtLivre->isReadOnly()) << "an edit bound to no field is no record's";
    };
    // Twice in a row: the second lock must keep the states recorded by the first.
    for (int i = 0; i < 2; ++i) {
        // Round two starts with the controls still locked. Recording them afresh would store
        // disabled as their own state, and B_Novo would come back disabled in the last run.
        SCOPED_TRACE(i);
        master->locate("ID", {data::Value(2.0)});
        whenShown([&] {
            EXPECT_TRUE(w.NO_Update);
            expectLocked();
            QTest::keyClicks(w.edtNome, "zzz");
            w.Grava1->trigger();  // disabled: nothing happens
            window->B_Sair->click();
        });
        w.AlteraRegistro(*master);
        EXPECT_FALSE(leftOpen);
        EXPECT_TRUE(responder.texts().isEmpty()) << "no question in a view-only window";
        EXPECT_EQ(master->state(), data::DatasetState::Browse);
        EXPECT_EQ(stored(), initial);
    }
    // Closing does not unlock: the recorded states wait until the window is next shown for an
    // allowed call, where the count is 0 again.
    EXPECT_GT(w.SavedObjectsCount(), 0);

    whenShown([&] {
        EXPECT_EQ(w.SavedObjectsCount(), 0);
        for (QToolButton *b : {w.B_Novo, w.B_Grava}) EXPECT_TRUE(b->isEnabled());
        EXPECT_FALSE(w.btnExtra->isEnabled());
        for (QAction *a : {w.Novo1, w.Grava1, w.Adiciona1, w.actExtra}) EXPECT_TRUE(a->isEnabled());
        EXPECT_FALSE(w.edtNome->isReadOnly());
        EXPECT_TRUE(w.edtValor->isReadOnly());
        EXPECT_FALSE(w.grdLinhas->isReadOnly());
        type(w.edtNome, "Musculo");
        w.B_Grava->click();
    });
    w.NovoRegistro(*master);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(stored(), initial + " 10:Musculo");
}

TEST_P(DetailGrid, RightsRefuseNewAndDeleteCalls)
{
    // Neither insert nor delete.
    setRights("FERNANDA.COSTA", "1", "0", "1");
    open("FERNANDA.COSTA");
    bool shown = false;
    // Watches for a window that should not come up. If NovoRegistro() did show it, this would
    // close it, so that the call returns and the test fails instead of hanging.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeModalWidget() == window.get();
        if (shown) window->close();
    });
    EXPECT_THROW(window->NovoRegistro(*master), widgets::Abort);
    EXPECT_THROW(window->ExcluiRegistro(*master, false, widgets::kResultYes), widgets::Abort);
    // No modal loop has run, so the timer is still waiting; it has to fire here, while shown is
    // alive.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(responder.texts(), (QStringList{"Usuário sem permissão para incluir registros.",
                                             "Usuário sem permissão para excluir registros."}));
    EXPECT_EQ(master->recordCount(), 4);
    EXPECT_EQ(stored(), initial);
}

// The cases share one table and run in this order because the last one really deletes row 3; the
// three before it must leave the four rows as they were.
TEST_P(DetailGrid, DeleteAsksAndKeepsTheRecordWhenRefused)
{
    open("ANA.SILVA");
    const struct {
        const char *what;
        double id;
        int answer;
        bool commitHookFails;
        // Unlike a failed save, which the window reports itself, a failed delete is thrown on to
        // the caller.
        bool throws;
        std::string after;
    } cases[] = {
        {"answered No", 3, widgets::kResultNo, false, false, initial},
        {"refused by the database (a line refers to it)", 2, widgets::kResultYes, false, true, initial},
        {"OnCommit fails after the delete", 3, widgets::kResultYes, true, true, initial},
        {"answered Yes", 3, widgets::kResultYes, false, false, "1:Costela 2:Alcatra 4:Bisteca"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        responder.clear();
        window->OnCommit = [&](bool deleting) {
            EXPECT_TRUE(deleting);
            if (c.commitHookFails) throw std::runtime_error("falha no OnCommit");
        };
        ASSERT_TRUE(master->locate("ID", {data::Value(c.id)}));
        responder.answer(c.answer);
        if (c.throws)
            EXPECT_ANY_THROW(window->ExcluiRegistro(*master, true, 0));
        else
            window->ExcluiRegistro(*master, true, 0);
        EXPECT_EQ(responder.texts(), QStringList{"Deseja excluir registro?"});
        EXPECT_FALSE(db->inTransaction());
        EXPECT_EQ(stored(), c.after);
        EXPECT_FALSE(master->updatesPending());
        EXPECT_EQ(master->recordCount(), c.after == initial ? 4 : 3);
    }
    // Without asking, the given answer is used.
    ASSERT_TRUE(master->locate("ID", {data::Value(4.0)}));
    responder.clear();
    window->ExcluiRegistro(*master, false, widgets::kResultYes);
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_EQ(stored(), "1:Costela 2:Alcatra");
}

// Consulting locks by the kind of call, not by the user's rights: the same user can change records
// with AlteraRegistro().
TEST_P(DetailGrid, ConsultationSavesNothing)
{
    open("ANA.SILVA");
    master->locate("ID", {data::Value(1.0)});
    whenShown([&] {
        for (QToolButton *b : {window->B_Novo, window->B_Grava}) EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(window->Grava1->isEnabled());
        type(window->edtNome, "Outro nome");
        window->ExecutaOnExit();
        window->B_Sair->click();
    });
    window->ConsultaRegistro(*master);
    EXPECT_FALSE(leftOpen);
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_EQ(master->fieldByName("NOME").asText(), "Costela");
    EXPECT_EQ(master->state(), data::DatasetState::Browse);
    EXPECT_TRUE(window->B_Grava->isEnabled());
    EXPECT_TRUE(window->Novo1->isEnabled());
    EXPECT_EQ(stored(), initial);
}

// The language is switched after the window was built, so the texts must change in place. "&Grava"
// and "&Modifica" have no English text here and keep their Portuguese one.
TEST_P(DetailGrid, TextsFollowTheLanguage)
{
    open("ANA.SILVA");
    widgets::setActiveLanguage(widgets::Language::English);
    EXPECT_EQ((QStringList{window->B_Novo->text(), window->Sair1->text(), window->Adiciona1->text(),
                           window->Exclui1->text(), window->B_Grava->text(), window->Modifica1->text()}),
              (QStringList{"&New", "E&xit", "&Adds", "&Delete", "&Grava", "&Modifica"}));
    whenShown([&] {
        type(window->edtNome, "Capa");
        responder.answer(widgets::kResultNo);
        window->B_Sair->click();
    });
    window->NovoRegistro(*master);
    EXPECT_EQ(responder.texts(), QStringList{"Do you save record?"});
    widgets::setActiveLanguage(widgets::Language::Spanish);
    EXPECT_EQ(window->siLang_F_DetailGrid5->str(QStringLiteral("IDS_0")), "Desea borrar el registro?");
    EXPECT_EQ(window->B_Sair->text(), "&Salir");
}

INSTANTIATE_TEST_SUITE_P(Backends, DetailGrid, ::testing::ValuesIn(korva::test::backends()), korva::test::BackendName());
