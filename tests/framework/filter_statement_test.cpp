/*
 * Checks buildFilterStatement, which turns typed criteria into SQL text, without a dialog or an
 * open database. It takes the master's lines, the known fields with their types, the criteria and
 * a dialect. It returns an error code, the filtered lines, the ordering kept apart, and a test
 * statement whose condition is always false. Two tables cover accepted and refused criteria one at
 * a time; the last test covers markers, connectors, ordering and the quoting of names.
 */
#include <gtest/gtest.h>

#include "data/postgres_driver.h"
#include "data/sqlite_driver.h"
#include "framework/filter_statement.h"

using namespace korva;
using namespace korva::framework;
using data::FieldType;

namespace {

// One field for each way of writing a value: numbers go in bare, texts quoted, and dates through
// the dialect's conversion.
const std::vector<FilterField> kFields = {
    {"ID_UNIDADE", FieldType::Float}, {"DESCRICAO", FieldType::Text}, {"DATA_INICIAL", FieldType::DateTime}};

std::vector<std::string> conditions(const FilterStatement &f)
{
    std::vector<std::string> c;
    // The flag is set after the push, so the "WHERE " line itself is left out. A statement without
    // conditions gives an empty list.
    bool after = false;
    for (const auto &l : f.lines) {
        if (after) c.push_back(l);
        if (l == "WHERE ") after = true;
    }
    return c;
}

}  // namespace

TEST(FilterStatement, OperatorsAndValues)
{
    const auto &d = data::sqlite::dialect();
    // The expected lines show how input is normalised. Blanks around " 12 " go, "id_unidade" takes
    // the field list's spelling, D'Oeste gets its quote doubled, 1/2/2024 is padded to 01/02/2024,
    // and the list "1, 2,3" is evenly spaced. Values an operator does not read, such as the "x"
    // after DENTRO, are ignored. NULO ends in a blank that belongs to the expected text.
    const struct {
        Criterion c;
        std::string line;
    } cases[] = {
        {{"OU", "ID_UNIDADE", "IGUAL", " 12 ", ""}, "  \"ID_UNIDADE\" = 12"},
        {{"E", "id_unidade", "DIFERENTE", "-3.5", ""}, "  \"ID_UNIDADE\" <> -3.5"},
        {{"E", "ID_UNIDADE", "MAIOR", "+1", ""}, "  \"ID_UNIDADE\" > +1"},
        {{"E", "ID_UNIDADE", "MAIOR IGUAL", "0", ""}, "  \"ID_UNIDADE\" >= 0"},
        {{"E", "ID_UNIDADE", "MENOR", "7", ""}, "  \"ID_UNIDADE\" < 7"},
        {{"E", "ID_UNIDADE", "MENOR IGUAL", "7", ""}, "  \"ID_UNIDADE\" <= 7"},
        {{"E", "DESCRICAO", "INICIADO", "Frig", ""}, "  \"DESCRICAO\" LIKE 'Frig%'"},
        {{"E", "DESCRICAO", "FINALIZADO", "S.A.", ""}, "  \"DESCRICAO\" LIKE '%S.A.'"},
        {{"E", "DESCRICAO", "CONTENDO", "D'Oeste", ""}, "  \"DESCRICAO\" LIKE '%D''Oeste%'"},
        {{"E", "ID_UNIDADE", "ENTRE", "1", " 9 "}, "  \"ID_UNIDADE\" BETWEEN 1 AND 9"},
        {{"E", "DATA_INICIAL", "ENTRE", "1/2/2024", "29/02/2024"},
         "  \"DATA_INICIAL\" BETWEEN " + d.dateFromText("'01/02/2024'") + " AND " + d.dateFromText("'29/02/2024'")},
        {{"E", "ID_UNIDADE", "DENTRO", "1, 2,3", "x"}, "  \"ID_UNIDADE\" IN (1, 2, 3)"},
        {{"E", "DESCRICAO", "DENTRO", "'a''b' , 'c'", ""}, "  \"DESCRICAO\" IN ('a''b', 'c')"},
        {{"E", "DESCRICAO", "NULO", "ignorado", "também"}, "  \"DESCRICAO\" IS NULL "},
        {{"E", "DESCRICAO", "IGUAL", "12", "99"}, "  \"DESCRICAO\" = '12'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c.operador + " " + c.c.valor1);
        const FilterStatement f = buildFilterStatement({"SELECT * FROM T"}, kFields, {c.c}, d);
        // Fatal, because the lines mean nothing once the criterion was refused.
        ASSERT_EQ(f.error, FilterStatement::None);
        EXPECT_EQ(conditions(f), std::vector<std::string>{c.line}) << "the first connector is never written";
    }
}

TEST(FilterStatement, RefusedValues)
{
    const auto &d = data::sqlite::dialect();
    // Numbers take a point and not a comma. Lists may not end in a comma, leave a quote open or
    // hold parentheses outside quotes. Dates must be day/month/year and exist in the calendar. An
    // unknown field or operator is refused as well.
    const struct {
        Criterion c;
        FilterStatement::Error error;
    } cases[] = {
        {{"E", "ID_UNIDADE", "IGUAL", "12,5", ""}, FilterStatement::BadCriterion},
        {{"E", "ID_UNIDADE", "IGUAL", "1 OR 1=1", ""}, FilterStatement::BadCriterion},
        {{"E", "ID_UNIDADE", "IGUAL", "", ""}, FilterStatement::BadCriterion},
        {{"E", "ID_UNIDADE", "ENTRE", "1", "dez"}, FilterStatement::BadCriterion},
        {{"E", "ID_UNIDADE", "DENTRO", "1, (SELECT 2)", ""}, FilterStatement::BadCriterion},
        {{"E", "ID_UNIDADE", "DENTRO", "1,", ""}, FilterStatement::BadCriterion},
        {{"E", "DESCRICAO", "DENTRO", "'a') OR ('1'='1", ""}, FilterStatement::BadCriterion},
        {{"E", "DESCRICAO", "DENTRO", "'aberto", ""}, FilterStatement::BadCriterion},
        {{"E", "DATA_INICIAL", "IGUAL", "31/02/2024", ""}, FilterStatement::BadDate},
        {{"E", "DATA_INICIAL", "IGUAL", "2024-01-01", ""}, FilterStatement::BadDate},
        {{"E", "DATA_INICIAL", "INICIADO", "01/01/2024", ""}, FilterStatement::BadDate},
        {{"E", "DATA_INICIAL", "IGUAL", "01/01/2024') OR ('1", ""}, FilterStatement::BadDate},
        {{"E", "NAO_EXISTE", "IGUAL", "1", ""}, FilterStatement::BadCriterion},
        {{"E", "DESCRICAO\" = 'x' OR \"DESCRICAO", "IGUAL", "1", ""}, FilterStatement::BadCriterion},
        {{"E", "DESCRICAO", "PARECIDO", "1", ""}, FilterStatement::BadCriterion},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c.campo + " " + c.c.operador + " " + c.c.valor1);
        // The two codes must stay distinct: the dialog has one message for a bad criterion and
        // another for a bad date.
        EXPECT_EQ(buildFilterStatement({"SELECT * FROM T"}, kFields, {c.c}, d).error, c.error);
    }
}

TEST(FilterStatement, MarkersOrderingAndTest)
{
    const auto &d = data::sqlite::dialect();
    // A master as an earlier filter left it, with both markers, one condition and an ordering.
    const std::vector<std::string> master = {"SELECT * FROM T", kWhereMarker, "WHERE ", "  \"ID_UNIDADE\" = 1",
                                             kOrderByMarker, "ORDER BY \"DESCRICAO\""};
    // No criteria: the previous filter goes, the ordering stays.
    FilterStatement none = buildFilterStatement(master, kFields, {}, d);
    EXPECT_EQ(none.lines, std::vector<std::string>{"SELECT * FROM T"});
    // The ordering comes back separately with its marker, so the caller can append it after either
    // the filtered or the test lines.
    EXPECT_EQ(none.ordering, (std::vector<std::string>{kOrderByMarker, "ORDER BY \"DESCRICAO\""}));
    // The test statement carries a false condition, so the database can check the SQL without
    // returning rows. With no criteria, that condition is the whole WHERE.
    EXPECT_EQ(none.test, (std::vector<std::string>{"SELECT * FROM T", "WHERE 1 = 0"}));

    // Both criteria say OU. The first is dropped for want of anything before it; the second is
    // written as OR.
    FilterStatement two = buildFilterStatement(
        master, kFields, {{"OU", "ID_UNIDADE", "IGUAL", "2", ""}, {"OU", "DESCRICAO", "NULO", "", ""}}, d);
    EXPECT_EQ(two.lines, (std::vector<std::string>{"SELECT * FROM T", kWhereMarker, "WHERE ", "  \"ID_UNIDADE\" = 2",
                                                   "OR  \"DESCRICAO\" IS NULL "}));
    EXPECT_EQ(two.test.back(), "AND 1 = 0");
    // AND binds tighter than OR: "a OR b AND 1 = 0" would still return the rows of a. The
    // parenthesis makes it "(a OR b) AND 1 = 0", which returns none.
    EXPECT_EQ(two.test[2], "WHERE (") << "an OR cannot escape the false condition of the test";

    // A statement without markers gets its conditions at the end.
    FilterStatement plain = buildFilterStatement({"SELECT * FROM T"}, kFields, {{"E", "ID_UNIDADE", "MAIOR", "1", ""}}, d);
    // The original line, the WHERE marker, "WHERE " and the condition, so a later filter finds a
    // marker to replace from.
    EXPECT_EQ(plain.lines.size(), 4u);
    EXPECT_TRUE(plain.ordering.empty());

    // Field names are quoted as the database reports them.
    FilterStatement pg = buildFilterStatement({"SELECT * FROM T"}, {{"id_unidade", FieldType::Float}},
                                              {{"E", "ID_UNIDADE", "IGUAL", "1", ""}}, data::postgres::dialect());
    // PostgreSQL compares quoted names by case, so the spelling of the field list must win over
    // the capitals in the criterion.
    EXPECT_EQ(pg.lines.back(), "  \"id_unidade\" = 1");
}
