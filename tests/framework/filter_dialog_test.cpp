/*
 * Exercises the modal filter dialog against a demo database, from typed criteria to the rewritten
 * statement of the filtered query. Filtro blocks until the dialog closes, so a zero timer queued
 * beforehand fills the rows of Q_Criterio and clicks a button. Accepted criteria replace the
 * conditions between the two marker comments of the master's SQL, and the master is open with the
 * new result afterwards. Refused or cancelled criteria leave its text, rows and parameter as they
 * were. The responder gathers the messages for comparison, and a last test copies criteria between
 * two queries without a dialog.
 */
#include <QApplication>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include "framework/filter_dialog.h"
#include "support/demo_database.h"
#include "support/scripted_responder.h"
#include "widgets/grid_view.h"

using namespace korva;
using framework::TF_FiltroGlobal2;

namespace {

// One criterion, in the column order of the criteria query, so tests can write it as a braced
// list.
struct Row {
    const char *conector, *campo, *operador, *valor1, *valor2;
};

class FilterDialog : public ::testing::Test {
protected:
    test::DemoDatabase demo;
    std::unique_ptr<data::Connection> db = demo.connect("ANA.SILVA");
    // Initialised from *db, so db has to be declared above it, and demo above db.
    data::Query master{*db};
    test::ScriptedResponder responder;

    void SetUp() override
    {
        // The base statement carries a parameter; the previous filter has none.
        master.sql().add("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM KORVA_FIS.EMPRESA JOIN dual ON CODIGO_EMPRESA < :limite");
        // The two markers enclose the part a filter replaces; the initial condition "<> 2" lies
        // between them and is gone after the first accepted filter.
        master.sql().add("/* Clausula WHERE */");
        master.sql().add("WHERE CODIGO_EMPRESA <> 2");
        master.sql().add("/* Clausula ORDER BY */");
        master.sql().add("ORDER BY CODIGO_EMPRESA DESC");
        // Set before opening, and expected to be 11 still after a filter has rewritten the text
        // around it.
        master.param("limite").setFloat(11);
        master.open();
    }

    // Runs the filter with the given rows typed into the dialog, then OK (or Cancel).
    bool filter(const std::vector<Row> &rows, bool ok = true, std::function<void(TF_FiltroGlobal2 &)> check = {})
    {
        TF_FiltroGlobal2 dialog;
        // Queued before Filtro, which starts the loop that runs it. The references it captures
        // stay valid because Filtro returns only after the lambda has clicked a button.
        QTimer::singleShot(0, [&] {
            for (const Row &r : rows) {
                data::Query &q = dialog.Q_Criterio();
                q.append();
                q.fieldByName("conector").setText(r.conector);
                q.fieldByName("campo").setText(r.campo);
                // The operator goes in before the values: changing it empties the values that the
                // new operator does not read.
                q.fieldByName("operador").setText(r.operador);
                q.fieldByName("valor1").setText(r.valor1);
                q.fieldByName("valor2").setText(r.valor2);
                q.post();
            }
            // Runs while the dialog is still open, after the rows are posted and before the button
            // closes it.
            if (check) check(dialog);
            (ok ? dialog.B_OK : dialog.B_Cancela)->click();
        });
        dialog.Filtro(master);
        // The dialog's own flag tells whether the filter was applied; it is false after Cancel and
        // after refused criteria.
        return dialog.OK;
    }

    std::vector<double> codes()
    {
        std::vector<double> r;
        // Reads by row number, so the master's current row does not move, and the codes come in
        // the order of its ORDER BY.
        for (int i = 0; i < master.recordCount(); ++i) r.push_back(master.valueAt(i, 0).toFloat());
        return r;
    }
};

}  // namespace

TEST_F(FilterDialog, CriteriaBecomeTheMasterStatement)
{
    // The first row's OU has nothing to join and is dropped; the E of the second becomes the AND
    // checked below. Codes above 2 whose name contains UNIDADE leave 5, 4 and 3, in descending
    // order.
    EXPECT_TRUE(filter({{"OU", "CODIGO_EMPRESA", "MAIOR", "2", ""}, {"E", "RAZAO_SOCIAL", "CONTENDO", "UNIDADE", ""}}));
    EXPECT_EQ(codes(), (std::vector<double>{5, 4, 3}));
    const auto &lines = master.sql().lines();
    // The base line, the WHERE marker, "WHERE ", two conditions, the ORDER BY marker and the
    // ordering make seven.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM KORVA_FIS.EMPRESA JOIN dual ON CODIGO_EMPRESA < :limite");
    EXPECT_EQ(lines[2], "WHERE ");
    EXPECT_EQ(lines[3], "  \"CODIGO_EMPRESA\" > 2");
    EXPECT_EQ(lines[4], "AND  \"RAZAO_SOCIAL\" LIKE '%UNIDADE%'");
    EXPECT_EQ(lines[6], "ORDER BY CODIGO_EMPRESA DESC") << "the ordering stays in force";
    EXPECT_TRUE(responder.texts().isEmpty());

    // No criteria: the filter goes, the ordering stays.
    EXPECT_TRUE(filter({}));
    // The base line, the ORDER BY marker and the ordering; the WHERE marker has gone along with
    // its conditions.
    EXPECT_EQ(master.sql().count(), 3);
    EXPECT_EQ(master.recordCount(), 8) << "every company below the limit again";
}

TEST_F(FilterDialog, RefusedCriteriaLeaveTheMasterAsItWas)
{
    const std::vector<std::string> before = master.sql().lines();
    const int rows = master.recordCount();
    // Each row would change the structure of the statement if pasted in as typed, or names a field
    // the master does not have. All must end in the same message.
    const struct {
        Row row;
        QString message;
    } cases[] = {
        {{"E", "CODIGO_EMPRESA", "IGUAL", "1 OR 1=1", ""}, "Erro no Critério de Seleção!"},
        {{"E", "CODIGO_EMPRESA", "DENTRO", "1) OR (1=1", ""}, "Erro no Critério de Seleção!"},
        {{"E", "NAO_EXISTE", "IGUAL", "1", ""}, "Erro no Critério de Seleção!"},
        {{"E", "RAZAO_SOCIAL\" IS NOT NULL OR \"RAZAO_SOCIAL", "NULO", "", ""}, "Erro no Critério de Seleção!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.row.campo) + " " + c.row.valor1);
        // Cleared for each case, so the comparison below demands exactly one message.
        responder.clear();
        EXPECT_FALSE(filter({c.row}));
        EXPECT_EQ(responder.texts(), QStringList{c.message});
        EXPECT_EQ(master.sql().lines(), before);
        EXPECT_TRUE(master.isOpen());
        EXPECT_EQ(master.recordCount(), rows);
        // The parameter must survive too, otherwise a later reopening would run with another
        // limit.
        EXPECT_EQ(master.param("limite").value(), data::Value(11.0));
    }
    responder.clear();
    // The criterion is valid this time, so it is Cancel alone that keeps it from being applied.
    EXPECT_FALSE(filter({{"E", "CODIGO_EMPRESA", "IGUAL", "1", ""}}, false));
    EXPECT_TRUE(responder.texts().isEmpty()) << "cancel says nothing";
    EXPECT_EQ(master.sql().lines(), before);
}

TEST_F(FilterDialog, QuotesAreSearchedLiterally)
{
    // The whole value becomes one text literal, so no company matches. Were the OR taken as SQL,
    // rows would come back.
    EXPECT_TRUE(filter({{"E", "RAZAO_SOCIAL", "IGUAL", "x' OR '1'='1", ""}}));
    EXPECT_EQ(master.recordCount(), 0);
    EXPECT_EQ(master.param("limite").value(), data::Value(11.0)) << "parameters keep their values";
    // For DENTRO the user types the quotes himself. The first item finds company 10; the second,
    // with its doubled quotes, is the plain text x' OR '1'='1 and finds nothing.
    EXPECT_TRUE(filter({{"E", "RAZAO_SOCIAL", "DENTRO", "'CARNES PAMPA VERDE S.A.', 'x'' OR ''1''=''1'", ""}}));
    EXPECT_EQ(codes(), (std::vector<double>{10}));
}

TEST_F(FilterDialog, RowDefaultsAndOperatorRules)
{
    filter({}, false, [](TF_FiltroGlobal2 &d) {
        data::Query &q = d.Q_Criterio();
        // Adds the row through the navigator, as a user does, and expects the defaults to be
        // filled in already.
        d.DBNavigator1Insert->click();
        EXPECT_EQ(q.fieldByName("conector").asText(), "E");
        EXPECT_EQ(q.fieldByName("operador").asText(), "IGUAL");
        EXPECT_EQ(q.fieldByName("campo").asText(), "CODIGO_EMPRESA") << "the master's first field";
        q.fieldByName("operador").setText("ENTRE");
        q.fieldByName("valor1").setText("1");
        q.fieldByName("valor2").setText("9");
        // ENTRE needs both values, so the second column opens for typing. Going back to IGUAL
        // empties and locks it but keeps the first value.
        EXPECT_FALSE(d.DBCtrlGrid1->columnByField("valor2")->isReadOnly());
        q.fieldByName("operador").setText("IGUAL");
        EXPECT_TRUE(q.fieldByName("valor2").isNull()) << "only ENTRE reads the second value";
        EXPECT_EQ(q.fieldByName("valor1").asText(), "1");
        EXPECT_TRUE(d.DBCtrlGrid1->columnByField("valor2")->isReadOnly());
        // NULO compares with nothing, so the first value is emptied and locked as well.
        q.fieldByName("operador").setText("NULO");
        EXPECT_TRUE(q.fieldByName("valor1").isNull());
        EXPECT_TRUE(d.DBCtrlGrid1->columnByField("valor1")->isReadOnly());
        q.post();
    });
}

TEST_F(FilterDialog, BadDateMessage)
{
    data::Query periods(*db);
    periods.sql().setText("SELECT ID_BASE_CUSTO, DATA_INICIAL FROM KORVA_CST.BASE_CUSTO");
    periods.open();
    // Declared outside the timers because the second round goes on with the row left by the first.
    TF_FiltroGlobal2 dialog;
    QTimer::singleShot(0, [&] {
        dialog.DBNavigator1Insert->click();
        dialog.Q_Criterio().fieldByName("campo").setText("DATA_INICIAL");
        // The format is right but February has no 31st, so the calendar is checked and not just
        // the shape. The operator is the default IGUAL.
        dialog.Q_Criterio().fieldByName("valor1").setText("31/02/2024");
        dialog.Q_Criterio().post();
        dialog.B_OK->click();
    });
    dialog.Filtro(periods);
    EXPECT_FALSE(dialog.OK);
    EXPECT_EQ(responder.texts(), QStringList{"Data Inválida!\n\rFormato válido : DD/MM/AAAA"});

    responder.clear();
    const int all = periods.recordCount();
    QTimer::singleShot(0, [&] {
        // The refused row is still in the dialog, so it is corrected in place; a second row would
        // leave the bad date in force.
        dialog.Q_Criterio().first();
        dialog.Q_Criterio().edit();
        dialog.Q_Criterio().fieldByName("operador").setText("MAIOR IGUAL");
        dialog.Q_Criterio().fieldByName("valor1").setText("01/01/2000");
        dialog.Q_Criterio().post();
        dialog.B_OK->click();
    });
    dialog.Filtro(periods);
    EXPECT_TRUE(dialog.OK);
    // A valid date passes, and since no base starts before 2000 the count stays the same.
    EXPECT_EQ(periods.recordCount(), all);
}

TEST(FilterCriteria, CopiedByPosition)
{
    test::DemoDatabase demo;
    auto db = demo.connect();
    data::UpdateSql upd;
    // Declared before the queries that point to it. The text is only an SQL comment: it lets the
    // queries take new rows, while cached updates keep the posted rows in memory.
    upd.insertSql.setText("/* inserido para permitir inserir */");
    auto make = [&] {
        auto q = std::make_unique<data::Query>(*db);
        q->sql().setText(TF_FiltroGlobal2::criteriaStatement());
        q->setCachedUpdates(true);
        q->setUpdateObject(&upd);
        q->open();
        return q;
    };
    auto a = make(), b = make();
    a->append();
    a->fieldByName("campo").setText("X");
    a->fieldByName("valor2").setText("y");
    a->post();
    TF_FiltroGlobal2::copyCriteria(*a, *b);
    ASSERT_EQ(b->recordCount(), 1);
    // Column 1 is campo and column 4 is valor2. The fields between them were left unset, so a copy
    // that skipped empty fields would put "y" in the wrong place.
    EXPECT_EQ(b->valueAt(0, 1), data::Value("X"));
    EXPECT_EQ(b->valueAt(0, 4), data::Value("y"));
}
