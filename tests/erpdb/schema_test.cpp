// The objects the module's statements name are there, with their columns, and
// the shared tables behave as the windows rely on.

#include <cstdlib>

#include "erpdb/erp_fixture.h"
#include "support/test_databases.h"

namespace korva::test {
namespace {

using data::Value;

// Runs once per backend on the database that ErpTest provides. The tests that store rows work on a
// database from makeErpDatabase instead, because they count rows exactly and leave some behind.
class Schema : public ErpTest {};

// columns is pasted unchanged between SELECT and FROM, so any select list will do. With "1", as
// for CONFIG_KORVA, only the existence of the object is checked.
struct Named {
    const char *object;
    const char *columns;
};

// As the windows' statements name them.
const Named kNamed[] = {
    {"KORVA.korva_session", "name, c_value, n_value"},
    {"KORVA.CONFIG_KORVA", "1"},
    {"DUAL", "DUMMY"},
    {"KORVA_CST.BASE_CUSTO",
     "ID_BASE_CUSTO, ID_UNIDADE, ID_UNIDADE_ABATE, PERIODO, DATA_INICIAL, DATA_FINAL, DIAS_PRODUCAO, "
     "DIAS_PRODUCAO_ABATE, DIAS_PRODUCAO_REVENDA, MOD_ABATE, CIF_ABATE, MOD_MIUDOS, CIF_MIUDOS, MOD_DESOSSA, "
     "CIF_DESOSSA, MOD_TENDAL, CIF_TENDAL, MOD_SUBPRODUTO, CIF_SUBPRODUTO, MOD_INDUSTRIALIZADO, CIF_INDUSTRIALIZADO, "
     "MOD_REVENDA, CIF_REVENDA, ADMINISTRATIVO, FRETE, FRETE_EXPORTACAO, FRETE_COMPRA, DESPESA_EXPORTACAO, "
     "PROCESSO_EXPORTACAO, SEGURO_CARGA, COMISSAO_COMPRA, MARGEM_SEGURANCA, APROVEITAMENTO_ABATE, "
     "APROVEITAMENTO_DESOSSA, RASTREABILIDADE, PRECO_MEDIO_INICIAL, PRECO_MEDIO_FINAL, CRITERIO_MP, CRITERIO_MOD, "
     "CRITERIO_CIF, CRITERIO_DATA_OP, CRITERIO_RATEIO, CRITERIO_RECEITA, CRITERIO_MIUDOS, CRITERIO_APURACAO_ABATE, "
     "VALIDACAO_ACERTO_PENDENTE, MODO_CUSTO_INDIRETO, EXIBE_RENDIMENTO_ABATE, CUSTO_EMBALAGEM, TIPO_FECHAMENTO, "
     "DATA_APURACAO, USUARIO_APURACAO"},
    {"KORVA_CST.PARAMETROS",
     "ID_UNIDADE, ID_PRODUTO_SEBO, ID_PRODUTO_OSSO, APROVEITAMENTO, APROVEITAMENTO_RATEIO, PRECO_MEDIO_METODO, "
     "DATA_INICIO_SISTEMA, ANALISE_CONDENACOES"},
    {"KORVA_CST.UNIDADE",
     "ID_UNIDADE, CODIGO_UNIDADE, DESCRICAO, TNSNAMES, DBLINK, U_ABATE_SUINO, U_ABATE_BOVINO, U_INDUSTRIALIZADO, "
     "U_REVENDA"},
    {"KORVA_CST.GRUPO_RATEIO",
     "ID_GRUPO_RATEIO, DESCRICAO, CODIGO_CONTA_CONTABIL, METODO_RATEIO, UNIDADE_MEDIDA, ORDEM_CALCULO, SITUACAO, "
     "USUARIO_FECHAMENTO, PERCENTUAL_DISTRIBUIR"},
    {"KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO",
     "ID_GRUPO_RATEIO_DISTRIBUICAO, ID_GRUPO_RATEIO, ID_UNIDADE, CODIGO_OBJETO_CUSTO, VALOR_DISTRIBUICAO"},
    {"KORVA_GER.OBJETO_CUSTO",
     "CODIGO_OBJETO_CUSTO, TIPO_CUSTO, ID_GRUPO_RATEIO, CODIGO_AREA, DESCRICAO, NEGOCIO, PROCESSO, SUBPROCESSO, "
     "ATIVIDADE, TIPO, CENTRO_CUSTO, INFORMA_LOCAL, SEQUENCIAL_TIPO_OBJETO, CODIGO_OBJETO_CUSTO_PAI, ATIVO, "
     "CLASSIFICACAO, VISIVEL_MOVIMENTO_DRE, DATA_CRIACAO, ID_ATRIBUTO_UM_OBJETO_CUSTO, ID_ATRIBUTO_DOIS_OBJETO_CUSTO, "
     "ID_ATRIBUTO_TRES_OBJETO_CUSTO, ID_CLASSIFICACAO_OBJETO_CUSTO, DATA_ALTERACAO, USUARIO_ALTERACAO"},
    {"KORVA_FIS.CONTA_CONTABIL",
     "CODIGO_CONTA_CONTABIL, CONTA, DESCRICAO, CLASSIFICACAO, TIPO_CLASSIFICACAO, NATUREZA_CUSTO, CODIGO_EMPRESA, "
     "ATIVA, CODIGO_CONTA_RESULTADO, CODIGO_GRUPO_EMPENHO, CODIGO_CONTA_DESTINO, ID_PLANO_CONTAS_REFERENCIAL"},
    {"KORVA_GER.GRUPO_EMPENHO", "CODIGO_GRUPO_EMPENHO"},
    {"KORVA_FIS.PLANO_CONTAS_REFERENCIAL", "ID_PLANO_CONTAS_REFERENCIAL"},
    {"KORVA_FIS.EMPRESA", "CODIGO_EMPRESA, RAZAO_SOCIAL, USA_PLANO_CONTAS_ESPELHO, LOGOTIPO"},
    {"KORVA_FIS.FILIAL", "CODIGO_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, ATIVO, COLIGADA"},
    {"KORVA_PCP.LINHA_PRODUCAO", "ID_LINHA_PRODUCAO, DESCRICAO, CODIGO_OBJETO_CUSTO, CODIGO_EMPRESA"},
    {"KORVA_VEN.PRODUTO", "SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, ID_GRUPO"},
    {"KORVA_CST.BASE_CUSTO_GRUPO",
     "ID_BASE_CUSTO_GRUPO, ID_BASE_CUSTO, ID_MERCADO, CODIGO_FAMILIA, CODIGO_GRUPO, ICMS_DEB, ICMS_CRE, PIS_COFINS, "
     "OUTROS_TRIBUTOS, FRETE, DESPESA_EXPORTACAO, PROCESSO_EXPORTACAO, COMISSAO, MOD, CIF, ADMINISTRATIVO, "
     "CRITERIO_RATEIO, CRITERIO_RECEITA"},
    {"KORVA_CST.PRODUTO_MERCADO",
     "ID_PRODUTO_MERCADO, ID_BASE_CUSTO, ID_MERCADO, ID_PRODUTO, ICMS_DEB, ICMS_CRE, COMISSAO, PIS_COFINS, "
     "INCLUIR_FRETE, INCLUIR_ADMINISTRACAO, ID_FICHA_TECNICA, RENDIMENTO_PADRAO, OUTROS_TRIBUTOS, FRETE, "
     "DESPESA_EXPORTACAO, PROCESSO_EXPORTACAO, MOD, CIF, ADMINISTRATIVO, CRITERIO_RECEITA, CRITERIO_RATEIO"},
    {"KORVA_CST.BASE_CUSTO_LINHA",
     "ID_BASE_CUSTO_LINHA, ID_BASE_CUSTO, ID_LINHA, MOD_LINHA, CIF_LINHA, DIAS_PRODUCAO_LINHA, ADMINISTRATIVO"},
    {"KORVA_CST.LINHA_INDUSTRIAL", "ID_LINHA"},
    {"KORVA_CST.BASE_CUSTO_MERCADO",
     "ID_BASE_CUSTO_MERCADO, ID_BASE_CUSTO, ID_MERCADO, ICMS, PIS_COFINS, OUTROS_TRIBUTOS, FRETE, SEGURO_CARGA, "
     "DESPESA_EXPORTACAO, PROCESSO_EXPORTACAO, COMISSAO"},
    {"KORVA_CST.MERCADO", "ID_MERCADO, DESCRICAO"},
    {"KORVA_CST.BASE_CUSTO_UF", "ID_BASE_CUSTO_UF, ID_BASE_CUSTO, UF, APROVEITAMENTO_CREDITO"},
    {"KORVA_CST.BASE_CUSTO_REFERENCIA", "ID_BASE_CUSTO_REFERENCIA, ID_BASE_CUSTO, ID_PRODUTO, PRECO_UNITARIO"},
    {"KORVA_CST.BASE_CUSTO_REFERENCIA_TMP", "ID_PRODUTO, PRECO_UNITARIO"},
    {"KORVA_MAT.FAMILIA", "CODIGO_FAMILIA, NOME"},
    {"KORVA_MAT.GRUPO", "CODIGO_FAMILIA, CODIGO_GRUPO, NOME"},
    {"KORVA_PCP.FAMILIA", "ID_FAMILIA, DESCRICAO"},
    {"KORVA_PCP.GRUPO", "ID_GRUPO, ID_FAMILIA, DESCRICAO"},
    {"KORVA_VEN.V_PRODUTO",
     "SEQUENCIAL_PRODUTO, CODIGO_FAMILIA, FAMILIA, CODIGO_GRUPO, GRUPO, SEQUENCIAL_GRUPO_ICMS, ATIVO"},
    {"KORVA_VEN.ITEM_GRUPO_ICMS", "SEQUENCIAL_GRUPO_ICMS, DESTINO, SEQUENCIAL_CATEGORIA_PEDIDO, ALIQUOTA"},
    {"KORVA_VEN.CATEGORIA_PEDIDO", "SEQUENCIAL_CATEGORIA_PEDIDO, DESCRICAO, ATIVA"},
    {"KORVA_FIS.REGIAO_UF", "CODIGO_REGIAO_UF, DESCRICAO"},
    {"KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO", "CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO"},
};

TEST_P(Schema, EveryObjectTheModuleNamesHasItsColumns)
{
    // The pair DUAL and DUMMY becomes SELECT DUMMY FROM DUAL WHERE 1 = 0. The database must
    // resolve the object and each column to prepare that, so a missing one raises an error, while
    // the false condition makes the stored rows irrelevant.
    for (const Named &n : kNamed) {
        const std::string error =
            failureOf([&] { rows(std::string("SELECT ") + n.columns + " FROM " + n.object + " WHERE 1 = 0"); });
        // failureOf gives an empty text when nothing was raised. EXPECT rather than ASSERT lets
        // the loop go on, so one run lists all the objects that are broken.
        EXPECT_EQ(error, "") << n.object;
    }
}

TEST_P(Schema, EveryCostingSequenceGivesAValue)
{
    for (const char *s : {"SQ_BASE_CUSTO", "SQ_GRUPO_RATEIO", "SQ_GRUPO_RATEIO_DISTRIBUICAO", "SQ_BASE_CUSTO_LINHA",
                          "SQ_BASE_CUSTO_MERCADO", "SQ_BASE_CUSTO_UF", "SQ_BASE_CUSTO_REFERENCIA", "SQ_BASE_CUSTO_GRUPO",
                          "SQ_PRODUTO_MERCADO"}) {
        // The dialect turns the full name, such as KORVA_CST.SQ_BASE_CUSTO, into the backend's own
        // expression for the next value. Running it uses up a value, so other tests on this
        // database can't count on a fixed starting number.
        const std::string name = std::string("KORVA_CST.") + s;
        EXPECT_EQ(failureOf([&] { one("SELECT " + db->dialect().nextValue(name) + " SEQUENCIAL FROM DUAL"); }), "")
            << name;
    }
}

TEST_P(Schema, DualHasExactlyOneRow)
{
    // Statements of the form SELECT f FROM DUAL give one row for each row of DUAL. A second row
    // would double their results and an empty table would give them none, which is why the insert
    // further down has to fail as well.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DUAL"), 1);
    EXPECT_EQ(one("SELECT DUMMY FROM DUAL").toText(), "X");
    EXPECT_NE(failureOf([&] { exec("INSERT INTO DUAL (DUMMY) VALUES ('Y')"); }), "");
}

// The host writes its parameters, the module reads them in order and deletes
// them; another session's rows are neither read nor deleted.
TEST_P(Schema, SessionRowsAreSeenAndConsumedOnlyByTheirSession)
{
    auto fresh = makeErpDatabase(GetParam(), 0.01);
    // Two sessions of different users on one database, so that rows of one could show up in the
    // other if the table did not keep them apart.
    auto host = fresh->connect("ANA.SILVA");
    auto other = fresh->connect("JOAO.PEREIRA");
    // order goes into n_value, the column the reading statement sorts by.
    const auto write = [](data::Connection &c, const char *name, const char *value, int order) {
        test::exec(c, "INSERT INTO KORVA.korva_session (name, c_value, n_value) VALUES (:n, :v, :o)",
             {{"n", Value(name)}, {"v", Value(value)}, {"o", Value(order)}});
    };
    // The rows go in with orders 3, 1, 2, so sorting by n_value has to move them: SERVER NAME
    // comes first, LANGUAGE second and USER NAME last. Reading them back in order of insertion
    // would fail the checks below.
    write(*host, "*BDE*USER NAME", "ANA.SILVA", 3);
    write(*host, "*BDE*SERVER NAME", "ERP", 1);
    write(*host, "*BDE*LANGUAGE", "2", 2);
    // Without the prefix this row is neither read nor deleted by the statements below, and it is
    // the one row the host has left at the end.
    write(*host, "OUTRO PARAMETRO", "x", 4);
    // Same name as a row of the host but another value. If it leaked, the host would read four
    // rows instead of three.
    write(*other, "*BDE*LANGUAGE", "3", 1);

    // In LIKE only % and _ are wildcards, so the asterisks match themselves.
    const auto r = test::rows(*host, "select * from korva.korva_session where name like '*BDE*%' order by n_value");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0][0].toText(), "*BDE*SERVER NAME");
    EXPECT_EQ(r[1][0].toText(), "*BDE*LANGUAGE");
    EXPECT_EQ(r[1][1].toText(), "2");
    EXPECT_EQ(r[2][0].toText(), "*BDE*USER NAME");
    // The statement carries no condition on the session; the object itself has to limit it to the
    // caller's rows. Of the host's four rows three go, and the other session's row with the same
    // prefix must survive.
    test::exec(*host, "delete from korva.korva_session where name like '*BDE*%'");
    EXPECT_EQ(test::count(*host, "select count(*) from korva.korva_session"), 1);  // the row without the prefix stays
    EXPECT_EQ(test::count(*other, "select count(*) from korva.korva_session where name like '*BDE*%'"), 1);

    // On a server a session keeps its id in a setting it may change: one that
    // names another session is not believed, and its rows stay its own.
    if (GetParam() == "postgres") {
        const Value otherId = test::rows(*other, "SELECT korva.session_id()")[0][0];
        // With false as its last argument set_config keeps the value for the rest of the session;
        // with true it would end with the current transaction, and the insert below could run
        // under the old setting.
        test::exec(*host, "SELECT set_config('korva.sessao', :id, false)", {{"id", otherId}});
        // No earlier row holds the value 9, so the two counts concern this insert alone: 0 for the
        // session whose id was put into the setting, 1 for the session that wrote the row.
        write(*host, "*BDE*LANGUAGE", "9", 5);
        EXPECT_EQ(test::count(*other, "select count(*) from korva.korva_session where c_value = '9'"), 0);
        EXPECT_EQ(test::count(*host, "select count(*) from korva.korva_session where c_value = '9'"), 1);
    }
}

// Staged rows that a session left behind (it ended before importing) are
// dropped a day later, when another session empties its own.
TEST_P(Schema, StagedRowsLeftByAnEndedSessionGoADayLater)
{
    auto fresh = makeErpDatabase(GetParam(), 0.01);
    // The connection without a user name reads and writes the stored table of all sessions
    // directly. Ordinary users are denied that table on a server, as the ServerRights test shows.
    auto owner = fresh->connect("");
    auto user = fresh->connect("ANA.SILVA");
    // This table holds the rows of all sessions, each with its ID_SESSAO and DATA_INCLUSAO. The
    // user's session reaches its own rows through the shorter name, BASE_CUSTO_REFERENCIA_TMP.
    const std::string stored = "KORVA_CST.BASE_CUSTO_REFERENCIA_TMP_POR_SESSAO";
    const std::string insert = "INSERT INTO " + stored + " (ID_SESSAO, ID_PRODUTO, PRECO_UNITARIO, DATA_INCLUSAO) ";
    // Product 1 belongs to another session and is dated 2020, well past the one-day limit.
    test::exec(*owner, insert + "VALUES ('sessao-encerrada', 1, 1, :d)", {{"d", date(2020, 1, 1)}});
    // Product 2 also belongs to another session but is stamped with the database's own clock, so
    // its age does not depend on the clock of the machine running the test.
    test::exec(*owner, insert + "VALUES ('sessao-em-curso', 2, 2, " + owner->dialect().serverClock() + ")");
    for (int product : {3, 4})
        test::exec(*user, "INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) VALUES (:p, 1)",
                   {{"p", Value(product)}});
    // The condition names only product 4, yet the delete must also clear the outdated row of the
    // other session, which this user's session can't see.
    test::exec(*user, "DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP WHERE ID_PRODUTO = 4");

    std::vector<double> left;
    for (const auto &r : test::rows(*owner, "SELECT ID_PRODUTO FROM " + stored + " ORDER BY 1")) left.push_back(r[0].toFloat());
    // Of the four rows, 1 is gone for its age and 4 by the delete. 2 stays because it is recent,
    // and 3 because it is the user's own and was not asked for.
    EXPECT_EQ(left, (std::vector<double>{2, 3}));
}

// The ICMS dialog's check: per family and group of the qualifying products,
// how many ICMS groups they fall in.
TEST_P(Schema, ProductViewShowsAFamilyAndGroupInTwoIcmsGroups)
{
    // The inner GROUP BY leaves one row per family, group and ICMS group, and the window function
    // counts those rows per family and group. A pair found in ICMS groups 7 and 9 gives two rows,
    // both with QTDE_GRUPO 2; the ICMS group is not selected outside, so DISTINCT merges them into
    // one.
    const auto r = rows(
        "SELECT DISTINCT TMP.CODIGO_FAMILIA, TMP.FAMILIA NOME_FAMILIA, TMP.CODIGO_GRUPO, TMP.GRUPO NOME_GRUPO, "
        "COUNT(1) OVER (PARTITION BY TMP.CODIGO_FAMILIA, TMP.CODIGO_GRUPO) QTDE_GRUPO FROM ("
        "SELECT P.CODIGO_FAMILIA, P.FAMILIA, P.CODIGO_GRUPO, P.GRUPO, P.SEQUENCIAL_GRUPO_ICMS "
        "FROM KORVA_VEN.V_PRODUTO P WHERE P.ATIVO = 'D' AND P.SEQUENCIAL_GRUPO_ICMS IN ("
        "SELECT I.SEQUENCIAL_GRUPO_ICMS FROM KORVA_VEN.ITEM_GRUPO_ICMS I "
        "WHERE I.DESTINO = :DESTINO AND I.SEQUENCIAL_CATEGORIA_PEDIDO = :SEQUENCIAL_CATEGORIA_PEDIDO) "
        "GROUP BY P.CODIGO_FAMILIA, P.FAMILIA, P.CODIGO_GRUPO, P.GRUPO, P.SEQUENCIAL_GRUPO_ICMS) TMP "
        "ORDER BY TMP.CODIGO_FAMILIA, TMP.CODIGO_GRUPO",
        {{"DESTINO", Value("SP")}, {"SEQUENCIAL_CATEGORIA_PEDIDO", Value(1)}});
    // Several ordinary pairs must be present too, otherwise finding the one special pair would
    // prove little.
    ASSERT_GT(r.size(), 5u);
    int twoGroups = 0;
    for (const auto &row : r) {
        // Column 4 is QTDE_GRUPO, columns 1 and 3 are the names of family and group.
        if (row[4].toInteger() > 1) {
            ++twoGroups;
            EXPECT_EQ(row[1].toText(), "CARNE SUINA");
            EXPECT_EQ(row[3].toText(), "CORTES TEMPERADOS");
        }
    }
    // The pair counts once although it stands for two ICMS groups, because DISTINCT has merged its
    // rows.
    EXPECT_EQ(twoGroups, 1);
    // A condition on the view's columns gives what filtering its full rows gives.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVA_VEN.V_PRODUTO WHERE CODIGO_FAMILIA = 1 AND CODIGO_GRUPO = 5"),
              count("SELECT COUNT(*) FROM (SELECT CODIGO_FAMILIA + 0 F, CODIGO_GRUPO + 0 G FROM KORVA_VEN.V_PRODUTO) "
                    "x WHERE F = 1 AND G = 5"));
}

// What only a server can refuse: the ERP's users read its rules but do not
// change them, see no other session's rows, and a login outside the users'
// role reaches nothing.
class ServerRights : public ::testing::TestWithParam<std::string> {};

TEST_P(ServerRights, UsersReadTheRulesButChangeNeitherThemNorOtherSessionsRows)
{
    // The demo database is shared, and nothing here restores it. The writes below rely on being
    // refused: one that got through would change the data other tests read.
    ErpDatabase &demo = sharedDemo(GetParam());
    auto user = demo.connect("ANA.SILVA");
    for (const char *sql : {"SELECT COUNT(*) FROM KORVA.DIREITO_USUARIO", "SELECT COUNT(*) FROM KORVA.USUARIO",
                            "SELECT COUNT(*) FROM KORVA.MENSAGEM_ERRO", "SELECT COUNT(*) FROM KORVA.CONFIG_KORVA"})
        EXPECT_EQ(failureOf([&] { test::one(*user, sql); }), "") << sql;
    // The first five statements change rule tables or DUAL. The last two only read, but from the
    // tables that hold the rows of all sessions.
    const char *refused[] = {
        "UPDATE KORVA.DIREITO_USUARIO SET NO_DELETE = 0 WHERE USUARIO = 'JOAO.PEREIRA'",
        "UPDATE KORVA.USUARIO SET ATIVO = 1 WHERE USUARIO = 'RAFAEL.SOUZA'",
        "DELETE FROM KORVA.MENSAGEM_ERRO",
        "UPDATE KORVA.CONFIG_KORVA SET VERSAO_BANCO = '0'",
        "DELETE FROM DUAL",
        "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP_POR_SESSAO",
        "SELECT COUNT(*) FROM KORVA.KORVA_SESSION_POR_SESSAO",
    };
    // The text must be the server's denial, so a misspelt table or a broken constraint can't pass
    // for a refusal.
    for (const char *sql : refused) EXPECT_TRUE(mentions(failureOf([&] { test::exec(*user, sql); }), "permission denied")) << sql;

    // A login of the server that is not one of the ERP's users.
    auto owner = demo.connect("");
    // A role belongs to the whole server and outlives this database, so it may exist from an
    // earlier run, which raises duplicate_object. Two runs creating it at the same moment can
    // raise unique_violation instead. The quotes keep the capitals and the dot in the name.
    test::exec(*owner, "DO $$ BEGIN CREATE ROLE \"ESTRANHO.TESTE\" LOGIN; "
                       "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
    data::Connection stranger("Estranho");
    stranger.setDriverName("POSTGRES");
    // The server's connection text and the database name travel together in SERVER NAME, and the
    // login is given separately.
    stranger.setParams({"SERVER NAME=" + test::pgServer() + " dbname=" + demo.location(),
                        "USER NAME=ESTRANHO.TESTE"});
    stranger.open();
    // Both ways in are tried, a table and a routine. PostgreSQL lets everyone execute a new
    // function by default, so closing the tables alone would not be enough.
    for (const std::string &sql :
         {std::string("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO"),
          "SELECT " + stranger.dialect().callFunction(
                          "KORVA_CST.PKG_BASE_CUSTO_REFERENCIA.IMPORTA_BASE_CUSTO_REFERENCIA", "'S', 1")})
        EXPECT_TRUE(mentions(failureOf([&] { test::one(stranger, sql); }), "permission denied")) << sql;
}

INSTANTIATE_TEST_SUITE_P(Erp, Schema, ::testing::ValuesIn(erpBackends()), BackendParamName());
INSTANTIATE_TEST_SUITE_P(Erp, ServerRights, ::testing::ValuesIn(serverBackends()), BackendParamName());
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ServerRights);

}  // namespace
}  // namespace korva::test
