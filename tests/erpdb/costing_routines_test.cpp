// Contracts of the costing packages: costing-run counts, the copy of a period
// and the import of reference prices.

#include <algorithm>
#include <map>
#include <set>

#include "data/sql_text.h"
#include "erpdb/catalog.h"
#include "erpdb/erp_fixture.h"

namespace korva::test {
namespace {

using data::Value;

constexpr const char *kCopia = "KORVA_CST.PKG_BASE_CUSTO.COPIA";
constexpr const char *kImporta = "KORVA_CST.PKG_BASE_CUSTO_REFERENCIA.IMPORTA_BASE_CUSTO_REFERENCIA";
constexpr const char *kQtde = "KORVA_CST.PKG_BASE_CUSTO.QTDE_CUSTEIO";

// ------------------------------------------------------------------ QTDE_CUSTEIO

class CostingRunCount : public ErpTest {
protected:
    // Inserts one run, generated on its first day. Only state "F" gets a closing date, its last
    // day; with another state the date stays null, so the run can count as generated but not as
    // closed.
    void run(int unit, const char *from, const char *to, const char *state)
    {
        // The key comes from the table's own sequence, so it does not clash with the runs of the
        // demo data.
        const double id = fn("KORVA.NEXTVAL", {Value("KORVA_CST.SQ_CUSTEIO")}).toFloat();
        // A value given to a date and to a timestamp column takes a parameter for each
        // (PostgreSQL gives a parameter one type).
        exec("INSERT INTO KORVA_CST.CUSTEIO (ID_CUSTEIO, ID_UNIDADE, DATA_INICIAL, DATA_FINAL, SITUACAO, DATA_GERACAO, "
             "DATA_FECHAMENTO) VALUES (:id, :u, :f, :t, :s, :gerado, :fechado)",
             {{"id", Value(id)}, {"u", Value(unit)}, {"f", Value(from)}, {"t", Value(to)}, {"s", Value(state)},
              {"gerado", Value(from)}, {"fechado", std::string(state) == "F" ? Value(to) : Value()}});
    }
    // The kind is "G" to count runs by generation date or "F" to count them by closing date. An
    // open period is asked for with a null end.
    double qtde(int unit, const Value &from, const Value &to, const char *kind)
    {
        return fn(kQtde, {Value(unit), from, to, Value(kind)}).toFloat();
    }
};

TEST_P(CostingRunCount, CountsRunsGeneratedAndClosedWithinThePeriod)
{
    // Unit 12 has no runs in the demo data.
    run(12, "2025-01-01", "2025-01-31", "G");
    run(12, "2025-01-15", "2025-01-31", "G");
    run(12, "2025-01-31", "2025-01-31", "F");  // on the last day: still inside
    run(12, "2025-02-01", "2025-02-28", "F");  // the day after: outside January
    run(12, "2025-03-10", "2025-03-31", "G");
    run(11, "2025-01-10", "2025-01-31", "F");  // another unit

    // January holds the runs generated on the 1st, 15th and 31st, so 3, and the one closed on the
    // 31st, so 1. February has one run, generated on the 1st and closed on the 28th. From February
    // on with no end, the run of 10 March is added: 2 generated, still 1 closed. The run of unit
    // 11 must show in none of these.
    const struct {
        Value from, to;
        double generated, closed;
    } cases[] = {
        {date(2025, 1, 1), date(2025, 1, 31), 3, 1},
        {date(2025, 2, 1), date(2025, 2, 28), 1, 1},
        {date(2025, 2, 1), Value(), 2, 1},  // an open period takes every run from its start on
        {date(2024, 1, 1), date(2024, 12, 31), 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qtde(12, c.from, c.to, "G"), c.generated) << c.from.toText();
        EXPECT_EQ(qtde(12, c.from, c.to, "F"), c.closed) << c.from.toText();
    }
    // An unknown kind must raise an error instead of counting as zero. failureOf gives the error's
    // text, or an empty string when the call succeeds.
    EXPECT_NE(failureOf([&] { qtde(12, date(2025, 1, 1), date(2025, 1, 31), "X"); }), "");
}

// Calls the function from inside a SELECT, once per period with column values as arguments, and
// lets the dialect write the call for the backend in use.
TEST_P(CostingRunCount, RunsInThePeriodsListStatement)
{
    const auto r = rows("SELECT b.ID_BASE_CUSTO, " +
                        db->dialect().callFunction(kQtde, "b.ID_UNIDADE, b.DATA_INICIAL, b.DATA_FINAL, 'G'") +
                        " QUANTIDADE_GERADOS, " +
                        db->dialect().callFunction(kQtde, "b.ID_UNIDADE, b.DATA_INICIAL, b.DATA_FINAL, 'F'") +
                        " QUANTIDADE_FECHADAS FROM KORVA_CST.BASE_CUSTO b WHERE b.ID_UNIDADE = 1");
    ASSERT_FALSE(r.empty());
    double generated = 0, closed = 0;
    for (const auto &row : r) {
        // Holds for the demo data period by period. The totals below must also differ, so that a
        // function ignoring its kind argument would not pass.
        EXPECT_GE(row[1].toFloat(), row[2].toFloat());
        generated += row[1].toFloat();
        closed += row[2].toFloat();
    }
    EXPECT_GT(generated, closed);
    EXPECT_GT(closed, 0);
}

// ------------------------------------------------------------------ COPIA

struct Detail {
    // The name without its schema. It also forms the name of the table's sequence, as in
    // KORVA_CST.SQ_BASE_CUSTO_UF.
    const char *table;
    // The column left out when a copy is compared with its source, since each copied row gets a
    // new key.
    const char *key;
};

// The rows that hang from a period, as the windows name them.
const Detail kDetails[] = {
    {"BASE_CUSTO_LINHA", "ID_BASE_CUSTO_LINHA"},       {"BASE_CUSTO_MERCADO", "ID_BASE_CUSTO_MERCADO"},
    {"PRODUTO_MERCADO", "ID_PRODUTO_MERCADO"},         {"BASE_CUSTO_GRUPO", "ID_BASE_CUSTO_GRUPO"},
    {"BASE_CUSTO_UF", "ID_BASE_CUSTO_UF"},             {"BASE_CUSTO_REFERENCIA", "ID_BASE_CUSTO_REFERENCIA"},
};

// Copies start from the demo data, where unit 1 has an open period. COPIA refuses a unit that
// still has one, so the tests close it first, and a copy must then start on the day after the last
// period ends.
class PeriodCopy : public ErpTest {
protected:
    // A period is open while its end date is null.
    double openPeriod(int unit)
    {
        return one("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = :u AND DATA_FINAL IS NULL",
                   {{"u", Value(unit)}})
            .toFloat();
    }
    void close(double period, const Value &on)
    {
        exec("UPDATE KORVA_CST.BASE_CUSTO SET DATA_FINAL = :d WHERE ID_BASE_CUSTO = :id",
             {{"d", on}, {"id", Value(period)}});
    }
    // Every row of a period's table as text, without its own key and the period's.
    std::multiset<std::string> content(const std::string &table, const std::string &key, double period)
    {
        data::Query q(*db);
        q.sql().setText("SELECT * FROM KORVA_CST." + table + " WHERE ID_BASE_CUSTO = :id");
        q.param("id").setFloat(period);
        q.open();
        // A multiset, because rows stripped of their keys can be identical: a set would merge them
        // and hide a row copied twice or not at all.
        std::multiset<std::string> out;
        for (q.first(); !q.eof(); q.next()) {
            std::string r;
            for (int i = 0; i < q.fieldCount(); ++i) {
                const std::string &n = q.field(i).name();
                // Case is ignored because backends differ in the case they give unquoted column
                // names; PostgreSQL folds them to lower case.
                if (data::equalsNoCase(n, key) || data::equalsNoCase(n, "ID_BASE_CUSTO")) continue;
                // Null is spelled out so that it does not compare equal to an empty text.
                r += n + "=" + (q.field(i).isNull() ? "null" : q.field(i).asText()) + ";";
            }
            out.insert(r);
        }
        return out;
    }
    // Counts the periods of all units, so a stray period written for another unit would show as
    // well.
    std::int64_t periods() { return count("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO"); }
};

TEST_P(PeriodCopy, NewOpenPeriodOfTheSourcesUnitWithEveryDetailRow)
{
    // Copy an older closed period of unit 1 once its open period is closed.
    close(openPeriod(1), date(2025, 12, 31));
    // The source is deliberately not the last period: the copy takes its content from June 2025
    // but its place in the chain after 31 December 2025.
    const double source = one("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 "
                              "AND DATA_INICIAL = :d",
                              {{"d", date(2025, 6, 1)}})
                              .toFloat();
    ASSERT_GT(source, 0);
    proc(kCopia, {Value(source), date(2026, 1, 1)});

    // The former open period was closed above, so the open one found now has to be the copy.
    const double copy = openPeriod(1);
    ASSERT_GT(copy, 0);
    ASSERT_NE(copy, source);
    data::Query fresh(*db), old(*db);
    fresh.sql().setText("SELECT * FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :id");
    fresh.param("id").setFloat(copy);
    fresh.open();
    old.sql().setText("SELECT * FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :id");
    old.param("id").setFloat(source);
    old.open();
    EXPECT_EQ(fresh.fieldByName("DATA_INICIAL").asDateTime(), data::DateTime::fromDate(2026, 1, 1));
    EXPECT_TRUE(fresh.fieldByName("DATA_FINAL").isNull());
    EXPECT_TRUE(fresh.fieldByName("DATA_APURACAO").isNull());
    EXPECT_TRUE(fresh.fieldByName("USUARIO_APURACAO").isNull());
    // Without a calculated source, the null checks on the copy above would prove nothing, since
    // there would be no value to clear.
    EXPECT_FALSE(old.fieldByName("DATA_APURACAO").isNull()) << "the source should be a calculated period";
    EXPECT_EQ(fresh.fieldByName("ID_UNIDADE").asFloat(), 1.0);
    // The label follows from the new start date, 1 January 2026, and is not taken from the source.
    EXPECT_EQ(fresh.fieldByName("PERIODO").asText(), "01/2026");
    // Columns the copy must not take over from its source. Any other column is compared below, so
    // one added to the table later is checked without a change here.
    const std::set<std::string> own = {"ID_BASE_CUSTO", "PERIODO", "DATA_INICIAL", "DATA_FINAL", "DATA_APURACAO",
                                       "USUARIO_APURACAO"};
    for (int i = 0; i < old.fieldCount(); ++i) {
        const std::string name = data::upperAscii(old.field(i).name());
        if (own.count(name)) continue;
        EXPECT_EQ(fresh.fieldByName(name).value(), old.field(i).value()) << name;
    }

    for (const Detail &d : kDetails) {
        const auto before = content(d.table, d.key, source);
        // Two empty tables would compare as equal, so the source must have rows for the next check
        // to mean something.
        EXPECT_FALSE(before.empty()) << d.table << " has no rows to copy";
        EXPECT_EQ(content(d.table, d.key, copy), before) << d.table;
        // The copies have keys of their own, drawn from the table's sequence.
        const double maxKey = one(std::string("SELECT MAX(") + d.key + ") FROM KORVA_CST." + d.table).toFloat();
        // Asking for the next value uses it up. Were the new keys made some other way, such as the
        // highest key plus one, the sequence would lag behind and its next value would already be
        // taken.
        const double next = fn("KORVA.NEXTVAL", {Value(std::string("KORVA_CST.SQ_") + d.table)}).toFloat();
        EXPECT_GT(next, maxKey) << d.table;
    }
}

// Keeps kDetails in step with the catalog: a detail table added there but not here fails this test
// instead of going unchecked by the others.
TEST_P(PeriodCopy, EveryTableThatHangsFromAPeriodIsCovered)
{
    std::set<std::string> covered;
    for (const Detail &d : kDetails) covered.insert(d.table);
    for (const erpdb::Table *t : erpdb::catalog().periodDetailTables())
        EXPECT_TRUE(covered.count(t->name)) << t->name << " is copied but not checked here";
}

TEST_P(PeriodCopy, RefusesWhatWouldBreakTheUnitsChain)
{
    const double open = openPeriod(1);
    // Taken before the refused calls; the count must be the same after each refusal once the
    // period is closed.
    const std::int64_t before = periods();
    // The unit still has an open period.
    EXPECT_NE(failureOf([&] { proc(kCopia, {Value(open), date(2026, 1, 1)}); }).find("01/12/2025"), std::string::npos);
    // With the open period closed, that reason for refusal is gone, and each case below has to be
    // refused on its own grounds.
    close(open, date(2025, 12, 31));
    // The last period now ends on 31 December 2025, so only 1 January 2026 can follow it: 31
    // December overlaps it by a day, and 2 January leaves 1 January uncovered. The unknown period
    // has a valid start, so only its key can be at fault.
    const struct {
        const char *why;
        Value source, start;
    } refused[] = {
        {"starts inside the last period", Value(open), date(2025, 12, 31)},
        {"starts before the last period", Value(open), date(2025, 1, 1)},
        {"leaves a gap after the last period", Value(open), date(2026, 1, 2)},
        {"unknown period", Value(987654.0), date(2026, 1, 1)},
        {"no start date", Value(open), Value()},
    };
    for (const auto &r : refused) {
        EXPECT_NE(failureOf([&] { proc(kCopia, {r.source, r.start}); }), "") << r.why;
        EXPECT_EQ(periods(), before) << r.why;
    }
}

TEST_P(PeriodCopy, AFailureHalfwayLeavesNothing)
{
    const double open = openPeriod(1);
    close(open, date(2025, 12, 31));
    std::map<std::string, std::int64_t> before;
    // Counts whole tables, not one period's rows, so a leftover is found whichever period it hangs
    // from.
    for (const Detail &d : kDetails) before[d.table] = count(std::string("SELECT COUNT(*) FROM KORVA_CST.") + d.table);
    // The last table copied gets keys that are already taken.
    demo().setSequence(*db, "KORVA_CST.SQ_BASE_CUSTO_REFERENCIA", 0);
    // With the sequence back at its start, the copy fails on a duplicate key after the period and
    // the other details have been written. The test does no rollback before it counts again, so
    // the undoing has to come with the failed call itself.
    const std::int64_t periodsBefore = periods();
    EXPECT_NE(failureOf([&] { proc(kCopia, {Value(open), date(2026, 1, 1)}); }), "");
    EXPECT_EQ(periods(), periodsBefore);
    for (const Detail &d : kDetails)
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM KORVA_CST.") + d.table), before[d.table]) << d.table;
}

// The procedure must not commit by itself. One rollback takes back both the copy and the closing
// done before it, and the unit's open period is the same one as at the start.
TEST_P(PeriodCopy, BelongsToTheCallersTransaction)
{
    const double open = openPeriod(1);
    const std::int64_t before = periods();
    close(open, date(2025, 12, 31));
    proc(kCopia, {Value(open), date(2026, 1, 1)});
    EXPECT_EQ(periods(), before + 1);
    db->rollback();
    EXPECT_EQ(periods(), before);
    EXPECT_EQ(openPeriod(1), open);
}

// ------------------------------------------------------------------ IMPORTA_BASE_CUSTO_REFERENCIA

using Prices = std::map<double, double>;

// Keyed by product, so two periods or a period and an expected list compare with == whatever order
// the rows are read in.
Prices pricesOf(data::Connection &db, double period)
{
    Prices p;
    for (const auto &r : rows(db, "SELECT ID_PRODUTO, PRECO_UNITARIO FROM KORVA_CST.BASE_CUSTO_REFERENCIA "
                                  "WHERE ID_BASE_CUSTO = :id",
                              {{"id", Value(period)}}))
        p[r[0].toFloat()] = r[1].toFloat();
    return p;
}

// What the import dialog does: empty the staging table, then one row per spreadsheet line.
void stage(data::Connection &db, const std::vector<std::pair<double, double>> &lines)
{
    // The lines are inserted in the order given, which matters: for a product staged twice the
    // import keeps the last price. That is also why they come as a list of pairs and not as a map.
    exec(db, "DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP");
    for (const auto &[product, price] : lines)
        exec(db, "INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) VALUES (:p, :v)",
             {{"p", Value(product)}, {"v", Value(price)}});
}

class ReferenceImport : public ErpTest {
protected:
    void SetUp() override
    {
        // Must come first, as the queries below need the connection it prepares.
        ErpTest::SetUp();
        // Picks a closed period, the one of unit 1 with the highest key.
        period = one("SELECT MAX(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 AND DATA_FINAL IS NOT NULL")
                     .toFloat();
        const Prices p = pricesOf(*db, period);
        // Guards the two iterators read next. A fatal failure in SetUp also keeps the test body
        // from running.
        ASSERT_GE(p.size(), 2u);
        inPeriod = p.begin()->first;
        alsoInPeriod = std::next(p.begin())->first;
        // Products that exist but have no price in the period, so an import has to add a row for
        // them instead of changing one.
        const auto absent = rows("SELECT SEQUENCIAL_PRODUTO FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO NOT IN "
                                 "(SELECT ID_PRODUTO FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :id) "
                                 "ORDER BY SEQUENCIAL_PRODUTO",
                                 {{"id", Value(period)}});
        ASSERT_GE(absent.size(), 2u);
        notInPeriod = absent[0][0].toFloat();
    }
    // Mode "S" replaces the period's prices with the staged ones; mode "A" changes or adds the
    // staged products and keeps the others.
    void import(const char *mode) { proc(kImporta, {Value(mode), Value(period)}); }

    // Set again for each test in SetUp: the period's key, then the keys of two products priced in
    // it and of one that is not.
    double period = 0, inPeriod = 0, alsoInPeriod = 0, notInPeriod = 0;
};

TEST_P(ReferenceImport, OverwriteLeavesExactlyTheStagedProductsAndTheLastPriceOfAProductStagedTwice)
{
    stage(*db, {{inPeriod, 10.0}, {notInPeriod, 20.0}, {notInPeriod, 25.0}});
    import("S");
    // Three staged rows leave two prices: 25 wins over 20 as the later line, and the period's
    // other products, alsoInPeriod among them, are gone.
    EXPECT_EQ(pricesOf(*db, period), (Prices{{inPeriod, 10.0}, {notInPeriod, 25.0}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP"), 0) << "staged rows left behind";
}

TEST_P(ReferenceImport, UpdateChangesStagedProductsAddsNewOnesAndKeepsTheRest)
{
    // Starts from the prices before the import, so that after the two edits below the comparison
    // also covers the products that were not staged.
    Prices expected = pricesOf(*db, period);
    stage(*db, {{inPeriod, 11.0}, {notInPeriod, 21.0}, {inPeriod, 12.0}});
    import("A");
    expected[inPeriod] = 12.0;
    expected[notInPeriod] = 21.0;
    // The product staged at 11 and then at 12 ends at 12.
    EXPECT_EQ(pricesOf(*db, period), expected);
    EXPECT_EQ(expected.at(alsoInPeriod), pricesOf(*db, period).at(alsoInPeriod));
    // New rows take keys from the sequence.
    const double maxKey = one("SELECT MAX(ID_BASE_CUSTO_REFERENCIA) FROM KORVA_CST.BASE_CUSTO_REFERENCIA").toFloat();
    EXPECT_GT(fn("KORVA.NEXTVAL", {Value("KORVA_CST.SQ_BASE_CUSTO_REFERENCIA")}).toFloat(), maxKey);
}

TEST_P(ReferenceImport, NothingStaged)
{
    // "A" is tried before "S" because the second empties the period: overwriting with nothing
    // staged removes every price, while updating with nothing staged changes none.
    const Prices before = pricesOf(*db, period);
    stage(*db, {});
    import("A");
    EXPECT_EQ(pricesOf(*db, period), before);
    import("S");
    EXPECT_TRUE(pricesOf(*db, period).empty());
}

TEST_P(ReferenceImport, RefusalsChangeNoPrice)
{
    const Prices before = pricesOf(*db, period);
    stage(*db, {{inPeriod, 1.0}});
    // An unknown mode, then an unknown period, each with a valid row staged, so the refusal can
    // only come from the argument.
    EXPECT_NE(failureOf([&] { proc(kImporta, {Value("X"), Value(period)}); }), "");
    EXPECT_NE(failureOf([&] { proc(kImporta, {Value("S"), Value(987654.0)}); }), "");
    // The first unknown product in the order staged is named.
    stage(*db, {{inPeriod, 1.0}, {987654329.0, 2.0}, {987654321.0, 3.0}});
    // The product staged first has the higher number of the two unknown ones, so finding it in the
    // message shows that staging order decides, not key order.
    EXPECT_NE(failureOf([&] { import("S"); }).find("987654329"), std::string::npos);
    stage(*db, {{inPeriod, 1.0}});
    // Inserted directly because stage takes plain numbers and cannot pass a null product.
    exec("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) VALUES (NULL, 4)");
    EXPECT_NE(failureOf([&] { import("S"); }).find("sem produto"), std::string::npos);
    // One comparison at the end covers all four refusals. The two "S" imports refused for their
    // rows would have replaced the prices, so a deletion left standing would show here.
    EXPECT_EQ(pricesOf(*db, period), before);
}

// Two sessions importing at the same time each move only the rows they staged.
TEST_P(ReferenceImport, SessionsKeepTheirStagedRowsApart)
{
    // A database of its own, with two sessions whose work must be visible to each other, instead
    // of the fixture's connection.
    auto fresh = makeErpDatabase(GetParam(), 0.01);
    auto a = fresh->connect("ANA.SILVA");
    auto b = fresh->connect("JOAO.PEREIRA");
    const auto periods = test::rows(*a, "SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 ORDER BY 1");
    ASSERT_GE(periods.size(), 2u);
    const double pa = periods[0][0].toFloat(), pb = periods[1][0].toFloat();

    stage(*a, {{1, 1.5}, {2, 2.5}});
    stage(*b, {{3, 3.5}});  // its emptying must not touch a's rows
    // The same statement gives 2 in one session and 1 in the other: each sees only the rows it
    // staged.
    EXPECT_EQ(test::count(*a, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP"), 2);
    EXPECT_EQ(test::count(*b, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP"), 1);
    callProcedure(*a, kImporta, {Value("S"), Value(pa)});
    callProcedure(*b, kImporta, {Value("S"), Value(pb)});
    EXPECT_EQ(pricesOf(*a, pa), (Prices{{1, 1.5}, {2, 2.5}}));
    // Read through the first session, so the second session's import has to be committed by now
    // for its price to be seen.
    EXPECT_EQ(pricesOf(*a, pb), (Prices{{3, 3.5}}));
}

// Runs each suite once per backend. A new TEST_P suite needs a line of its own here, or its tests
// are not run.
INSTANTIATE_TEST_SUITE_P(Erp, CostingRunCount, ::testing::ValuesIn(erpBackends()), BackendParamName());
INSTANTIATE_TEST_SUITE_P(Erp, PeriodCopy, ::testing::ValuesIn(erpBackends()), BackendParamName());
INSTANTIATE_TEST_SUITE_P(Erp, ReferenceImport, ::testing::ValuesIn(erpBackends()), BackendParamName());

}  // namespace
}  // namespace korva::test
