// The change history the database keeps of the costing tables: one row per
// changed column, written by the database in the changing transaction,
// whoever writes.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "data/sql_text.h"
#include "erpdb/catalog.h"
#include "erpdb/erp_fixture.h"
#include "erpdb/erpdb.h"

namespace korva::test {
namespace {

using data::Value;

// Called with the source period and the first day of the new one, and optionally the destination
// unit; without it the copy stays in the source's unit.
constexpr const char *kCopia = "KORVA_CST.PKG_BASE_CUSTO.COPIA";
// Called with a mode, "S" for Sobrepor or "A" for Atualizar, and the period. The prices come from
// BASE_CUSTO_REFERENCIA_TMP, which a test fills first.
constexpr const char *kImporta = "KORVA_CST.PKG_BASE_CUSTO_REFERENCIA.IMPORTA_BASE_CUSTO_REFERENCIA";

// A history row as the tests compare it.
struct Change {
    std::string action, column, before, after;
    bool operator==(const Change &) const = default;
};

// GoogleTest uses this to print a Change when a comparison fails, instead of its raw bytes.
std::ostream &operator<<(std::ostream &out, const Change &c)
{
    return out << c.action << " " << c.column << ": '" << c.before << "' -> '" << c.after << "'";
}

// Gives null a visible mark, so that an expected null and an empty string do not compare equal.
std::string text(const Value &v) { return v.isNull() ? "<null>" : v.toText(); }

// The history of one row, found by table name and key. Inside one transaction the operation is the
// same for the rows, so ID_HISTORICO decides their order, and the tests compare the list in the
// order of the writes.
std::vector<Change> changesOf(data::Connection &db, const std::string &table, double key)
{
    std::vector<Change> out;
    for (const auto &r : rows(db,
                              "SELECT ACAO, COLUNA, VALOR_ANTERIOR, VALOR_NOVO FROM KORVA_CST.V_HISTORICO_ALTERACAO "
                              "WHERE TABELA = :t AND CHAVE = :k ORDER BY ID_OPERACAO, ID_HISTORICO",
                              {{"t", Value(table)}, {"k", Value(key)}}))
        out.push_back({text(r[0]), text(r[1]), text(r[2]), text(r[3])});
    return out;
}

// Counts the whole view, so callers take the number before and after a step and compare the
// difference.
std::int64_t historyRows(data::Connection &db)
{
    return count(db, "SELECT COUNT(*) FROM KORVA_CST.V_HISTORICO_ALTERACAO");
}

class History : public ErpTest {
protected:
    // The open period of a unit is the one without DATA_FINAL. Closing it and then copying makes
    // the copy the open one, so the same call finds the new period afterwards.
    double openPeriod(int unit)
    {
        return one("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = :u AND DATA_FINAL IS NULL",
                   {{"u", Value(unit)}})
            .toFloat();
    }
};

TEST_P(History, InsertChangeAndDeleteOfALineLeaveOneRowPerColumn)
{
    const double period = openPeriod(1);
    // Picks an industrial line for which the period has no row yet, so the insert below adds a
    // line the period did not have.
    const double line = one("SELECT MIN(ID_LINHA) FROM KORVA_CST.LINHA_INDUSTRIAL WHERE "
                            "ID_LINHA NOT IN (SELECT ID_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = :p)",
                            {{"p", Value(period)}})
                            .toFloat();
    ASSERT_GT(line, 0);
    // The key is taken beforehand from the table's sequence, because the history is looked up by
    // it even after the row is gone.
    const double key = fn("KORVA.NEXTVAL", {Value("KORVA_CST.SQ_BASE_CUSTO_LINHA")}).toFloat();
    // Three figures are given and the others stay null; the null ones must leave no history rows,
    // neither here nor at the delete.
    exec("INSERT INTO KORVA_CST.BASE_CUSTO_LINHA (ID_BASE_CUSTO_LINHA, ID_BASE_CUSTO, ID_LINHA, MOD_LINHA, CIF_LINHA, "
         "DIAS_PRODUCAO_LINHA) VALUES (:k, :p, :l, 12.5, 3, 22)",
         {{"k", Value(key)}, {"p", Value(period)}, {"l", Value(line)}});
    // 3.0 is the 3 already there: no change; ADMINISTRATIVO stays empty.
    exec("UPDATE KORVA_CST.BASE_CUSTO_LINHA SET MOD_LINHA = 13, CIF_LINHA = 3.0, ADMINISTRATIVO = NULL "
         "WHERE ID_BASE_CUSTO_LINHA = :k",
         {{"k", Value(key)}});
    exec("DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = :k", {{"k", Value(key)}});

    // Three rows for the insert, one for the update and three for the delete. CIF_LINHA is missing
    // from the update because 3 and 3.0 are the same number, and the delete records the values as
    // last written: MOD_LINHA leaves with 13, not 12.5.
    const std::vector<Change> expected = {
        {"I", "MOD_LINHA", "<null>", "12.5"},  {"I", "CIF_LINHA", "<null>", "3"},
        {"I", "DIAS_PRODUCAO_LINHA", "<null>", "22"}, {"A", "MOD_LINHA", "12.5", "13"},
        {"E", "MOD_LINHA", "13", "<null>"},    {"E", "CIF_LINHA", "3", "<null>"},
        {"E", "DIAS_PRODUCAO_LINHA", "22", "<null>"}};
    EXPECT_EQ(changesOf(*db, "KORVA_CST.BASE_CUSTO_LINHA", key), expected);

    // Each row names the line, its period, the ERP user, and the server's time.
    const auto context = rows("SELECT DISTINCT REGISTRO, ID_BASE_CUSTO, ID_UNIDADE, ID_GRUPO_RATEIO, USUARIO_ERP "
                              "FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE CHAVE = :k",
                              {{"k", Value(key)}});
    // DISTINCT folds the seven rows into one only if they agree on the whole context.
    ASSERT_EQ(context.size(), 1u);
    EXPECT_EQ(context[0][0].toText(), data::formatNumber(line));
    EXPECT_EQ(context[0][1].toFloat(), period);
    // A line row has no unit or group column of its own, and the history does not fill them in
    // from the period.
    EXPECT_TRUE(context[0][2].isNull());
    EXPECT_TRUE(context[0][3].isNull());
    EXPECT_EQ(context[0][4].toText(), "ANA.SILVA");
    const double minutes = one("SELECT MAX(DATA_ALTERACAO) FROM KORVA_CST.V_HISTORICO_ALTERACAO").toDateTime().days;
    const double now = one("SELECT " + db->dialect().serverClock() + " FROM DUAL").toDateTime().days;
    // Both times are in days, so the gap is multiplied by 24 * 60 to get minutes. The two minutes
    // allow for the time between the write and this reading, while a clock in another time zone
    // would be off by far more.
    EXPECT_LT(std::abs(now - minutes) * 24 * 60, 2.0) << "not the server's clock";
}

// Every recorded table: a change of one of its figures is one row, with the
// row's period, unit and group as the row has them.
TEST_P(History, EveryRecordedTableRecordsAChangeWithItsContext)
{
    // The tables come from the catalog, so a table newly marked for history is tested here without
    // a change to this code.
    for (const erpdb::Table *t : erpdb::catalog().historyTables()) {
        SCOPED_TRACE(t->qualifiedName());
        const std::string key = t->singleNumericKey();
        const auto identity = t->historyIdentity();
        std::string column;
        // True for a column of an enforced reference. Writing 7.25 there would name a row that
        // does not exist, and the database would refuse the update.
        const auto referencing = [&](const std::string &c) {
            for (const erpdb::Reference &ref : t->references)
                if (t->isEnforced(ref) && std::find(ref.columns.begin(), ref.columns.end(), c) != ref.columns.end())
                    return true;
            return false;
        };
        // Looks for the first tracked number that can take an arbitrary value. The key and the
        // parent are left out because they tie the row to its place, and identity columns because
        // REGISTRO is built from them.
        for (const std::string &c : t->trackedColumns())
            if (t->column(c)->type == erpdb::ColumnType::Number && c != key && c != t->historyParent() &&
                std::find(identity.begin(), identity.end(), c) == identity.end() && !referencing(c)) {
                column = c;
                break;
            }
        const bool numeric = !column.empty();
        // A table without such a figure is tested through its first tracked column, taken as a
        // text flag: a row holding 'I' is switched to 'D'.
        if (!numeric) column = t->trackedColumns().front();
        const std::string where = numeric ? "" : " WHERE " + column + " = 'I'";
        const auto r = rows("SELECT " + key + ", " + column + " FROM " + t->qualifiedName() + where + " ORDER BY " + key);
        ASSERT_FALSE(r.empty());
        const double id = r[0][0].toFloat();
        const Value before = r[0][1];
        // The new value has to differ from the old one, or nothing would be recorded. A figure of
        // 3 or null becomes 7.25, and one that is already 7.25 becomes 8.5.
        const Value after = !numeric ? Value("D") : before.isNull() || before.toFloat() != 7.25 ? Value(7.25) : Value(8.5);
        exec("UPDATE " + t->qualifiedName() + " SET " + column + " = :v WHERE " + key + " = :k",
             {{"v", after}, {"k", Value(id)}});

        const auto h = rows("SELECT ACAO, COLUNA, VALOR_ANTERIOR, VALOR_NOVO, REGISTRO, ID_BASE_CUSTO, ID_UNIDADE, "
                            "ID_GRUPO_RATEIO FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE TABELA = :t AND CHAVE = :k",
                            {{"t", Value(t->qualifiedName())}, {"k", Value(id)}});
        // One changed column, one row. This also needs the key to have no earlier history in the
        // shared demo, which holds as long as tests roll back.
        ASSERT_EQ(h.size(), 1u);
        // Writes the expected value as the history does: numbers go through formatNumber, so that
        // 7.25 is compared as "7.25" on each backend.
        const auto asText = [&](const Value &v) {
            return v.isNull() ? std::string("<null>") : numeric ? data::formatNumber(v.toFloat()) : v.toText();
        };
        EXPECT_EQ((Change{text(h[0][0]), text(h[0][1]), text(h[0][2]), text(h[0][3])}),
                  (Change{"A", column, asText(before), asText(after)}));
        std::string registro;
        // Rebuilds REGISTRO from the identity columns, joined by " / ": values 3 and 12 give "3 /
        // 12". Numbers are formatted as in the history, since a plain conversion might write them
        // differently.
        for (const std::string &c : identity) {
            const Value v = one("SELECT " + c + " FROM " + t->qualifiedName() + " WHERE " + key + " = :k",
                                {{"k", Value(id)}});
            registro += (registro.empty() ? "" : " / ") +
                        (v.isNull() ? "" : t->column(c)->type == erpdb::ColumnType::Number ? data::formatNumber(v.toFloat())
                                                                                            : v.toText());
        }
        // A table without identity columns must leave REGISTRO null, not empty.
        EXPECT_EQ(text(h[0][4]), identity.empty() ? "<null>" : registro);
        const char *context[] = {"ID_BASE_CUSTO", "ID_UNIDADE", "ID_GRUPO_RATEIO"};
        for (int i = 0; i < 3; ++i) {
            // column() gives null for a column the table lacks, and the history must then hold
            // null as well; otherwise it must hold the row's own value.
            const Value own = t->column(context[i])
                                  ? one("SELECT " + std::string(context[i]) + " FROM " + t->qualifiedName() + " WHERE " +
                                            key + " = :k",
                                        {{"k", Value(id)}})
                                  : Value();
            // Columns 5 to 7 of the history query stand in the same order as the names in context;
            // change both together.
            EXPECT_EQ(text(h[0][5 + i]), own.isNull() ? "<null>" : data::formatNumber(own.toFloat())) << context[i];
        }
    }
}

TEST_P(History, ASavepointRolledBackTakesItsRowsAlong)
{
    const std::int64_t before = historyRows(*db);
    exec("UPDATE KORVA_CST.BASE_CUSTO SET MOD_ABATE = 1 WHERE ID_BASE_CUSTO = :p", {{"p", Value(openPeriod(1))}});
    // Also proves that MOD_ABATE was not 1 already, since an update to the same value would add no
    // row.
    ASSERT_EQ(historyRows(*db), before + 1);
    db->execute("SAVEPOINT historico");
    // Writes 2 over 1, a real change, so that a history row does exist for the rollback to remove.
    exec("UPDATE KORVA_CST.BASE_CUSTO SET MOD_ABATE = 2 WHERE ID_BASE_CUSTO = :p", {{"p", Value(openPeriod(1))}});
    db->execute("ROLLBACK TO SAVEPOINT historico");
    EXPECT_EQ(historyRows(*db), before + 1);
}

TEST_P(History, NobodyChangesOrRemovesTheHistory)
{
    exec("UPDATE KORVA_CST.BASE_CUSTO SET MOD_ABATE = 1 WHERE ID_BASE_CUSTO = :p", {{"p", Value(openPeriod(1))}});
    const std::int64_t before = historyRows(*db);
    for (const char *sql : {"UPDATE KORVA_CST.HISTORICO_ALTERACAO SET VALOR_NOVO = 'x'",
                                   "DELETE FROM KORVA_CST.HISTORICO_ALTERACAO"})
        EXPECT_NE(failureOf([&] { exec(sql); }), "") << sql;
    EXPECT_EQ(historyRows(*db), before);
}

TEST_P(History, RemovingAPeriodRecordsTheRowsItTakesAlong)
{
    // Takes the lowest period that has line rows; without any, the test could pass with nothing
    // removed.
    const double period = one("SELECT MIN(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO b WHERE EXISTS (SELECT 1 FROM "
                              "KORVA_CST.BASE_CUSTO_LINHA l WHERE l.ID_BASE_CUSTO = b.ID_BASE_CUSTO)")
                              .toFloat();
    // Counted before the delete, because the lines are gone afterwards and only the history still
    // knows them.
    const std::int64_t lines =
        count("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = :p", {{"p", Value(period)}});
    ASSERT_GT(lines, 0);
    exec("DELETE FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :p", {{"p", Value(period)}});
    // Keys are counted, not rows: a line with three filled figures leaves three E rows but is one
    // removed line.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT CHAVE) FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE ACAO = 'E' "
                    "AND TABELA = 'KORVA_CST.BASE_CUSTO_LINHA' AND ID_BASE_CUSTO = :p",
                    {{"p", Value(period)}}),
              lines);
    // The period's own number of rows depends on how many of its columns are filled, so the test
    // asks only for some.
    EXPECT_GT(count("SELECT COUNT(*) FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE ACAO = 'E' "
                    "AND TABELA = 'KORVA_CST.BASE_CUSTO' AND CHAVE = :p",
                    {{"p", Value(period)}}),
              0);
}

// A copy and an import: a summary row, and the rows their statements changed,
// in one operation.
TEST_P(History, CopyAndImportLeaveASummaryBesideTheirRows)
{
    const double open = openPeriod(1);
    // The open period is closed on the last day of 2025, so the copy that starts the next day
    // becomes the unit's open period.
    exec("UPDATE KORVA_CST.BASE_CUSTO SET DATA_FINAL = :d WHERE ID_BASE_CUSTO = :p",
         {{"d", date(2025, 12, 31)}, {"p", Value(open)}});
    // The summary quotes this PERIODO of the source.
    const std::string month = one("SELECT PERIODO FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :p",
                                  {{"p", Value(open)}})
                                  .toText();
    proc(kCopia, {Value(open), date(2026, 1, 1)});
    const double copy = openPeriod(1);
    std::int64_t details = 0;
    // Adds up the copied rows over the detail tables of the catalog; the summary must state the
    // same total.
    for (const erpdb::Table *t : erpdb::catalog().periodDetailTables())
        details += count("SELECT COUNT(*) FROM " + t->qualifiedName() + " WHERE ID_BASE_CUSTO = :p",
                         {{"p", Value(copy)}});
    ASSERT_GT(details, 0);
    const auto summary = rows("SELECT TABELA, REGISTRO, VALOR_NOVO, ID_OPERACAO FROM KORVA_CST.V_HISTORICO_ALTERACAO "
                              "WHERE ID_BASE_CUSTO = :p AND ACAO = 'R'",
                              {{"p", Value(copy)}});
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0][0].toText(), "KORVA_CST.BASE_CUSTO");
    EXPECT_EQ(summary[0][1].toText(), "COPIA");
    // For a source period 12 whose PERIODO is M and 40 copied rows, the text is "Cópia do período
    // 12 (M): 40 linhas de detalhe".
    EXPECT_EQ(summary[0][2].toText(), "Cópia do período " + data::formatNumber(open) + " (" + month +
                                          "): " + std::to_string(details) + " linhas de detalhe");
    // The new period and each of its rows came in, in the summary's operation.
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT DISTINCT TABELA, CHAVE FROM KORVA_CST.V_HISTORICO_ALTERACAO "
                    "WHERE ID_BASE_CUSTO = :p AND ACAO = 'I' AND ID_OPERACAO = :op) x",
                    {{"p", Value(copy)}, {"op", summary[0][3]}}),
              details + 1);

    // "Sobrepor" with one product of the copy at a new price: that row keeps its
    // key and records one change; every other price is removed.
    const auto kept = rows("SELECT ID_PRODUTO, ID_BASE_CUSTO_REFERENCIA, PRECO_UNITARIO FROM "
                           "KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :p ORDER BY ID_PRODUTO",
                           {{"p", Value(copy)}});
    const std::int64_t prices = static_cast<std::int64_t>(kept.size());
    ASSERT_GT(prices, 0);
    // If the first product already cost 9.75, the import would change nothing and the expected A
    // row would be missing.
    ASSERT_NE(text(kept[0][2]), "9.75");
    // Leftovers in the list would be imported too, and the counts below assume a list of one
    // product.
    exec("DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP");
    exec("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) VALUES (:p, 9.75)",
         {{"p", kept[0][0]}});
    proc(kImporta, {Value("S"), Value(copy)});
    const auto imported = rows("SELECT REGISTRO, VALOR_NOVO, ID_OPERACAO FROM KORVA_CST.V_HISTORICO_ALTERACAO "
                               "WHERE ID_BASE_CUSTO = :p AND ACAO = 'R' AND TABELA = 'KORVA_CST.BASE_CUSTO_REFERENCIA'",
                               {{"p", Value(copy)}});
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0][0].toText(), "IMPORTA_BASE_CUSTO_REFERENCIA");
    EXPECT_EQ(imported[0][1].toText(), "Importação de preços de referência (Sobrepor): 1 preços no período");
    // Within one transaction copy and import are one operation.
    EXPECT_EQ(imported[0][2].toText(), summary[0][3].toText());
    // Only the listed product survives, so one price fewer than the copy had is removed. A price
    // row has a single recorded column and thus leaves a single E row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE ID_BASE_CUSTO = :p "
                    "AND TABELA = 'KORVA_CST.BASE_CUSTO_REFERENCIA' AND ACAO = 'E'",
                    {{"p", Value(copy)}}),
              prices - 1);
    // The key shows that the row was updated in place; a delete followed by an insert would have
    // given it a new one.
    EXPECT_EQ(one("SELECT ID_BASE_CUSTO_REFERENCIA FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :p",
                  {{"p", Value(copy)}})
                  .toFloat(),
              kept[0][1].toFloat());
    // The surviving row tells its whole story: brought in by the copy at the old price, then
    // changed by the import.
    EXPECT_EQ(changesOf(*db, "KORVA_CST.BASE_CUSTO_REFERENCIA", kept[0][1].toFloat()),
              (std::vector<Change>{{"I", "PRECO_UNITARIO", "<null>", text(kept[0][2])},
                                   {"A", "PRECO_UNITARIO", text(kept[0][2]), "9.75"}}));

    // The same list again changes nothing and records nothing but its summary.
    const std::int64_t before = count("SELECT COUNT(*) FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE ID_BASE_CUSTO = :p",
                                      {{"p", Value(copy)}});
    exec("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) VALUES (:p, 9.75)",
         {{"p", kept[0][0]}});
    proc(kImporta, {Value("S"), Value(copy)});
    // The one new row is the summary, which an import writes even when no price changes.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE ID_BASE_CUSTO = :p",
                    {{"p", Value(copy)}}),
              before + 1);
}

TEST_P(History, ACopyToAnotherUnitIsRecordedUnderThatUnit)
{
    const double source = openPeriod(1);
    const double target = openPeriod(2);
    ASSERT_NE(target, 0);
    // Unit 2 must have its own period closed first, so that openPeriod(2) finds the copy
    // afterwards. The source in unit 1 stays open and is copied as it is.
    exec("UPDATE KORVA_CST.BASE_CUSTO SET DATA_FINAL = :d WHERE ID_BASE_CUSTO = :p",
         {{"d", date(2025, 12, 31)}, {"p", Value(target)}});
    proc(kCopia, {Value(source), date(2026, 1, 1), Value(2.0)});
    const double copy = openPeriod(2);
    // Guards against reading the old period of unit 2 as if it were the copy.
    ASSERT_NE(copy, target);
    const auto summary = rows("SELECT ID_UNIDADE, VALOR_NOVO FROM KORVA_CST.V_HISTORICO_ALTERACAO "
                              "WHERE ID_BASE_CUSTO = :p AND ACAO = 'R'",
                              {{"p", Value(copy)}});
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0][0].toFloat(), 2);
    // rfind from position 0 tests for a prefix: the text must begin with the source period, while
    // the month and the row count after it are left to the test above.
    EXPECT_EQ(summary[0][1].toText().rfind("Cópia do período " + data::formatNumber(source) + " ", 0), 0u)
        << summary[0][1].toText();
    // The new period came in under the destination (its detail rows name no
    // unit of their own), none of it under the source unit.
    EXPECT_GT(count("SELECT COUNT(*) FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE ID_BASE_CUSTO = :p AND ACAO = 'I' "
                    "AND TABELA = 'KORVA_CST.BASE_CUSTO' AND ID_UNIDADE = 2",
                    {{"p", Value(copy)}}),
              0);
    // Rows with a null unit are allowed, as detail rows have none; a row that names a unit must
    // name 2.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE ID_BASE_CUSTO = :p "
                    "AND ID_UNIDADE IS NOT NULL AND ID_UNIDADE <> 2",
                    {{"p", Value(copy)}}),
              0);
}

// An import records each price it writes exactly as a statement on the table
// would: a changed, an emptied and a new price, a new product without one, a
// removed price and a removed empty one; a kept price records nothing.
TEST_P(History, AnImportRecordsEachPriceAsAStatementWould)
{
    const double period = openPeriod(1);
    // Removes the demo's prices so that the period holds exactly the rows set up below.
    exec("DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :p", {{"p", Value(period)}});
    std::vector<std::string> product;
    // Takes the first eight products in key order; the letters a to h in the next comment are the
    // indexes 0 to 7.
    for (const auto &r : rows("SELECT SEQUENCIAL_PRODUTO FROM KORVA_VEN.PRODUTO ORDER BY SEQUENCIAL_PRODUTO"))
        if (product.size() < 8) product.push_back(r[0].toText());
    ASSERT_EQ(product.size(), 8u);
    // Before: a 12.5, b 7, c empty, d 3, f 4.5, h 2. The list: a 9.75, b 8,
    // f 4.5, e empty, g 3.25, h empty; "Sobrepor" removes c and d.
    const std::vector<std::pair<int, const char *>> before = {{0, "12.5"}, {1, "7"}, {2, nullptr},
                                                              {3, "3"},    {5, "4.5"}, {7, "2"}};
    // The six rows get the fixed keys 990001 to 990006, remembered per product in keyOf, to show
    // later that the import kept the keys of the rows it changed or removed.
    double key = 990001;
    std::map<std::string, std::string> keyOf;
    for (const auto &[i, price] : before) {
        exec("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA (ID_BASE_CUSTO_REFERENCIA, ID_BASE_CUSTO, ID_PRODUTO, "
             "PRECO_UNITARIO) VALUES (:k, :p, :produto, :preco)",
             {{"k", Value(key)}, {"p", Value(period)}, {"produto", Value(std::stod(product[i]))},
              {"preco", price ? Value(std::stod(price)) : Value()}});
        keyOf[product[i]] = data::formatNumber(key++);
    }
    // The history position before the import. The setup above has recorded rows too, and those
    // must not count as the import's.
    const std::int64_t last = count("SELECT MAX(ID_HISTORICO) FROM KORVA_CST.V_HISTORICO_ALTERACAO");
    exec("DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP");
    for (const auto &[i, price] : std::vector<std::pair<int, const char *>>{
             {0, "9.75"}, {1, "8"}, {5, "4.5"}, {4, nullptr}, {6, "3.25"}, {7, nullptr}})
        exec("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) VALUES (:produto, :preco)",
             {{"produto", Value(std::stod(product[i]))}, {"preco", price ? Value(std::stod(price)) : Value()}});
    proc(kImporta, {Value("S"), Value(period)});

    const auto summary = rows("SELECT ID_OPERACAO, DATA_ALTERACAO, USUARIO_BANCO, USUARIO_ERP FROM "
                              "KORVA_CST.V_HISTORICO_ALTERACAO WHERE ID_HISTORICO > :h AND ACAO = 'R'",
                              {{"h", Value(static_cast<double>(last))}});
    // These four values, operation, time, database user and ERP user, are the reference for the
    // detail rows, whose columns 10 to 13 hold the same in the same order.
    ASSERT_EQ(summary.size(), 1u);
    std::vector<std::string> got;
    for (const auto &r : rows("SELECT ACAO, REGISTRO, COLUNA, VALOR_ANTERIOR, VALOR_NOVO, CHAVE, ID_BASE_CUSTO, "
                              "ID_UNIDADE, ID_GRUPO_RATEIO, TABELA, ID_OPERACAO, DATA_ALTERACAO, USUARIO_BANCO, "
                              "USUARIO_ERP FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE ID_HISTORICO > :h AND "
                              "ACAO <> 'R' ORDER BY ACAO, REGISTRO",
                              {{"h", Value(static_cast<double>(last))}})) {
        const std::string registro = text(r[1]);
        // Old rows keep their keys; the new ones took keys of the sequence.
        const auto k = keyOf.find(registro);
        EXPECT_EQ(r[5].isNull(), false);
        // Products e and g were not in the period before, so they have no remembered key; for them
        // only the presence of a key is checked.
        if (k != keyOf.end()) {
            EXPECT_EQ(text(r[5]), k->second) << registro;
        }
        EXPECT_EQ(r[6].toFloat(), period);
        EXPECT_TRUE(r[7].isNull() && r[8].isNull());
        EXPECT_EQ(text(r[9]), "KORVA_CST.BASE_CUSTO_REFERENCIA");
        for (int c = 0; c < 4; ++c) EXPECT_EQ(text(r[10 + c]), text(summary[0][c])) << registro << " column " << c;
        got.push_back(text(r[0]) + " " + registro + " " + text(r[2]) + " " + text(r[3]) + " " + text(r[4]));
    }
    // Seven rows: f is absent because its price stays 4.5. A row whose only recorded column is
    // empty still leaves a trace, with no column name and no values, as for the removed c and the
    // new e.
    std::vector<std::string> expected = {
        "A " + product[0] + " PRECO_UNITARIO 12.5 9.75", "A " + product[1] + " PRECO_UNITARIO 7 8",
        "A " + product[7] + " PRECO_UNITARIO 2 <null>",  "E " + product[2] + " <null> <null> <null>",
        "E " + product[3] + " PRECO_UNITARIO 3 <null>",  "I " + product[4] + " <null> <null> <null>",
        "I " + product[6] + " PRECO_UNITARIO <null> 3.25"};
    std::sort(expected.begin(), expected.end());
    // Both lists are sorted here by the same rule, because the databases may order text
    // differently.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);

    // A longer list ("Atualizar"): every price it writes is recorded, once.
    const std::int64_t seen = count("SELECT MAX(ID_HISTORICO) FROM KORVA_CST.V_HISTORICO_ALTERACAO");
    std::vector<std::string> listed;
    int n = 0;
    for (const auto &r : rows("SELECT SEQUENCIAL_PRODUTO FROM KORVA_VEN.PRODUTO ORDER BY SEQUENCIAL_PRODUTO")) {
        // Prices run 1.5, 2.5 and so on. They differ from what the first import left, for example
        // 9.75 for a and 8 for b, so none is skipped as unchanged.
        if (++n > 150) break;
        // The last one integral and past 2^53: stored as an integer, written whole.
        const std::string price = n == 150 ? "9007199254740992" : std::to_string(n) + ".5";
        exec("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) VALUES (:produto, :preco)",
             {{"produto", r[0]}, {"preco", Value(std::stod(price))}});
        listed.push_back(r[0].toText() + " " + price);
    }
    // The demo needs at least 150 products for this part; fewer would shorten the list unnoticed.
    ASSERT_EQ(listed.size(), 150u);
    proc(kImporta, {Value("A"), Value(period)});
    std::vector<std::string> recorded;
    for (const auto &r : rows("SELECT REGISTRO, VALOR_NOVO FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE ID_HISTORICO > :h "
                              "AND ACAO IN ('A', 'I')",
                              {{"h", Value(static_cast<double>(seen))}}))
        recorded.push_back(text(r[0]) + " " + text(r[1]));
    std::sort(listed.begin(), listed.end());
    std::sort(recorded.begin(), recorded.end());
    // Comparing sorted lists also catches a price recorded twice, which a mere search for each
    // entry would miss.
    EXPECT_EQ(recorded, listed);
}

// While an import records its prices itself, the table's history triggers
// do not run; any other trigger on the prices still does, and once the import
// is over every trigger records again.
TEST_P(History, AnImportLeavesEveryOtherTriggerRunningAndTheHistoryOnAfterIt)
{
    const double period = openPeriod(1);
    const auto priced = rows("SELECT ID_BASE_CUSTO_REFERENCIA, ID_PRODUTO FROM KORVA_CST.BASE_CUSTO_REFERENCIA "
                             "WHERE ID_BASE_CUSTO = :p ORDER BY ID_PRODUTO",
                             {{"p", Value(period)}});
    // The import below lists three products that already have a row, so that its prices are
    // changes and not inserts.
    ASSERT_GE(priced.size(), 3u);
    // On SQLite, a trigger of the ERP's own beside the history's (the
    // database is shared by the tests: it goes whatever happens).
    const bool sqlite = GetParam() != "postgres";
    struct Dropped {
        data::Connection &db;
        bool on;
        // Runs when the test leaves its scope, also after a failed ASSERT or an exception. IF
        // EXISTS is needed because the test normally drops the trigger itself halfway.
        ~Dropped()
        {
            if (!on) return;
            test::exec(db, "DROP TRIGGER IF EXISTS KORVA_CST.TG_PRECOS_VISTOS");
            test::exec(db, "DROP TABLE IF EXISTS KORVA_CST.PRECOS_VISTOS");
        }
    };
    if (sqlite) {
        exec("CREATE TABLE KORVA_CST.PRECOS_VISTOS (CHAVE NUMBER)");
        // SQLite takes no schema name for the table an INSERT inside a trigger writes to; the
        // plain name is found in the trigger's own database, KORVA_CST.
        exec("CREATE TRIGGER KORVA_CST.TG_PRECOS_VISTOS AFTER UPDATE ON BASE_CUSTO_REFERENCIA "
             "BEGIN INSERT INTO PRECOS_VISTOS VALUES (NEW.ID_BASE_CUSTO_REFERENCIA); END");
    }
    Dropped dropped{*db, sqlite};
    // Imports three prices, base, base + 1 and base + 2, in "A" mode and returns how many changes
    // the history gained. Each call needs a new base, as repeated prices would record nothing.
    auto import = [&](double base) {
        const std::int64_t last = count("SELECT MAX(ID_HISTORICO) FROM KORVA_CST.V_HISTORICO_ALTERACAO");
        exec("DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP");
        for (int i = 0; i < 3; ++i)
            exec("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) VALUES (:p, :v)",
                 {{"p", priced[i][1]}, {"v", Value(base + i)}});
        proc(kImporta, {Value("A"), Value(period)});
        return count("SELECT COUNT(*) FROM KORVA_CST.V_HISTORICO_ALTERACAO WHERE ID_HISTORICO > :h AND ACAO = 'A'",
                     {{"h", Value(static_cast<double>(last))}});
    };
    EXPECT_EQ(import(1001.25), 3);
    if (sqlite) {
        // The test's own trigger saw the three updates, so the import switched off no more than
        // the history's triggers.
        EXPECT_EQ(count("SELECT COUNT(*) FROM KORVA_CST.PRECOS_VISTOS"), 3);
        exec("DROP TRIGGER KORVA_CST.TG_PRECOS_VISTOS");
    }
    // Repeats the import without the extra trigger; 2001.25 to 2003.25 replace 1001.25 to 1003.25,
    // so there are three changes again.
    EXPECT_EQ(import(2001.25), 3);

    const std::int64_t before = historyRows(*db);
    exec("UPDATE KORVA_CST.BASE_CUSTO_REFERENCIA SET PRECO_UNITARIO = 7.5 WHERE ID_BASE_CUSTO_REFERENCIA = :k",
         {{"k", priced[0][0]}});
    // The old value is the first price of the second import, and back() is the newest entry of
    // that row.
    EXPECT_EQ(changesOf(*db, "KORVA_CST.BASE_CUSTO_REFERENCIA", priced[0][0].toFloat()).back(),
              (Change{"A", "PRECO_UNITARIO", "2001.25", "7.5"}));
    // Exactly one more row: the history trigger is on again and records the statement once.
    EXPECT_EQ(historyRows(*db), before + 1);
}

// GoogleTest allows only letters, digits and underscores in these names, so BackendParamName turns
// "sqlite-inproc" into "sqlite_inproc".
INSTANTIATE_TEST_SUITE_P(Erp, History, ::testing::ValuesIn(erpBackends()), BackendParamName());

// ------------------------------------------------------------------ sessions that commit

class HistorySessions : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // These tests commit, which no rollback could undo, so each gets a small database of its
        // own instead of the shared demo.
        erp = makeErpDatabase(GetParam(), 0.01);
        db = erp->connect("ANA.SILVA");
        period = one(*db, "SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 AND DATA_FINAL IS NULL")
                     .toFloat();
    }
    // Writes through whichever session it is given; outside a transaction the change is committed
    // at once. Callers use a new value each time, because writing the same one again records
    // nothing.
    void change(data::Connection &c, double value)
    {
        exec(c, "UPDATE KORVA_CST.BASE_CUSTO SET MOD_ABATE = :v WHERE ID_BASE_CUSTO = :p",
             {{"v", Value(value)}, {"p", Value(period)}});
    }
    // Operation, ERP user and database user of the last change.
    std::vector<Value> last()
    {
        // Reads through db, which sees other sessions' changes once they are committed.
        // ID_HISTORICO settles the order when two changes carry the same time; at(0) throws if the
        // period has no history.
        return rows(*db, "SELECT ID_OPERACAO, USUARIO_ERP, USUARIO_BANCO FROM KORVA_CST.V_HISTORICO_ALTERACAO "
                         "WHERE ID_BASE_CUSTO = :p ORDER BY DATA_ALTERACAO DESC, ID_HISTORICO DESC",
                   {{"p", Value(period)}})
            .at(0);
    }

    std::unique_ptr<ErpDatabase> erp;
    // Declared after erp and therefore destroyed before it, so the session closes while its
    // database still exists.
    std::unique_ptr<data::Connection> db;
    double period = 0;
};

TEST_P(HistorySessions, ATransactionIsOneOperationAndARolledBackOneLeavesNothing)
{
    db->startTransaction();
    change(*db, 1);
    // Touches a second table and possibly many rows, to show that the operation belongs to the
    // transaction and not to the statement or the table.
    exec(*db, "UPDATE KORVA_CST.BASE_CUSTO_LINHA SET MOD_LINHA = 7 WHERE ID_BASE_CUSTO = :p", {{"p", Value(period)}});
    db->commit();
    const auto ops = rows(*db, "SELECT DISTINCT ID_OPERACAO FROM KORVA_CST.V_HISTORICO_ALTERACAO");
    ASSERT_EQ(ops.size(), 1u);

    // Taken after the commit, so the rolled-back change has to leave the count exactly where it
    // was.
    const std::int64_t before = historyRows(*db);
    db->startTransaction();
    change(*db, 2);
    db->rollback();
    EXPECT_EQ(historyRows(*db), before);

    change(*db, 3);  // a statement on its own is a transaction of its own
    change(*db, 4);
    // One operation from the committed transaction and one for each of the two single statements;
    // the one rolled back counts for nothing.
    EXPECT_EQ(count(*db, "SELECT COUNT(DISTINCT ID_OPERACAO) FROM KORVA_CST.V_HISTORICO_ALTERACAO"), 3);
}

TEST_P(HistorySessions, AWriteOfAnotherSessionIsRecordedWithItsUsers)
{
    // The name shows that the history takes the user of the writing session, while the reading is
    // done by ANA.SILVA's.
    auto other = erp->connect("JOAO.PEREIRA");
    change(*other, 5);
    EXPECT_EQ(last()[1].toText(), "JOAO.PEREIRA");
    EXPECT_FALSE(last()[2].isNull()) << "no database user";

    if (GetParam() == "postgres") {
        // The server's own login, and the users' role switched to.
        auto owner = erp->connect({});
        change(*owner, 6);
        // Expects the tests to log in to the server as postgres.
        EXPECT_EQ(last()[2].toText(), "postgres");
        owner->execute("SET ROLE korva_user");
        change(*owner, 7);
        // The same session now shows another name, so the recorded database user is the role in
        // force, not the login.
        EXPECT_EQ(last()[2].toText(), "korva_user");
    } else {
        // A program of its own on the files, with the routines but no ERP user.
        sqlite3 *raw = erpdb::openSqliteFolder(erp->location());
        char *error = nullptr;
        // The key is written into the text because sqlite3_exec cannot bind parameters.
        const std::string update = "UPDATE KORVA_CST.BASE_CUSTO SET MOD_ABATE = 8 WHERE ID_BASE_CUSTO = " +
                                   data::formatNumber(period);
        EXPECT_EQ(sqlite3_exec(raw, update.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message belongs to the caller; on success the pointer is null, which sqlite3_free
        // accepts.
        sqlite3_free(error);
        sqlite3_close(raw);
        EXPECT_TRUE(last()[1].isNull());
        // The database user is filled in even where no ERP user was named.
        EXPECT_FALSE(last()[2].isNull());
        // Without the routines a connection cannot write a recorded table at all.
        ASSERT_EQ(sqlite3_open((erp->location() + "/erp.db").c_str(), &raw), SQLITE_OK);
        // The result is not looked at here: if the file were not attached, the update would fail
        // with another message than the one expected below.
        sqlite3_exec(raw, ("ATTACH '" + erp->location() + "/KORVA_CST.db' AS KORVA_CST").c_str(), nullptr, nullptr,
                     nullptr);
        EXPECT_NE(sqlite3_exec(raw, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // The message must be read before the handle is closed. It shows that the update fails
        // because the recording calls a function this connection lacks, and not for some other
        // reason.
        EXPECT_NE(std::string(sqlite3_errmsg(raw)).find("no such function"), std::string::npos) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
}

// The in-process variant is left out, as it opens the same files as "sqlite".
INSTANTIATE_TEST_SUITE_P(Erp, HistorySessions, ::testing::ValuesIn(demoBackends()), BackendParamName());

// ------------------------------------------------------------------ the users' role

class HistoryRights : public ErpTest {};

TEST_P(HistoryRights, TheUsersRoleReadsTheHistoryAndCannotWriteIt)
{
    // Leaves some history first, so that the UPDATE and DELETE below have rows to act on, and
    // shows that ANA.SILVA's session can cause history rows by an ordinary write.
    exec("UPDATE KORVA_CST.BASE_CUSTO SET MOD_ABATE = 1 WHERE ID_UNIDADE = 1 AND DATA_FINAL IS NULL");
    // Reading the view must work with the same rights that refuse the statements below.
    ASSERT_GT(historyRows(*db), 0);
    const double period = one("SELECT MIN(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO").toFloat();
    for (const std::string &sql :
         {std::string("INSERT INTO KORVA_CST.HISTORICO_ALTERACAO (ID_OPERACAO, DATA_ALTERACAO, TABELA, ACAO) "
                      "VALUES ('x', LOCALTIMESTAMP, 'x', 'R')"),
          std::string("UPDATE KORVA_CST.HISTORICO_ALTERACAO SET VALOR_NOVO = 'x'"),
          std::string("DELETE FROM KORVA_CST.HISTORICO_ALTERACAO"), std::string("TRUNCATE KORVA_CST.HISTORICO_ALTERACAO"),
          std::string("ALTER TABLE KORVA_CST.BASE_CUSTO DISABLE TRIGGER ALL"),
          std::string("SELECT KORVA_CST.HISTORICO_RESUMO('a', 'b', 1, 'c')"),
          // A period this transaction did not create is no copy.
          "SELECT KORVA_CST.\"historico.resumo_copia\"(" + data::formatNumber(period) + ", 1)"})
        EXPECT_NE(failureOf([&] { sql.starts_with("SELECT") ? one(sql) : Value(exec(sql)); }), "") << sql;
}

INSTANTIATE_TEST_SUITE_P(Erp, HistoryRights, ::testing::ValuesIn(serverBackends()), BackendParamName());
// Without a PostgreSQL server serverBackends is empty, and GoogleTest would otherwise report the
// suite as a failure for having no instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HistoryRights);

}  // namespace
}  // namespace korva::test
