/*
 * Checks a list window over one query: how rights and rows set its buttons, how title clicks
 * rewrite the ordering, how filter criteria are kept, and how menu items, printing and captions
 * behave. A database test connects first, builds a ProductList on a statement and shows it, which
 * opens MainTable and sets the buttons. Title clicks find their place in the statement by marker
 * comments and then reopen the query. Steps inside a modal dialog are queued with a zero timer
 * before the call that blocks.
 */
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/entry_grid.h"
#include "framework/filter_dialog.h"
#include "framework/preview.h"
#include "grid_fixture.h"
#include "support/scripted_responder.h"
#include "widgets/grid_view.h"
#include "widgets/language.h"

using namespace korva;
using framework::TF_EntryGrid5;

namespace {

// A list window as the module's derive it: a grid over MainTable and handlers
// of their own for the buttons.
class ProductList : public TF_EntryGrid5 {
public:
    // The statement is set but not opened; show() opens MainTable, so a test can still set
    // parameters or hide buttons after building the window.
    explicit ProductList(const std::string &statement)
    {
        MainTable->sql().setText(statement);
        auto *layout = new QVBoxLayout(clientArea());
        grid = new widgets::GridView(clientArea());
        grid->setObjectName(QStringLiteral("grdProdutos"));
        grid->setDataSource(DS_MainTable);
        colId = grid->addColumn(QStringLiteral("colId"), QStringLiteral("ID"));
        colNome = grid->addColumn(QStringLiteral("colNome"), QStringLiteral("NOME"));
        colValor = grid->addColumn(QStringLiteral("colValor"), QStringLiteral("VALOR"));
        layout->addWidget(grid);
    }
    void B_NovoClick() override
    {
        TF_EntryGrid5::B_NovoClick();
        ++novoClicks;
    }

    widgets::GridView *grid;
    widgets::GridColumn *colId, *colNome, *colValor;
    int novoClicks = 0;
};

class EntryGrid : public test::GridDatabase {
protected:
    // The column of the grid's dataset at every row.
    static std::vector<std::string> column(data::Query &q, int c)
    {
        std::vector<std::string> r;
        // Rows are read by index in dataset order, so the result shows the order that a title
        // click produced.
        for (int i = 0; i < q.recordCount(); ++i) r.push_back(q.valueAt(i, c).toText());
        return r;
    }
    test::ScriptedResponder responder;
};

// noInsert and noDelete are the stored rights, where "1" refuses and "0" or "2" allows; the last
// four fields are the expected states. With both at "1" and rows present, "&Novo" and "&Exclui" go
// off while "&Altera" and "&Imprime" stay on.
struct ButtonCase {
    const char *what;
    const char *noInsert;
    const char *noDelete;
    bool rows;
    bool hideButtons;  // the derived window hides "&Altera", "&Exclui", "&Imprime" and "&Novo"
    bool novo, altera, exclui, print;
};

}  // namespace

TEST_P(EntryGrid, ButtonsFollowRightsAndRows)
{
    const ButtonCase cases[] = {
        {"all allowed", "0", "0", true, false, true, true, true, true},
        {"no insert, no delete", "1", "1", true, false, false, true, false, true},
        {"2 allows", "2", "2", true, false, true, true, true, true},
        {"no rights row (null) allows; empty list", "", "", false, false, true, false, false, false},
        // Hidden buttons keep the state they had (enabled here), "&Novo" follows the rights anyway.
        {"hidden buttons on an empty list", "1", "1", false, true, false, true, true, true},
    };
    for (const ButtonCase &c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.noInsert)
            setRights("FERNANDA.COSTA", c.noInsert, "0", c.noDelete);
        else
            setRights("FERNANDA.COSTA");
        auto db = demo->connect("FERNANDA.COSTA");
        // WHERE 1 = 0 opens normally but yields no rows, which separates an empty list from a
        // failed opening.
        ProductList w(std::string("SELECT ID, NOME, VALOR FROM KORVA_CST.GRID_TESTE") + (c.rows ? "" : " WHERE 1 = 0"));
        if (c.hideButtons)
            for (QToolButton *b : {w.B_Novo, w.B_Altera, w.B_Exclui, w.B_Print}) b->hide();
        w.Filtro1->setEnabled(false);  // the base never touches it
        w.show();
        ASSERT_TRUE(w.MainTable->isOpen());
        EXPECT_EQ(w.NO_Insert, std::string(c.noInsert) == "1");
        EXPECT_EQ(w.NO_Delete, std::string(c.noDelete) == "1");
        EXPECT_EQ(w.B_Novo->isEnabled(), c.novo);
        EXPECT_EQ(w.B_Altera->isEnabled(), c.altera);
        EXPECT_EQ(w.B_Exclui->isEnabled(), c.exclui);
        EXPECT_EQ(w.B_Print->isEnabled(), c.print);
        // The menu items must carry the same states as their buttons, also for the hidden ones.
        EXPECT_EQ(w.Novo1->isEnabled(), c.novo);
        EXPECT_EQ(w.Altera1->isEnabled(), c.altera);
        EXPECT_EQ(w.Exclui1->isEnabled(), c.exclui);
        EXPECT_EQ(w.Imprime1->isEnabled(), c.print);
        EXPECT_FALSE(w.Filtro1->isEnabled());
        EXPECT_TRUE(w.Sair1->isEnabled());
        if (c.hideButtons) {
            EXPECT_FALSE(w.B_Altera->isVisible()) << "a hidden tool bar button stays hidden";
        }
        // Deleting the last row empties the list: the buttons follow at once.
        if (c.rows && !c.hideButtons) {
            while (!w.MainTable->isEmpty()) w.MainTable->remove();
            // The removals must stay in this window's dataset, since later cases count on finding
            // rows in the same table. "&Novo" needs no row, so it keeps what the rights gave it.
            EXPECT_FALSE(w.B_Altera->isEnabled());
            EXPECT_FALSE(w.Exclui1->isEnabled());
            EXPECT_EQ(w.B_Novo->isEnabled(), c.novo);
        }
        w.close();
    }
}

// The table in the statement does not exist, so the opening inside show() fails. The error becomes
// one message, and the buttons are not recalculated as they would be for an empty list.
TEST_P(EntryGrid, AnOpeningErrorIsReportedAndTheButtonsKeepTheirStates)
{
    auto db = demo->connect("ANA.SILVA");
    ProductList w("SELECT ID, NOME, VALOR FROM KORVA_CST.NAO_EXISTE");
    w.show();
    EXPECT_FALSE(w.MainTable->isOpen());
    ASSERT_EQ(responder.requests().size(), 1u);
    EXPECT_EQ(responder.requests()[0].kind, widgets::MessageKind::Error);
    EXPECT_TRUE(w.B_Altera->isEnabled()) << "the buttons keep their first states";
}

// Works on statement lines alone, so it needs no database. What follows the last ordering marker
// is replaced by one ORDER BY line. Missing markers are appended first, the WHERE one before the
// ordering one, and an ordering marker on the first line does not count as present.
TEST(EntryGridOrdering, OrderingLinesReplaceTheLastOrderingAndAddMissingMarkers)
{
    const struct {
        const char *what;
        std::vector<std::string> before;
        // The name is quoted with inner quotes doubled, so A"B becomes "A""B"; an empty direction
        // adds nothing after it.
        std::string field, direction;
        std::vector<std::string> after;
    } cases[] = {
        {"markers in place",
         {"SELECT A FROM T", "/* Clausula WHERE */", "WHERE A > 1", "/* Clausula ORDER BY */", "ORDER BY A"},
         "B",
         "",
         {"SELECT A FROM T", "/* Clausula WHERE */", "WHERE A > 1", "/* Clausula ORDER BY */", "ORDER BY \"B\""}},
        {"no markers",
         {"SELECT A FROM T"},
         "A",
         "DESC",
         {"SELECT A FROM T", "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"A\" DESC"}},
        {"marker inside a line, the last one counts",
         {"SELECT A FROM T /* Clausula WHERE */", "  /* Clausula ORDER BY */ ", "ORDER BY 1",
          "/* Clausula ORDER BY */", "ORDER BY 2"},
         "A\"B",
         "ASC",
         {"SELECT A FROM T /* Clausula WHERE */", "  /* Clausula ORDER BY */ ", "ORDER BY 1",
          "/* Clausula ORDER BY */", "ORDER BY \"A\"\"B\" ASC"}},
        {"marker on the first line stays",
         {"/* Clausula ORDER BY */ SELECT A FROM T"},
         "A",
         "",
         {"/* Clausula ORDER BY */ SELECT A FROM T", "/* Clausula WHERE */", "/* Clausula ORDER BY */",
          "ORDER BY \"A\""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        data::SqlLines sql;
        for (const std::string &l : c.before) sql.add(l);
        // In the third case the marker inside the second line loses to the one on the fourth, so
        // ORDER BY 2 is replaced while ORDER BY 1 stays in the text.
        framework::setTitleOrdering(sql, c.field, c.direction);
        EXPECT_EQ(sql.lines(), c.after);
    }
}

TEST_P(EntryGrid, TitleClickReordersTheDataset)
{
    auto db = demo->connect("ANA.SILVA");
    ProductList w("SELECT ID, NOME, VALOR, NOME AS \"NO\"\"ME\" FROM KORVA_CST.GRID_TESTE\n"
                  "/* Clausula WHERE */\n"
                  "WHERE ID < :limite\n"
                  "/* Clausula ORDER BY */\n"
                  "ORDER BY ID");
    // Set before show(), which opens the query. The limit lets the four rows through, and its
    // value must survive the reopening after a title click.
    w.MainTable->param("limite").setFloat(10);
    w.show();
    data::Query &q = *w.MainTable;
    const int lines = q.sql().count();

    w.CliqueTitulo(w.colNome);
    // A second click sorts ascending again: this handler has no direction to toggle, unlike
    // CliqueTituloCxGrid() below.
    w.CliqueTitulo(w.colNome);
    EXPECT_EQ(q.sql().count(), lines) << "one ordering line however often the title is clicked";
    EXPECT_EQ(column(q, 1), (std::vector<std::string>{"Alcatra", "Bisteca", "Costela", "Picanha"}));
    EXPECT_EQ(q.param("limite").value(), data::Value(10.0));

    // A field name with a quote in it is quoted with the quote doubled.
    widgets::GridColumn *odd = w.grid->addColumn(QStringLiteral("colOdd"), QString::fromStdString(q.field(3).name()));
    w.CliqueTitulo(odd);
    EXPECT_TRUE(q.isOpen());
    // The name NO"ME is split after its first two characters, which gives ORDER BY "NO""ME" as the
    // expected line.
    EXPECT_EQ(q.sql().lines().back(), "ORDER BY \"" + q.field(3).name().substr(0, 2) + "\"\"ME\"");

    // A table view alternates: ascending, descending, ascending; another column starts ascending.
    w.CliqueTituloCxGrid(w.grid, w.colValor);
    EXPECT_EQ(q.sql().lines().back(), "ORDER BY \"" + q.field(2).name() + "\" ASC");
    // Picanha has the highest VALOR, so it is last when ascending and first when descending.
    EXPECT_EQ(column(q, 1).back(), "Picanha");
    EXPECT_EQ(w.colValor->sortOrder(), widgets::SortOrder::Ascending);
    w.CliqueTituloCxGrid(w.grid, w.colValor);
    EXPECT_EQ(column(q, 1).front(), "Picanha");
    EXPECT_EQ(w.colValor->sortOrder(), widgets::SortOrder::Descending);
    w.CliqueTituloCxGrid(w.grid, w.colValor);
    EXPECT_EQ(column(q, 1).back(), "Picanha");
    w.CliqueTituloCxGrid(w.grid, w.colId);
    EXPECT_EQ(column(q, 0), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(w.colValor->sortOrder(), widgets::SortOrder::None);
    EXPECT_EQ(q.sql().count(), lines);
    w.close();
}

TEST_P(EntryGrid, TitleClickWithoutMarkersAppendsThem)
{
    auto db = demo->connect("ANA.SILVA");
    ProductList w("SELECT ID, NOME, VALOR FROM KORVA_CST.GRID_TESTE");
    w.show();
    w.CliqueTitulo(w.colNome);
    // One statement line grows to four: the two markers and the ordering are appended, so a
    // further click finds its marker and replaces instead of adding.
    EXPECT_EQ(w.MainTable->sql().lines(),
              (std::vector<std::string>{"SELECT ID, NOME, VALOR FROM KORVA_CST.GRID_TESTE", "/* Clausula WHERE */",
                                        "/* Clausula ORDER BY */",
                                        "ORDER BY \"" + w.MainTable->field(1).name() + "\""}));
    EXPECT_EQ(column(*w.MainTable, 1).front(), "Alcatra");
    w.close();
}

TEST_P(EntryGrid, FilterCriteriaLastWhileTheWindowIsOpen)
{
    auto db = demo->connect("ANA.SILVA");
    ProductList w("SELECT ID, NOME, VALOR FROM KORVA_CST.GRID_TESTE\n/* Clausula WHERE */\n/* Clausula ORDER BY */\n"
                  "ORDER BY ID");
    // The shortcut works with the button hidden: the menu item clicks it.
    w.B_Filtro->hide();
    w.show();

    // Runs a filter call; `inDialog` sees the dialog's criteria and answers.
    const auto filterCall = [&](const std::function<void(framework::TF_FiltroGlobal2 &)> &inDialog) {
        // Queued before the menu item is triggered, since trigger() does not return until the
        // dialog closes. The references it holds stay valid for the same reason.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(w.F_FiltroGlobal2);
            inDialog(*w.F_FiltroGlobal2);
        });
        w.Filtro1->trigger();
        EXPECT_FALSE(w.F_FiltroGlobal2) << "the dialog is released";
    };
    // Field, operator and value of each criteria row.
    const auto criteria = [](data::Query &q) {
        std::vector<std::string> r;
        for (int i = 0; i < q.recordCount(); ++i)
            r.push_back(q.valueAt(i, 1).toText() + " " + q.valueAt(i, 2).toText() + " " + q.valueAt(i, 3).toText());
        return r;
    };
    const std::string valor = w.MainTable->field(2).name();
    filterCall([&](framework::TF_FiltroGlobal2 &d) {
        EXPECT_TRUE(d.Q_Criterio().isEmpty());
        d.DBNavigator1Insert->click();
        d.Q_Criterio().fieldByName("campo").setText(w.MainTable->field(2).name());
        d.Q_Criterio().fieldByName("operador").setText("IGUAL");
        d.Q_Criterio().fieldByName("valor1").setText("30");
        // The criteria row has not been posted here; OK has to take it in, or the list would not
        // shrink to the two rows with VALOR 30.
        d.B_OK->click();
    });
    EXPECT_EQ(w.MainTable->recordCount(), 2);
    EXPECT_EQ(criteria(*w.Q_Criterio_Filtro2), std::vector<std::string>{valor + " IGUAL 30"});

    // The next call shows them; a cancelled call changes nothing.
    filterCall([&](framework::TF_FiltroGlobal2 &d) {
        EXPECT_EQ(criteria(d.Q_Criterio()), std::vector<std::string>{valor + " IGUAL 30"});
        d.Q_Criterio().first();
        d.Q_Criterio().edit();
        d.Q_Criterio().fieldByName("valor1").setText("80");
        // Even a posted change must vanish on cancel, so the dialog's edits may not reach the
        // criteria the window keeps.
        d.Q_Criterio().post();
        d.B_Cancela->click();
    });
    EXPECT_EQ(criteria(*w.Q_Criterio_Filtro2), std::vector<std::string>{valor + " IGUAL 30"});
    EXPECT_EQ(w.MainTable->recordCount(), 2);

    // Closing forgets them.
    w.close();
    w.show();
    EXPECT_TRUE(w.Q_Criterio_Filtro2->isEmpty());
    filterCall([&](framework::TF_FiltroGlobal2 &d) {
        EXPECT_TRUE(d.Q_Criterio().isEmpty());
        d.B_Cancela->click();
    });
    w.close();
}

TEST_P(EntryGrid, MenuItemsClickTheirButtonsAndPrintShowsTheRegisteredGrid)
{
    auto db = demo->connect("ANA.SILVA");
    ProductList w("SELECT ID, NOME, VALOR FROM KORVA_CST.GRID_TESTE");
    int connected = 0;
    // The signal count shows that the menu item really clicks the button, even a hidden one, so
    // slots connected to it run as well.
    QObject::connect(w.B_Novo, &QToolButton::clicked, [&] { ++connected; });
    w.B_Novo->hide();
    w.show();
    w.Novo1->trigger();
    EXPECT_EQ(w.novoClicks, 1) << "the derived window's handler runs for the menu item";
    EXPECT_EQ(connected, 1);

    // Nothing registered: nothing to print.
    w.Imprime1->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    w.cxGridTV = w.grid;
    bool previewed = false;
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<framework::TF_Preview *>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        previewed = true;
        // Ends the preview's modal loop, so that the click below returns.
        preview->close();
    });
    w.B_Print->click();
    EXPECT_TRUE(previewed);

    // click() does nothing on a disabled button, so the menu item can only close the window by
    // calling the handler directly.
    w.B_Sair->setEnabled(false);
    w.Sair1->trigger();
    EXPECT_FALSE(w.isVisible()) << "Alt+F4 closes through the button's handler";
}

// Texts are gathered in each language and compared once Portuguese is active again. The language
// is kept outside the window, so later tests would see a change left behind.
TEST_P(EntryGrid, CaptionsFollowTheLanguage)
{
    auto db = demo->connect("ANA.SILVA");
    ProductList w("SELECT ID, NOME, VALOR FROM KORVA_CST.GRID_TESTE");
    widgets::setActiveLanguage(widgets::Language::English);
    const QStringList english{w.B_Novo->text(),   w.Altera1->text(),   w.B_Exclui->text(), w.B_Localiza->text(),
                              w.Filtro1->text(),  w.B_Print->text(),   w.Sair1->text(),
                              w.siLang_F_EntryGrid5->str(QStringLiteral("IDS_0"))};
    widgets::setActiveLanguage(widgets::Language::Spanish);
    const QString spanishFind = w.B_Localiza->text();
    widgets::setActiveLanguage(widgets::Language::Portuguese);
    EXPECT_EQ(english, (QStringList{"&New", "&Edit", "&Delete", "&Find", "&Filter", "&Print", "E&xit", "Report"}));
    EXPECT_EQ(spanishFind, "En&contra");
    EXPECT_EQ(w.B_Localiza->text(), "&Localiza");
    EXPECT_EQ(w.siLang_F_EntryGrid5->str(QStringLiteral("IDS_0")), "Listagem ");
    EXPECT_EQ(w.B_Novo->toolTip(), "Cria um novo registro") << "hints stay Portuguese";
}

// Covers the TEST_P cases; EntryGridOrdering is a plain TEST and runs once, whatever the backends.
INSTANTIATE_TEST_SUITE_P(Backends, EntryGrid, ::testing::ValuesIn(korva::test::backends()), korva::test::BackendName());
