// Contracts of the tree routines (level of a classification, whether an account
// or a cost object has children) and of the posting-inconsistency package.

#include "erpdb/erp_fixture.h"

namespace korva::test {
namespace {

using data::Value;

// The tests find demo accounts by classification instead of by fixed key numbers, and the rows
// they add use keys from 900001 up.
class TreeRoutines : public ErpTest {
protected:
    double account(int company, const char *classification)
    {
        return one("SELECT CODIGO_CONTA_CONTABIL FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = :e "
                   "AND CLASSIFICACAO = :c",
                   {{"e", Value(company)}, {"c", Value(classification)}})
            .toFloat();
    }
    // Three answers are expected: 1 with children, 0 without, and null when no account has the
    // key.
    Value accountHasChildren(double key) { return fn("KORVA_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS", {Value(key)}); }
    // key identifies the row and is what POSSUI_FILHOS takes, while code only fills CONTA. No
    // parent is passed, so the classification text alone places the new account in the tree.
    void addAccount(double key, int company, double code, const char *classification)
    {
        exec("INSERT INTO KORVA_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, DESCRICAO, "
             "CLASSIFICACAO, TIPO_CLASSIFICACAO, ATIVA) VALUES (:k, :e, :c, 'CONTA DE TESTE', :cl, 'C', 1)",
             {{"k", Value(key)}, {"e", Value(company)}, {"c", Value(code)}, {"cl", Value(classification)}});
    }
};

TEST_P(TreeRoutines, LevelIsTheNumberOfSegments)
{
    // Blanks around the text do not count and a closing dot opens no new segment, so " 4.1 " and
    // "4.1." both have level 2. A null classification gives a null level, not 0.
    const std::pair<Value, Value> cases[] = {
        {Value("4"), Value(1.0)},          {Value("4.1.01"), Value(3.0)}, {Value("4.1.01.001"), Value(4.0)},
        {Value(" 4.1 "), Value(2.0)},      {Value("4.1."), Value(2.0)},   {Value(), Value()},
    };
    for (const auto &[code, level] : cases) {
        const Value got = fn("KORVA_FIS.PKG_CONTA_CONTABIL.NIVEL", {code});
        // Nullness is compared by itself first, so that a null result cannot pass as a number.
        EXPECT_EQ(got.isNull(), level.isNull()) << code.toText();
        if (!level.isNull()) {
            EXPECT_EQ(got.toFloat(), level.toFloat()) << code.toText();
        }
    }
}

TEST_P(TreeRoutines, AnAccountHasChildrenWhenItsChartHoldsAClassificationBelowIt)
{
    const double synthetic = account(1, "4.1.04");
    const double analytic = account(1, "4.1.04.001");
    // Without both demo accounts the answers below would say nothing about the routine, so the
    // test stops here.
    ASSERT_GT(synthetic, 0);
    ASSERT_GT(analytic, 0);
    EXPECT_EQ(accountHasChildren(synthetic).toInteger(), 1);
    EXPECT_EQ(accountHasChildren(analytic).toInteger(), 0);
    // Null lets a caller tell an unknown key from an account without children.
    EXPECT_TRUE(accountHasChildren(987654).isNull());

    // A code that only starts with the same digits is no child...
    addAccount(900001, 1, 90001, "4.1.04.0011");
    EXPECT_EQ(accountHasChildren(analytic).toInteger(), 0);
    // ...nor is an account of another company's chart...
    addAccount(900002, 7, 90002, "4.1.04.001.01");
    EXPECT_EQ(accountHasChildren(analytic).toInteger(), 0);
    EXPECT_EQ(accountHasChildren(account(7, "4.1.04.001")).toInteger(), 1);
    // ...but one below it in the same chart is.
    addAccount(900003, 1, 90003, "4.1.04.001.01");
    EXPECT_EQ(accountHasChildren(analytic).toInteger(), 1);
}

// Unlike accounts, cost objects form their tree through the parent column CODIGO_OBJETO_CUSTO_PAI,
// not through the classification.
TEST_P(TreeRoutines, ACostObjectHasChildrenWhenAnotherNamesItAsParent)
{
    const double root = one("SELECT CODIGO_OBJETO_CUSTO FROM KORVA_GER.OBJETO_CUSTO WHERE CLASSIFICACAO = '1'").toFloat();
    // The leaf is picked before the insert below, as the lowest key that no row names as its
    // parent. MIN makes the choice the same on each run.
    const double leaf = one("SELECT MIN(o.CODIGO_OBJETO_CUSTO) FROM KORVA_GER.OBJETO_CUSTO o WHERE NOT EXISTS "
                            "(SELECT 1 FROM KORVA_GER.OBJETO_CUSTO c WHERE c.CODIGO_OBJETO_CUSTO_PAI = o.CODIGO_OBJETO_CUSTO)")
                            .toFloat();
    const std::string f = "KORVA_GER.PKG_OBJETO_CUSTO.POSSUI_FILHOS";
    EXPECT_EQ(fn(f, {Value(root)}).toInteger(), 1);
    EXPECT_EQ(fn(f, {Value(leaf)}).toInteger(), 0);
    EXPECT_TRUE(fn(f, {Value(987654.0)}).isNull());
    // The classification '9.99.999' is deliberately unrelated to the leaf's, so only the parent
    // column can turn the leaf's answer from 0 to 1.
    exec("INSERT INTO KORVA_GER.OBJETO_CUSTO (CODIGO_OBJETO_CUSTO, DESCRICAO, CODIGO_OBJETO_CUSTO_PAI, ATIVO, "
         "CLASSIFICACAO) VALUES (900001, 'NOVO', :p, 1, '9.99.999')",
         {{"p", Value(leaf)}});
    EXPECT_EQ(fn(f, {Value(leaf)}).toInteger(), 1);
    // The cost-object listing's form: both routines in one statement over every active object.
    EXPECT_GT(count("SELECT COUNT(*) FROM KORVA_GER.OBJETO_CUSTO o WHERE o.ATIVO = 1 AND " +
                    db->dialect().callFunction(f, "o.CODIGO_OBJETO_CUSTO") + " = 0 AND " +
                    db->dialect().callFunction("KORVA_FIS.PKG_CONTA_CONTABIL.NIVEL", "o.CLASSIFICACAO") + " = 3"),
              0);
}

// ------------------------------------------------------------------ PKG_INCONSISTENCIA_CONTABIL

class PostingInconsistencies : public ErpTest {
protected:
    const std::string pkg = "KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.";
    // Company, date and document number are fixed, and the first test expects these same values
    // when it reads the rows back. Only key, kind and text tell the notes apart.
    void note(double key, const char *kind, const char *text)
    {
        proc(pkg + "registra", {Value(1.0), date(2025, 11, 28), Value(key), Value(kind), Value("NF 1234"), Value(text)});
    }
    std::int64_t recorded() { return count("SELECT COUNT(*) FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"); }
};

TEST_P(PostingInconsistencies, NotedInconsistenciesRaiseThePostingErrorAndAreRecordedUntilReset)
{
    // A session without notes must pass the check, otherwise the error expected below could come
    // from something older.
    EXPECT_EQ(fn(pkg + "verifica").toInteger(), 0);
    note(501, "ENTRADA", "Conta contábil de estoque não informada para o produto 100045");
    note(502, "SAIDA", "Centro de custo inativo");
    // With notes pending, verifica reports through an error instead of its return value, so the
    // result is dropped and the message is examined.
    const std::string error = failureOf([&] { fn(pkg + "verifica"); });
    EXPECT_NE(error.find("CTB_ONLINE"), std::string::npos) << error;

    // The error window's road: record, list, reset, empty.
    proc(pkg + "grava_inconsistencia");
    const auto r = rows("SELECT CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO, "
                        "SUBSTR(DESCRICAO_ERRO, 1, 250) DESCRICAO FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO "
                        "ORDER BY DATA, ESPECIE");
    // The rows are indexed below, so a wrong count has to end the test. Both notes have the same
    // date, so ESPECIE decides the order: ENTRADA (501) comes first, SAIDA (502) second.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0].toFloat(), 1.0);
    EXPECT_EQ(r[0][1].toDateTime(), data::DateTime::fromDate(2025, 11, 28));
    EXPECT_EQ(r[0][2].toFloat(), 501.0);
    EXPECT_EQ(r[0][3].toText(), "ENTRADA");
    EXPECT_EQ(r[0][4].toText(), "NF 1234");
    EXPECT_EQ(r[1][5].toText(), "Centro de custo inativo");
    proc(pkg + "zera_inconsistencia");
    // The recorded rows are removed separately from the pending notes, so the count at the end can
    // only come from the second grava_inconsistencia, which must write nothing after the reset.
    exec("DELETE FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO");
    EXPECT_EQ(fn(pkg + "verifica").toInteger(), 0);
    proc(pkg + "grava_inconsistencia");
    EXPECT_EQ(recorded(), 0);
}

TEST_P(PostingInconsistencies, NotesOutliveTheRollbackOfThePostingAndBelongToTheirSession)
{
    note(601, "ENTRADA", "Histórico padrão inexistente");
    // The note was made inside this transaction, yet the later recording must still find it.
    db->rollback();  // the failed posting's transaction
    db->startTransaction(false);
    auto other = demo().connect("JOAO.PEREIRA");
    callProcedure(*other, pkg + "grava_inconsistencia");
    // Counted through the second connection itself, so that a row it had written without
    // committing would show up too. A note shared between sessions would give 1 here.
    EXPECT_EQ(test::count(*other, "SELECT COUNT(*) FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
    proc(pkg + "grava_inconsistencia");
    EXPECT_EQ(recorded(), 1);
}

// The TEST_P bodies run once for each backend that erpBackends() returns, so both suites hold
// every backend to the same contract.
INSTANTIATE_TEST_SUITE_P(Erp, TreeRoutines, ::testing::ValuesIn(erpBackends()), BackendParamName());
INSTANTIATE_TEST_SUITE_P(Erp, PostingInconsistencies, ::testing::ValuesIn(erpBackends()), BackendParamName());

}  // namespace
}  // namespace korva::test
