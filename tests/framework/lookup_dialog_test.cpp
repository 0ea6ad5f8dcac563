/*
 * Checks the lookup at three levels: the text of a search condition, the rows that condition finds
 * in a database, and the dialog that builds it from keys and clicks. A statement is wrapped as an
 * inline view followed by a WHERE marker and an ORDER BY marker; a search puts its condition after
 * the first marker and a sort puts its column after the second, so either can change while the
 * other stays. The search tests rebuild that frame themselves, while the dialog tests run steps
 * inside a modal Open call and then check the value it returns. Both of these groups run once per
 * backend and share the demo table, whose twelve rows the expected codes refer to.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <set>
#include <stdexcept>

#include "data/error.h"
#include "framework/filter_statement.h"
#include "framework/lookup_dialog.h"
#include "lookup_fixture.h"
#include "widgets/guard.h"

using namespace korva;
using namespace korva::framework;
using data::FieldType;
using data::Value;

namespace {

// ---------------------------------------------------------------- statement text

TEST(LookupStatements, Predicado)
{
    // The value is first stripped of blanks and control characters at both ends, and a NUL inside
    // it is dropped while an inner tab stays. Quotes are then doubled for every comparison, but %,
    // _ and the backslash are escaped just for the three LIKE forms: "50%" becomes '%50\%%' under
    // Contendo, while "50%_" stays as typed under "=". The NUL case passes its length because a
    // plain literal would end at "a".
    const struct {
        const char *op;
        std::string value;
        std::string expected;
    } cases[] = {
        {"Contendo", "abc", "LIKE '%abc%' ESCAPE '\\' "},
        {"Iniciado", "abc", "LIKE 'abc%' ESCAPE '\\' "},
        {"Finalizado", "abc", "LIKE '%abc' ESCAPE '\\' "},
        {"=", "abc", "= 'abc' "},
        {"<", "abc", "< 'abc' "},
        {"<=", "abc", "<= 'abc' "},
        {">", "abc", "> 'abc' "},
        {">=", "abc", ">= 'abc' "},
        {"<>", "abc", "<> 'abc' "},
        {"Contendo", "d'água", "LIKE '%d''água%' ESCAPE '\\' "},
        {"=", "'; DROP TABLE X; --", "= '''; DROP TABLE X; --' "},
        {"Contendo", "50%", "LIKE '%50\\%%' ESCAPE '\\' "},
        {"Iniciado", "a_b", "LIKE 'a\\_b%' ESCAPE '\\' "},
        {"Finalizado", "c:\\dir", "LIKE '%c:\\\\dir' ESCAPE '\\' "},
        {"=", "50%_", "= '50%_' "},
        {"Contendo", " \t\r\n pernil \x01\x1f ", "LIKE '%pernil%' ESCAPE '\\' "},
        {"Contendo", std::string("a\0b", 3), "LIKE '%ab%' ESCAPE '\\' "},
        {"Contendo", "a\tb", "LIKE '%a\tb%' ESCAPE '\\' "},
        {"Contendo", "", "LIKE '%%' ESCAPE '\\' "},
        {"=", "   ", "= '' "},
    };
    // The trace names the comparison and value, since a failure inside the loop would otherwise
    // not tell which row of the table broke.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.value);
        EXPECT_EQ(Predicado(c.op, c.value), c.expected);
    }
    // Comparison texts are matched exactly; anything else would become SQL as it stands.
    for (const char *bad : {"contendo", "LIKE", "= 1 OR 1=1 --", "", "IN"})
        EXPECT_THROW(Predicado(bad, "x"), std::invalid_argument) << bad;
}

// The text must change case by the same rule as the column, or the two sides of a condition could
// never match. Accented letters change too, and the length in letters stays the same, which is why
// ß is kept instead of becoming SS.
TEST(LookupStatements, SearchTextChangesEveryLetterAsTheColumnDoes)
{
    EXPECT_EQ(searchText("coxão Mole ção 1a", LetterCase::Maiusculas), "COXÃO MOLE ÇÃO 1A");
    EXPECT_EQ(searchText("COXÃO Mole ÇÃO 1A", LetterCase::Minusculas), "coxão mole ção 1a");
    EXPECT_EQ(searchText("straße", LetterCase::Maiusculas), "STRAßE") << "one letter for one letter";
    EXPECT_EQ(searchText("CoXão", LetterCase::Identico), "CoXão");
}

// Shows how the column's type, the case option and the typed text together choose between a text
// condition and a value condition.
TEST(LookupStatements, ConditionLines)
{
    // The connection is needed for its dialect, which supplies the conversions of numbers and
    // dates to text that the expected strings are built from.
    test::DemoDatabase demo;
    auto db = demo.connect();
    const data::Dialect &d = db->dialect();
    // Identico with a LIKE form needs a second comparison because LIKE in SQLite ignores the case
    // of ASCII letters; "çã" has none, so it gets no addition. Positions count characters, not
    // bytes: "Coxão" takes 5, and the 3 characters of "o'b" start at LENGTH - 2. A number counts
    // as typed the user's way with a decimal comma, so "1.234,5" becomes 1234.5, while "10.5"
    // falls back to comparing the displayed text.
    const struct {
        const char *field;
        FieldType type;
        LetterCase lc;
        const char *op;
        std::string text;
        std::string expected;
    } cases[] = {
        {"Descrição", FieldType::Text, LetterCase::Maiusculas, "Contendo", "pernil",
         "WHERE UPPER(\"Descrição\") LIKE '%PERNIL%' ESCAPE '\\' "},
        {"Descrição", FieldType::Text, LetterCase::Minusculas, "Iniciado", "PerNil",
         "WHERE LOWER(\"Descrição\") LIKE 'pernil%' ESCAPE '\\' "},
        {"Descrição", FieldType::Text, LetterCase::Identico, "=", "Pernil",
         "WHERE \"Descrição\" = 'Pernil' "},
        {"Descrição", FieldType::Text, LetterCase::Identico, "Contendo", "çã",
         "WHERE \"Descrição\" LIKE '%çã%' ESCAPE '\\' "},
        // An exact search of letters adds a comparison that never ignores case.
        {"Descrição", FieldType::Text, LetterCase::Identico, "Contendo", "Pernil",
         "WHERE \"Descrição\" LIKE '%Pernil%' ESCAPE '\\' AND REPLACE(\"Descrição\", 'Pernil', '') <> \"Descrição\" "},
        {"Descrição", FieldType::Text, LetterCase::Identico, "Iniciado", "Coxão",
         "WHERE \"Descrição\" LIKE 'Coxão%' ESCAPE '\\' AND SUBSTR(\"Descrição\", 1, 5) = 'Coxão' "},
        {"Descrição", FieldType::Text, LetterCase::Identico, "Finalizado", "o'b",
         "WHERE \"Descrição\" LIKE '%o''b' ESCAPE '\\' AND SUBSTR(\"Descrição\", LENGTH(\"Descrição\") - 2) = 'o''b' "},
        // Numbers and dates are searched as the list shows them, whatever the
        // case option: decimal comma, dd/mm/yyyy.
        {"Código", FieldType::Float, LetterCase::Maiusculas, "Contendo", "1",
         "WHERE " + d.numberAsText("\"Código\"", "','") + " LIKE '%1%' ESCAPE '\\' "},
        {"Preço", FieldType::Float, LetterCase::Identico, "=", "10.5",
         "WHERE " + d.numberAsText("\"Preço\"", "','") + " = '10.5' "},
        {"Data", FieldType::DateTime, LetterCase::Identico, "Iniciado", "31/01",
         "WHERE " + d.dateAsText("\"Data\"") + " LIKE '31/01%' ESCAPE '\\' "},
        {"Código", FieldType::Float, LetterCase::Identico, "=", "abc",
         "WHERE " + d.numberAsText("\"Código\"", "','") + " = 'abc' "},
        // ... and as values when compared exactly with a value typed the user's way.
        {"Código", FieldType::Float, LetterCase::Identico, "<", " 3 ", "WHERE \"Código\" < 3 "},
        {"Código", FieldType::Float, LetterCase::Maiusculas, "<", "3", "WHERE \"Código\" < 3 "},
        {"Código", FieldType::Integer, LetterCase::Identico, ">=", "-2,5", "WHERE \"Código\" >= -2.5 "},
        {"Preço", FieldType::Float, LetterCase::Minusculas, "=", "1.234,5", "WHERE \"Preço\" = 1234.5 "},
        {"Data", FieldType::DateTime, LetterCase::Maiusculas, ">=", "1/2/2024",
         "WHERE \"Data\" >= " + d.dateFromText("'01/02/2024'") + " "},
        // A label with a double quote stays one identifier.
        {"A\"B", FieldType::Text, LetterCase::Identico, "=", "x", "WHERE \"A\"\"B\" = 'x' "},
    };
    // The label takes part in the trace because the same comparison and text give different SQL
    // for a text, number or date column.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.op + " " + c.text);
        EXPECT_EQ(searchCondition(d, c.field, c.type, c.lc, c.op, c.text), c.expected);
    }
    // The text "1" is a valid number here, so this shows that the comparison is also checked on
    // the path that compares values, not just in the LIKE path.
    EXPECT_THROW(searchCondition(d, "Código", FieldType::Float, LetterCase::Identico, "= 1 OR", "1"),
                 std::invalid_argument);
}

// ---------------------------------------------------------------- searches on the database

class LookupSearch : public test::LookupDbTest {
protected:
    // The codes that a search finds, run as the dialog runs it.
    std::set<int> search(const char *label, LetterCase lc, const char *op, const std::string &text,
                         const std::string &statement = test::kLookupSql)
    {
        // A first run of the statement finds the column's type and name as the database reports
        // them. Both must be known before the condition can be written, because the type decides
        // how the text is compared and the name goes into SQL inside quotes.
        data::Query probe(*db);
        probe.sql().add("SELECT * FROM (" + statement + ") PESQUISA");
        probe.open();
        const FieldType type = probe.fieldByName(label).type();
        const std::string labelAsReported = probe.fieldByName(label).name();

        // Same frame and line order as the dialog's: the view, the WHERE marker, the condition,
        // then the ORDER BY marker. A closing parenthesis on its own line also keeps a statement's
        // last line apart from what follows.
        data::Query q(*db);
        q.sql().add("SELECT * FROM (");
        q.sql().add(statement);
        q.sql().add(") PESQUISA");
        q.sql().add(kWhereMarker);
        q.sql().add(searchCondition(db->dialect(), labelAsReported, type, lc, op, text));
        q.sql().add(kOrderByMarker);
        q.open();
        std::set<int> codes;
        // The code must be the first column of the statement. A set is returned because no order
        // is asked for, so the row order may differ between backends.
        for (int r = 0; r < q.recordCount(); ++r) codes.insert(static_cast<int>(q.valueAt(r, 0).toFloat()));
        return codes;
    }
};

TEST_P(LookupSearch, FindsWhatTheCaseOptionAndComparisonSay)
{
    using S = std::set<int>;
    // Code 11 is left out because its description is null, and a comparison with null is not true
    // in SQL, not even LIKE '%%' or <>. It does turn up in searches on the code column, such as ">
    // 10".
    const S all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
    const auto M = LetterCase::Maiusculas, m = LetterCase::Minusculas, I = LetterCase::Identico;
    // Some rows depend on capitals sorting before small letters: ">= e" under Identico finds just
    // 12, the description in small letters. The price pair "10,5" and "10.5" shows the two paths:
    // the first is read as a number and finds row 1, the second is compared with the displayed
    // "10,5" and finds nothing.
    const struct {
        const char *label;
        LetterCase lc;
        const char *op;
        std::string text;
        S expected;
    } cases[] = {
        {"Descrição", M, "Contendo", "pernil", {1, 2, 12}},
        {"Descrição", m, "Contendo", "PERNIL", {1, 2, 12}},
        {"Descrição", I, "Contendo", "Pernil", {1}},
        {"Descrição", I, "Contendo", "pernil", {12}},
        {"Descrição", I, "Iniciado", "PERNIL", {2}},
        {"Descrição", I, "Finalizado", "bovino", {7, 8}},
        {"Descrição", I, "Finalizado", "Bovino", {}},
        {"Descrição", M, "Iniciado", "cox", {3, 4}},
        {"Descrição", M, "Finalizado", "DURO", {4}},
        // Both sides change every letter.
        {"Descrição", M, "Contendo", "coxão", {3, 4}},
        {"Descrição", M, "Contendo", "COXÃO", {3, 4}},
        {"Descrição", m, "Contendo", "COXÃO", {3, 4}},
        {"Descrição", m, "Contendo", "coxão", {3, 4}},
        {"Descrição", I, "Contendo", "Coxão", {3}},
        // Wildcards and quotes in the text are searched literally.
        {"Descrição", M, "Contendo", "50%", {5}},
        {"Descrição", M, "Contendo", "o_b", {7}},
        {"Descrição", M, "Contendo", "%", {5}},
        {"Descrição", M, "Contendo", "_", {7}},
        {"Descrição", I, "Contendo", "d'água", {9}},
        {"Descrição", I, "Contendo", "\\", {10}},
        {"Descrição", I, "=", "Osso d'água", {9}},
        {"Descrição", I, "Contendo", "'; DELETE FROM KORVA_VEN.PESQUISA_TESTE; --", {}},
        {"Descrição", I, "Contendo", "/* Clausula ORDER BY */", {}},
        // Blanks and control characters around the text do not count.
        {"Descrição", M, "Contendo", " \t pernil \r\n\x01", {1, 2, 12}},
        {"Descrição", M, "Contendo", std::string(10000, 'x'), {}},
        {"Descrição", M, "Contendo", std::string(5000, '%') + std::string(5000, '_'), {}},
        // An empty text finds every row whose column is not null.
        {"Descrição", M, "Contendo", "", all},
        {"Descrição", I, "=", "Pernil Suíno", {1}},
        {"Descrição", I, "<>", "Pernil Suíno", {2, 3, 4, 5, 6, 7, 8, 9, 10, 12}},
        {"Descrição", I, ">=", "e", {12}},
        {"Descrição", M, "<", "C", {10}},
        // Numbers: compared as numbers when compared exactly with one typed the
        // user's way, otherwise as the list shows them, whatever the case option.
        {"Código", I, "=", "5", {5}},
        {"Código", I, "<", "3", {1, 2}},
        {"Código", I, ">", " 10 ", {11, 12}},
        {"Código", M, "<", "3", {1, 2}},
        {"Código", M, "Contendo", "1", {1, 10, 11, 12}},
        {"Código", I, "=", "abc", {}},
        {"Código", I, "=", "1'", {}},
        {"Preço", I, "=", "10,5", {1}},
        {"Preço", M, "=", "10.5", {}},
        {"Preço", m, ">", "28", {3}},
        {"Preço", M, "Iniciado", "8", {7, 8}},
        {"Preço", M, "Contendo", ",5", {1, 8}},
        {"Preço", I, "Finalizado", "2", {2, 6, 10}},
    };
    // The text is cut to 40 bytes in the trace because two of the cases are 10000 characters long.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.op + " [" + c.text.substr(0, 40) + "]");
        // Catching here turns a database error into a failure of that one case, so the remaining
        // cases still run.
        try {
            EXPECT_EQ(search(c.label, c.lc, c.op, c.text), c.expected);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "the search failed: " << e.what();
        }
    }
    // Runs after all the cases, among them a text that spells out a DELETE on this very table;
    // twelve rows left means it was treated as data.
    data::Query count(*db);
    count.sql().add("SELECT COUNT(*) FROM KORVA_VEN.PESQUISA_TESTE");
    count.open();
    EXPECT_EQ(count.field(0).asInteger(), 12) << "no search changed the table";
}

TEST_P(LookupSearch, DatesAreSearchedAsTheListShowsThem)
{
    // Dates are written through the dialect so that both backends store the same day. Rows 1 and 2
    // share a date, which lets a search find more than one row. The other rows must have no date
    // for the expected sets to hold, since any date is either after 31/01/2024 or before
    // 05/02/2024.
    db->execute("UPDATE KORVA_VEN.PESQUISA_TESTE SET DATA = " + db->dialect().dateFromText("'31/01/2024'") +
                " WHERE CODIGO IN (1, 2)");
    db->execute("UPDATE KORVA_VEN.PESQUISA_TESTE SET DATA = " + db->dialect().dateFromText("'05/02/2024'") +
                " WHERE CODIGO = 3");
    db->execute("UPDATE KORVA_VEN.PESQUISA_TESTE SET DATA = " + db->dialect().dateFromText("'10/12/2023'") +
                " WHERE CODIGO = 4");
    // The code comes first because search() reads its result from column 0.
    const std::string sql = "SELECT CODIGO \"Código\", DATA \"Data\" FROM KORVA_VEN.PESQUISA_TESTE";
    const auto M = LetterCase::Maiusculas, I = LetterCase::Identico;
    // "5/2/2024" is accepted without leading zeros and compared as a date, so 31/01/2024 counts as
    // earlier although its text would sort later. "2024-01-31" is not in the user's form; it is
    // compared with the displayed "31/01/2024" and finds nothing.
    const struct {
        LetterCase lc;
        const char *op;
        const char *text;
        std::set<int> expected;
    } cases[] = {
        {M, "Contendo", "/01/2024", {1, 2}},
        {I, "Iniciado", "05/02", {3}},
        {M, "Finalizado", "2023", {4}},
        {I, "=", "31/01/2024", {1, 2}},
        // As dates, not as text: 05/02 comes after 31/01 and 10/12/2023 before both.
        {M, ">", "31/01/2024", {3}},
        {I, "<", "5/2/2024", {1, 2, 4}},
        {I, "=", "2024-01-31", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.text);
        EXPECT_EQ(search("Data", c.lc, c.op, c.text, sql), c.expected);
    }
}

// Each TEST_P above runs once for every entry of backends(), with BackendName giving the suffix of
// the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, LookupSearch, ::testing::ValuesIn(test::backends()), test::BackendName());

// ---------------------------------------------------------------- the dialog

class LookupDialog : public test::LookupDbTest {
protected:
    // The base fixture is set up first.
    void SetUp() override
    {
        test::LookupDbTest::SetUp();
        // Collects the messages handed to the handler, so a test can assert that its steps raised
        // none. The previous handler is kept because the lambda refers to this fixture and must
        // not stay installed after the test.
        handler = widgets::setExceptionHandler([this](const std::exception &e) { errors.push_back(e.what()); });
    }
    void TearDown() override { widgets::setExceptionHandler(std::move(handler)); }

    // Runs the steps while Open is waiting and returns what Open returns, so the steps must end by
    // accepting, cancelling or closing. The column and comparison numbers count from 1: field 2 is
    // the description and op 3 is "Contendo", the third entry of the comparison list.
    Value open(const std::function<void()> &steps, const std::string &sql = test::kLookupSql, int result = 1,
               int field = 2, int op = 3, pgStyle style = pgWordSearch, const std::string &order = {})
    {
        return test::whileModal(dlg, steps, [&] { return dlg.Open(sql, result, field, op, style, order); });
    }
    // Usable only inside the steps, because Query() is null once Open has returned. Indexes 0 to 2
    // hold the view and 3 the WHERE marker; index 4 is the condition after a search, or the ORDER
    // BY marker when there is none.
    QStringList lines() const
    {
        QStringList l;
        for (const auto &s : dlg.Query()->sql().lines()) l << QString::fromStdString(s);
        return l;
    }
    QStringList comboItems(QComboBox *c) const
    {
        QStringList l;
        for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
        return l;
    }
    // A numeric column of the listed rows (the first unless told), in the order shown.
    std::vector<int> listed(int column = 0) const
    {
        // Reads by row number, so the current row, which decides what accepting returns, does not
        // move.
        std::vector<int> codes;
        const data::Query *q = dlg.Query();
        for (int r = 0; r < q->recordCount(); ++r) codes.push_back(static_cast<int>(q->valueAt(r, column).toFloat()));
        return codes;
    }
    // Clicks a column title as a user would, to sort by that column.
    void clickTitle(int column)
    {
        // The event goes to the header's viewport, which is the widget that receives mouse input,
        // and the position is in its coordinates. Aiming at the middle of the section keeps the
        // click away from the edges, where a press would resize the column.
        QHeaderView *h = dlg.DBGrid1->header();
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }

    // One dialog serves all open() calls of a test, so what it remembers between calls can be
    // checked.
    TF_PesquisaGlobal5 dlg;
    std::vector<std::string> errors;
    // The handler that was installed before the test, given back by TearDown.
    widgets::ExceptionHandler handler;
};

TEST_P(LookupDialog, OpensTheStatementAsAnInlineViewWithBothMarkers)
{
    // Set before opening, to show that the text left from an earlier search is kept and selected.
    dlg.Word_Search->setText("texto anterior");
    // Op 4 selects "=", and the order column is passed with blanks around it to show that they are
    // trimmed before the label is quoted.
    const Value v = open(
        [&] {
            EXPECT_EQ(lines(), (QStringList{"SELECT * FROM (", QString::fromStdString(test::kLookupSql), ") PESQUISA",
                                            "/* Clausula WHERE */", "/* Clausula ORDER BY */",
                                            "ORDER BY \"Descrição\""}));
            EXPECT_EQ(dlg.windowTitle(), "Pesquisa ");
            EXPECT_EQ(dlg.Tag, 1);
            EXPECT_TRUE(dlg.Panel1->isVisible());
            EXPECT_TRUE(dlg.B_Localiza->isVisible());
            EXPECT_FALSE(dlg.B_Tabela->isVisible());
            EXPECT_EQ(comboItems(dlg.ComboBox1), (QStringList{"Código", "Descrição", "Preço"}));
            EXPECT_EQ(dlg.ComboBox1->currentText(), "Descrição");
            EXPECT_EQ(comboItems(dlg.ComboBox2), (QStringList{"Iniciado", "Finalizado", "Contendo", "=", "<", "<=",
                                                              ">", ">=", "<>"}));
            EXPECT_EQ(dlg.ComboBox2->currentText(), "=");
            EXPECT_EQ(QApplication::focusWidget(), dlg.Word_Search);
            EXPECT_EQ(dlg.Word_Search->selectedText(), "texto anterior") << "typing replaces the last search text";
            EXPECT_EQ(dlg.DBGrid1->datasetModel()->rowCount(), 12);
            // Ordered by the description (SQLite puts the null first, PostgreSQL last).
            EXPECT_EQ(listed()[postgres() ? 0 : 1], 10);
            EXPECT_EQ(dlg.DBGrid1->datasetModel()->headerData(1, Qt::Horizontal).toString(), "Descrição");
            dlg.B_Cancela->click();
        },
        test::kLookupSql, 1, 2, 4, pgWordSearch, "  Descrição ");
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(dlg.Query(), nullptr) << "the rows are freed when Open returns";
}

TEST_P(LookupDialog, SearchKeepsTheOrderAndTitleClickKeepsTheCondition)
{
    // No order column is passed, so the first search leaves nothing after the ORDER BY marker and
    // the sort line appears with the first title click.
    const Value v = open([&] {
        dlg.RadioMaiuscula->setChecked(true);
        dlg.Word_Search->setText("pernil");
        test::press(Qt::Key_F3);
        ASSERT_TRUE(dlg.isVisible()) << "three rows found: the dialog stays open";
        EXPECT_EQ(lines().mid(3), (QStringList{"/* Clausula WHERE */",
                                               "WHERE UPPER(\"Descrição\") LIKE '%PERNIL%' ESCAPE '\\' ",
                                               "/* Clausula ORDER BY */"}));
        EXPECT_EQ(listed(), (std::vector<int>{1, 2, 12}));
        EXPECT_EQ(dlg.Query()->recNo(), 0) << "the first row is current";

        clickTitle(1);  // "Descrição"
        EXPECT_EQ(lines().mid(3), (QStringList{"/* Clausula WHERE */",
                                               "WHERE UPPER(\"Descrição\") LIKE '%PERNIL%' ESCAPE '\\' ",
                                               "/* Clausula ORDER BY */", "ORDER BY \"Descrição\""}));
        // Capitals sort before small letters, so the row written PERNIL comes before Pernil, and
        // pernil comes last.
        EXPECT_EQ(listed(), (std::vector<int>{2, 1, 12}));
        clickTitle(1);
        EXPECT_EQ(listed(), (std::vector<int>{2, 1, 12})) << "always ascending";
        // Three lines of view, two markers, one condition and one sort. A second click that added
        // its line instead of replacing the old one would give 8.
        EXPECT_EQ(lines().size(), 7);

        dlg.Word_Search->setText("i");
        test::press(Qt::Key_F3);
        EXPECT_EQ(lines().mid(3), (QStringList{"/* Clausula WHERE */",
                                               "WHERE UPPER(\"Descrição\") LIKE '%I%' ESCAPE '\\' ",
                                               "/* Clausula ORDER BY */", "ORDER BY \"Descrição\""}))
            << "the new condition replaced the old one";
        EXPECT_EQ(listed(), (std::vector<int>{10, 8, 7, 5, 6, 2, 1, 12}));

        // The focus decides what Enter does: in the search text it would search again. Rows count
        // from 0, so row 2 of 10, 8, 7 is code 7.
        dlg.DBGrid1->setFocus();
        dlg.Query()->moveTo(2);
        test::press(Qt::Key_Return);  // in the grid: accepts
    });
    EXPECT_EQ(v, Value(7.0));
    EXPECT_TRUE(errors.empty());
}

TEST_P(LookupDialog, ASingleHitIsAcceptedAtOnce)
{
    // Opening in search mode puts the focus in the search text, so the key press lands there.
    // Identico matters: with the case ignored, rows 3 and 4 would both match and the dialog would
    // stay open.
    const Value v = open([&] {
        dlg.RadioIdentico->setChecked(true);
        dlg.Word_Search->setText("Coxão");
        test::press(Qt::Key_Return);  // in the search text: searches
    });
    EXPECT_EQ(v, Value(3.0));

    // None found: an empty list, and accepting it gives nothing.
    const Value none = open([&] {
        dlg.Word_Search->setText("não existe");
        test::press(Qt::Key_F3);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.Query()->recordCount(), 0);
        EXPECT_EQ(dlg.DBGrid1->datasetModel()->rowCount(), 0);
        dlg.B_OK->click();
    });
    EXPECT_TRUE(none.isNull());
}

TEST_P(LookupDialog, ALongListShowsItsFirstRowsAndReadsOnAtTheirEnd)
{
    // Adds codes 100 to 1299, which is 1200 rows clear of the existing codes 1 to 12, for 1212 in
    // all. The recursion stops at 1299 because the last step is taken from 1298.
    db->execute("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1299) "
                "INSERT INTO KORVA_VEN.PESQUISA_TESTE (CODIGO, DESCRICAO, PRECO) SELECT i, 'ITEM ' || i, 1 FROM n");
    const Value v = open(
        [&] {
            EXPECT_EQ(dlg.DBGrid1->datasetModel()->rowCount(), kLookupFirstRows);
            dlg.DBGrid1->setFocus();
            // Going to the end must read the remaining rows first; otherwise the last row of the
            // first batch would pass for the end of the list.
            test::press(Qt::Key_End, Qt::ControlModifier);
            EXPECT_EQ(dlg.DBGrid1->datasetModel()->rowCount(), 1212) << "the end of the list is the end of all its rows";
            EXPECT_EQ(dlg.Query()->fieldByName("Código").value(), Value(1299.0));

            // A search lists its own first rows; one that finds a single row takes it.
            dlg.ComboBox2->setCurrentText("Contendo");
            // Matches the 1200 added rows, so the list is cut to its first rows again although the
            // previous one had been read to its end.
            dlg.Word_Search->setText("ITEM");
            test::press(Qt::Key_F3);
            EXPECT_EQ(dlg.DBGrid1->datasetModel()->rowCount(), kLookupFirstRows);
            dlg.ComboBox2->setCurrentText("=");
            // Exactly one row matches, so the dialog accepts it and closes with no further step.
            dlg.Word_Search->setText("ITEM 1234");
            test::press(Qt::Key_F3);
        },
        test::kLookupSql, 1, 2, 4, pgWordSearch, "Código");
    EXPECT_EQ(v, Value(1234.0));
    EXPECT_TRUE(errors.empty());
}

TEST_P(LookupDialog, KeysAreResolvedFromTheFocusedControlOutwards)
{
    // Starts from an empty search text, the state in which the button is disabled but the keys
    // still search.
    dlg.Word_Search->clear();
    const Value v = open([&] {
        EXPECT_FALSE(dlg.B_Localiza->isEnabled()) << "no text: the mouse cannot search";
        // Enter in the search text searches once, even with no text, and moves to the grid.
        test::press(Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), dlg.DBGrid1);
        // No case option was chosen, so UPPER here is the dialog's starting option. The empty text
        // gives '%%', which leaves out the row with a null description: 11 of 12.
        EXPECT_EQ(lines()[4], "WHERE UPPER(\"Descrição\") LIKE '%%' ESCAPE '\\' ");
        EXPECT_EQ(dlg.Query()->recordCount(), 11) << "every row with a description";

        dlg.Word_Search->setText("COXÃO");
        EXPECT_TRUE(dlg.B_Localiza->isEnabled());
        test::press(Qt::Key_F3);  // from the grid: searches
        EXPECT_EQ(listed(), (std::vector<int>{3, 4}));
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), dlg.DBGrid1) << "F3 does not move the focus";

        // With the focus on a control that has no use of its own for Enter, the key reaches the
        // dialog and accepts the current row, the second of 3 and 4.
        dlg.RadioMinuscula->setFocus();
        dlg.Query()->moveTo(1);
        test::press(Qt::Key_Enter);  // the keypad's Enter on a case option: accepts
    }, test::kLookupSql, 1, 2, 3, pgWordSearch, {});
    EXPECT_EQ(v, Value(4.0));

    // Escape from within a combo box still cancels the whole dialog.
    const Value cancelled = open([&] {
        dlg.ComboBox2->setFocus();
        test::press(Qt::Key_Escape);
    });
    EXPECT_TRUE(cancelled.isNull());
    EXPECT_TRUE(errors.empty());
}

TEST_P(LookupDialog, SearchTextAndCaseOptionSurviveTheCall)
{
    // The first call is cancelled, which shows that the text and case option are kept even when
    // nothing was chosen.
    open([&] {
        dlg.RadioIdentico->setChecked(true);
        dlg.Word_Search->setText("Pernil");
        dlg.B_Cancela->click();
    });
    // The comparison is not remembered: it comes from the op argument, here 1 for "Iniciado". The
    // result column is 2, so the returned value is a description and not a code.
    const Value v = open([&] {
        EXPECT_TRUE(dlg.RadioIdentico->isChecked());
        EXPECT_EQ(dlg.Word_Search->text(), "Pernil");
        EXPECT_EQ(lines().size(), 5) << "the statement starts again without a condition";
        EXPECT_EQ(dlg.ComboBox2->currentText(), "Iniciado");
        test::press(Qt::Key_F3);  // exact "Pernil" at the start: one row, accepted
    }, test::kLookupSql, 2, 2, 1, pgWordSearch, {});
    EXPECT_EQ(v, Value("Pernil Suíno")) << "the value of the second column";
}

TEST_P(LookupDialog, SortingQuotesTheLabelAsTheDatabaseReportsIt)
{
    // A label with a double quote in it, and one that PostgreSQL reports in lower case.
    const std::string sql = "SELECT PRECO \"Pre\"\"ço\", CODIGO, DESCRICAO \"Descrição\" FROM KORVA_VEN.PESQUISA_TESTE";
    open([&] {
        EXPECT_EQ(lines()[5], "ORDER BY \"Pre\"\"ço\"");
        // The code is the second column of this statement, hence listed(1).
        EXPECT_EQ(listed(1)[0], 9) << "the cheapest first";
        const QString codigo = dlg.DBGrid1->columns()[1]->fieldName();
        EXPECT_EQ(codigo, postgres() ? "codigo" : "CODIGO");
        clickTitle(1);
        EXPECT_EQ(lines().mid(4), (QStringList{"/* Clausula ORDER BY */", "ORDER BY \"" + codigo + "\""}));
        EXPECT_EQ(listed(1), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        // Goes back to sorting by price, so that the search that follows can show the sort
        // surviving a new condition.
        clickTitle(0);
        EXPECT_EQ(lines()[5], "ORDER BY \"Pre\"\"ço\"");
        dlg.ComboBox1->setCurrentIndex(1);
        dlg.ComboBox2->setCurrentText(">");
        dlg.RadioIdentico->setChecked(true);
        dlg.Word_Search->setText("8");
        test::press(Qt::Key_F3);
        // The 8 stands without quotes because it is compared as a number; as text, "10" would sort
        // before "8" and be lost.
        EXPECT_EQ(lines()[4], "WHERE \"" + codigo + "\" > 8 ");
        EXPECT_EQ(listed(1), (std::vector<int>{9, 10, 11, 12})) << "codes above 8, cheapest first";
        dlg.B_Cancela->click();
    }, sql, 1, 1, 3, pgWordSearch, "Pre\"ço");
}

TEST_P(LookupDialog, RowidIsNeitherShownNorOffered)
{
    // The label is in small letters, so the column has to be recognised whatever its case. It sits
    // in the middle to show that hiding it does not shift the numbering: field 3 is still
    // "Código", although that is the second entry of the combo box.
    const std::string sql = "SELECT DESCRICAO \"Descrição\", CODIGO \"rowid\", CODIGO \"Código\" "
                            "FROM KORVA_VEN.PESQUISA_TESTE";
    const Value v = open([&] {
        EXPECT_EQ(comboItems(dlg.ComboBox1), (QStringList{"Descrição", "Código"}));
        EXPECT_EQ(dlg.ComboBox1->currentText(), "Código") << "the default counts the ROWID column";
        // The grid keeps a column for it and merely hides it, so grid and statement columns stay
        // in step. The result column is 2, the hidden one, and its value is still returned.
        ASSERT_EQ(dlg.DBGrid1->columns().size(), 3u);
        EXPECT_TRUE(dlg.DBGrid1->columns()[0]->isVisible());
        EXPECT_FALSE(dlg.DBGrid1->columns()[1]->isVisible());
        EXPECT_TRUE(dlg.DBGrid1->columns()[2]->isVisible());
        dlg.RadioIdentico->setChecked(true);
        dlg.ComboBox2->setCurrentText("=");
        dlg.Word_Search->setText("9");
        test::press(Qt::Key_F3);
    }, sql, 2, 3, 3, pgWordSearch, {});
    EXPECT_EQ(v, Value(9.0));
}

TEST_P(LookupDialog, PlainListAndClosingWithoutAChoice)
{
    // With pgSingle the search panel, button and menu entry are out of use, so the focus starts in
    // the grid and F3 must leave the statement at its 5 lines.
    const Value v = open([&] {
        EXPECT_EQ(dlg.Tag, 0);
        EXPECT_FALSE(dlg.Panel1->isVisible());
        EXPECT_FALSE(dlg.B_Localiza->isVisible());
        EXPECT_FALSE(dlg.Pesquisar1->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), dlg.DBGrid1);
        test::press(Qt::Key_F3);
        EXPECT_EQ(lines().size(), 5) << "no search in the plain list";
        EXPECT_TRUE(dlg.isVisible());
        // Row 10 counted from 0 is code 11. It is accepted, but the result column is its null
        // description, so a null from Open does not by itself mean that the user cancelled.
        dlg.Query()->moveTo(10);
        dlg.DBGrid1->setFocus();
        test::press(Qt::Key_Return);
    }, test::kLookupSql + " ORDER BY CODIGO", 2, 2, 3, pgSingle, {});
    EXPECT_TRUE(v.isNull()) << "row 11 has no description";

    // Closing the window counts as cancelling, even with a current row in the list.
    const Value closed = open([&] { dlg.close(); }, test::kLookupSql, 1, 2, 3, pgSingle, {});
    EXPECT_TRUE(closed.isNull());

    const Value picked = open([&] {
        // A double click, as the window system sends it: a click, then the second press.
        const QPoint at = dlg.DBGrid1->visualRect(dlg.DBGrid1->viewIndex(4, 0)).center();
        QTest::mouseClick(dlg.DBGrid1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dlg.DBGrid1->viewport(), Qt::LeftButton, {}, at);
    }, test::kLookupSql + " ORDER BY CODIGO", 1, 2, 3, pgSingle, {});
    EXPECT_EQ(picked, Value(5.0));
}

TEST_P(LookupDialog, DatabaseErrorsReachTheCallerWithTheCursorRestored)
{
    // Opening the dialog again from inside its own call must throw before it touches the running
    // query; the row count and the accepted value 1 show that the outer call goes on unharmed.
    const Value v = open([&] {
        EXPECT_THROW(dlg.Open(test::kLookupSql, 1, 1, 3, pgWordSearch, {}), data::Error) << "one call at a time";
        EXPECT_EQ(dlg.Query()->recordCount(), 12) << "the call in progress keeps its rows";
        dlg.Query()->moveTo(0);
        dlg.B_OK->click();
    }, test::kLookupSql + " ORDER BY CODIGO");
    EXPECT_EQ(v, Value(1.0));

    // The statement names a column that does not exist, so it fails on the database. The error has
    // to leave Open as an exception, with the wait cursor taken off, the query freed and the
    // window never left showing; a cursor still overridden would affect the whole application.
    EXPECT_THROW(dlg.Open("SELECT NAO_EXISTE FROM KORVA_VEN.PESQUISA_TESTE", 1, 1, 3, pgWordSearch, {}),
                 data::DatabaseError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(dlg.Query(), nullptr);
    EXPECT_FALSE(dlg.isVisible());
}

// Gives each dialog test its own run on each backend, which is why expectations that differ
// between them ask postgres().
INSTANTIATE_TEST_SUITE_P(Backends, LookupDialog, ::testing::ValuesIn(test::backends()), test::BackendName());

}  // namespace
