// Contracts of the session routines: company, user and rights of a session,
// national settings, error texts, sequences and Unicode-aware upper/lower.

#include <algorithm>
#include <thread>
#include <tuple>

#include "erpdb/erp_fixture.h"

namespace korva::test {
namespace {

using data::Value;

// fn, proc, one and exec act on the fixture's own session, which is logged in as ANA.SILVA.
// Sessions of other users come from demo().connect, and the expected companies, users and rights
// are rows of the demo data.
class SessionRoutines : public ErpTest {};

// These texts are compared letter by letter with what MENSAGEM_ERRO returns, so a change of
// wording in the database has to be made here too.
const char *const kDiskFull = "Não há espaço em disco para gravar no banco de dados. Libere espaço e tente novamente.";
const char *const kConnectionLost = "A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.";

TEST_P(SessionRoutines, CompanyIsPerSessionAndMustExist)
{
    // A session starts without a company, which reads as null and not as 0.
    EXPECT_TRUE(fn("KORVA.PKG_KORVA.GET_EMPRESA").isNull());
    proc("KORVA.PKG_KORVA.SET_EMPRESA", {Value(10.0)});
    EXPECT_EQ(fn("KORVA.PKG_KORVA.GET_EMPRESA").toFloat(), 10.0);

    // Another session keeps its own company.
    auto other = demo().connect("JOAO.PEREIRA");
    EXPECT_TRUE(callFunction(*other, "KORVA.PKG_KORVA.GET_EMPRESA").isNull());
    // The second session sets company 2 while the first holds 10. A value kept per database
    // instead of per session would make the next check read 2.
    callProcedure(*other, "KORVA.PKG_KORVA.SET_EMPRESA", {Value(2.0)});
    EXPECT_EQ(fn("KORVA.PKG_KORVA.GET_EMPRESA").toFloat(), 10.0);

    // An unknown company is refused and the session keeps the one it had.
    const std::string error = failureOf([&] { proc("KORVA.PKG_KORVA.SET_EMPRESA", {Value(999.0)}); });
    // The message has to name the code that was refused, so the user can tell which company is
    // unknown.
    EXPECT_NE(error.find("999"), std::string::npos) << error;
    EXPECT_EQ(fn("KORVA.PKG_KORVA.GET_EMPRESA").toFloat(), 10.0);

    // Null is not looked up as a company the way 999 was: it clears the session's choice.
    proc("KORVA.PKG_KORVA.SET_EMPRESA", {Value()});
    EXPECT_TRUE(fn("KORVA.PKG_KORVA.GET_EMPRESA").isNull());
}

TEST_P(SessionRoutines, NationalSettingsAndTheModulesCompanyStatementRun)
{
    // Only that the call succeeds is checked here, not which settings it leaves behind.
    proc("KORVA.SET_NLS_PARAMETERS");
    proc("KORVA.PKG_KORVA.SET_EMPRESA", {Value(1.0)});
    // The form EmpresaAtual uses.
    EXPECT_EQ(one("SELECT " + db->dialect().callFunction("KORVA.PKG_KORVA.Get_Empresa", "") + " EMPRESA FROM DUAL")
                  .toInteger(),
              1);
}

TEST_P(SessionRoutines, CurrentUserIsTheSessionsUserInUpperCase)
{
    // USER is a reserved word, so it can serve as a column name only in quotes.
    EXPECT_EQ(one("SELECT " + db->dialect().currentUser() + " \"USER\" FROM DUAL").toText(), "ANA.SILVA");
    // The login is given in lower case and must come back in capitals.
    auto other = demo().connect("marcos.oliveira");
    EXPECT_EQ(test::one(*other, "SELECT " + other->dialect().currentUser() + " \"USER\" FROM DUAL").toText(),
              "MARCOS.OLIVEIRA");
    // Asked again after the second login, to show that the first session's user was not replaced
    // by it.
    EXPECT_EQ(one("SELECT " + db->dialect().currentUser() + " \"USER\" FROM DUAL").toText(), "ANA.SILVA");
}

// The module's own connection switches to the users' role; the user and the
// rights stay the login's.
TEST_P(SessionRoutines, UserAndRightsStayTheLoginsUnderTheUsersRole)
{
    auto s = demo().connect("JOAO.PEREIRA");
    // enableRole gives an empty text where the backend has no roles to switch to, and then there
    // is nothing to run.
    const std::string role = s->dialect().enableRole("KORVA_USER");
    if (!role.empty()) test::exec(*s, role);
    EXPECT_EQ(test::one(*s, "SELECT " + s->dialect().currentUser() + " \"USER\" FROM DUAL").toText(), "JOAO.PEREIRA");
    // This user may not delete but may update. A name that is not registered gets 1 for all three
    // rights, as the next test shows, so the 0 for updates proves that the login was looked up and
    // not the role.
    EXPECT_EQ(callFunction(*s, "KORVA.PKG_KORVA.GET_NO_DELETE").toInteger(), 1);
    EXPECT_EQ(callFunction(*s, "KORVA.PKG_KORVA.GET_NO_UPDATE").toInteger(), 0);
}

// The numbers are prohibitions: 1 forbids and 0 allows. JOAO.PEREIRA with 0, 0, 1 may insert and
// change but not delete.
struct RightsCase {
    const char *user;
    int noInsert, noUpdate, noDelete;
};

TEST_P(SessionRoutines, RightsComeFromTheUsersRow)
{
    // The default depends on the user. A registered, active user without a rights row gets
    // everything, while an unknown, inactive or unnamed one gets nothing.
    const RightsCase cases[] = {
        {"ANA.SILVA", 0, 0, 0},        // full rights
        {"JOAO.PEREIRA", 0, 0, 1},     // may not delete
        {"MARCOS.OLIVEIRA", 1, 0, 1},  // may only change
        {"CONSULTA.CUSTOS", 1, 1, 1},  // read only
        {"FERNANDA.COSTA", 0, 0, 0},   // registered without a rights row
        {"RAFAEL.SOUZA", 1, 1, 1},     // inactive user
        {"NINGUEM.CADASTRADO", 1, 1, 1},
        {"", 1, 1, 1},  // a session that named no user
    };
    for (const RightsCase &c : cases) {
        // The user is fixed when the session is opened, so each case needs a connection of its
        // own.
        auto s = demo().connect(c.user);
        // The statement of the master grid window, with COALESCE for NVL.
        const auto r = test::rows(*s, "SELECT COALESCE(" + s->dialect().callFunction("korva.pkg_korva.get_NO_INSERT", "") +
                                    ",0) NO_INSERT, COALESCE(" +
                                    s->dialect().callFunction("korva.pkg_korva.get_NO_UPDATE", "") +
                                    ",0) NO_UPDATE, COALESCE(" +
                                    s->dialect().callFunction("korva.pkg_korva.get_NO_DELETE", "") +
                                    ",0) NO_DELETE FROM DUAL");
        // COALESCE turns a null into 0, which means allowed. The functions must therefore return a
        // real 1 for unknown users; a null from them would open every right and fail the cases
        // that expect 1.
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0][0].toInteger(), c.noInsert) << c.user;
        EXPECT_EQ(r[0][1].toInteger(), c.noUpdate) << c.user;
        EXPECT_EQ(r[0][2].toInteger(), c.noDelete) << c.user;
    }
}

TEST_P(SessionRoutines, ErrorTextsForTheDatabasesOwnFailures)
{
    // text is null where the exact wording is not fixed by this test; then it is enough that the
    // raw message was replaced by something else.
    struct Failure {
        const char *what;
        const char *sql;
        const char *text;
    };
    // Each statement is built to break a single rule. The second, for instance, names unit 777,
    // which does not exist, and the third leaves out DESCRICAO.
    const Failure failures[] = {
        {"unique", "INSERT INTO KORVA_CST.MERCADO (ID_MERCADO, DESCRICAO, TIPO_MERCADO, ATIVO) VALUES (1, 'X', 'I', 1)",
         "Registro já cadastrado: já existe um registro com estas informações."},
        {"foreign key",
         "INSERT INTO KORVA_CST.BASE_CUSTO (ID_BASE_CUSTO, ID_UNIDADE, DATA_INICIAL) VALUES (999999, 777, '2030-01-01')",
         nullptr},
        {"not null", "INSERT INTO KORVA_CST.MERCADO (ID_MERCADO, TIPO_MERCADO, ATIVO) VALUES (99, 'I', 1)",
         "Campo obrigatório não informado."},
        {"check", "UPDATE KORVA_CST.GRUPO_RATEIO SET SITUACAO = 'X' WHERE ID_GRUPO_RATEIO = 1",
         "Valor inválido: a informação não é aceita para este campo."},
        // Worded by each backend in its own way.
        {"too long", "UPDATE KORVA_CST.MERCADO SET TIPO_MERCADO = 'IE' WHERE ID_MERCADO = 1", nullptr},
        {"text for a number", "UPDATE KORVA_CST.MERCADO SET ATIVO = 'sim' WHERE ID_MERCADO = 1", nullptr},
        {"no such date", "UPDATE KORVA_CST.BASE_CUSTO SET DATA_FINAL = '2025-02-30' WHERE ID_BASE_CUSTO = 1", nullptr},
    };
    for (const Failure &f : failures) {
        const std::string raw = failureOf([&] { exec(f.sql); });
        // A statement that went through would leave raw empty and the data changed, so the test
        // stops instead of translating nothing.
        ASSERT_FALSE(raw.empty()) << f.what << " did not fail";
        const std::string text = fn("KORVA.PKG_ERRO.MENSAGEM_ERRO", {Value(raw)}).toText();
        // MENSAGEM_ERRO hands back a message it does not know unchanged, so equal texts mean that
        // no translation was found.
        EXPECT_NE(text, raw) << f.what << ": no text for " << raw;
        if (f.text) {
            EXPECT_EQ(text, f.text) << f.what;
        }
    }
}

TEST_P(SessionRoutines, ErrorTextsCoverBothBackendsMessagesAndFallBackToTheRawOne)
{
    // All pairs run on both backends, so the translation may depend only on the message. The two
    // foreign key messages share the words "violates foreign key constraint" and are told apart by
    // "update or delete on" and "insert or update on". DIVISION BY ZERO stands in capitals, though
    // PostgreSQL writes it in small letters, so case must not matter.
    const std::pair<const char *, const char *> cases[] = {
        {"ERROR:  duplicate key value violates unique constraint \"pk_mercado\"",
         "Registro já cadastrado: já existe um registro com estas informações."},
        {"ERROR:  update or delete on table \"base_custo\" violates foreign key constraint \"fk_x\" on table \"y\"",
         "Exclusão não permitida: existem registros que dependem deste."},
        {"ERROR:  insert or update on table \"y\" violates foreign key constraint \"fk_x\"",
         "Código não cadastrado: o registro informado não existe."},
        {"ERROR:  null value in column \"descricao\" of relation \"mercado\" violates not-null constraint",
         "Campo obrigatório não informado."},
        {"ERROR:  new row for relation \"grupo_rateio\" violates check constraint \"ck\"",
         "Valor inválido: a informação não é aceita para este campo."},
        {"database is locked",
         "O banco de dados está ocupado por outro usuário. Aguarde alguns instantes e tente novamente."},
        {"ERROR:  invalid input syntax for type numeric: \"sim\"",
         "Valor inválido: a informação não é aceita para este campo."},
        {"ERROR:  could not obtain lock on row in relation \"base_custo\"",
         "O registro está bloqueado por outro usuário. Aguarde alguns instantes e tente novamente."},
        {"DIVISION BY ZERO", "Divisão por zero em um cálculo: verifique os valores informados."},
        // The storage and the server's link, in their libraries' words.
        {"database or disk is full", kDiskFull},
        {"could not extend file \"base/16384/16390\": No space left on device", kDiskFull},
        {"could not write to file \"pg_wal/xlogtemp.81\": No space left on device", kDiskFull},
        {"disk I/O error", "Falha de leitura ou gravação no disco do banco de dados. Tente novamente; se a falha "
                           "persistir, contate o suporte."},
        {"attempt to write a readonly database", "O banco de dados está aberto somente para leitura."},
        {"ERROR:  cannot execute UPDATE in a read-only transaction", "O banco de dados está aberto somente para leitura."},
        {"terminating connection due to administrator command", kConnectionLost},
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally\n",
         kConnectionLost},
        {"FATAL:  the database system is shutting down",
         "O servidor do banco de dados não está disponível no momento. Aguarde alguns instantes e entre novamente."},
        {"Falha inesperada sem tradução", "Falha inesperada sem tradução"},
    };
    for (const auto &[raw, text] : cases)
        EXPECT_EQ(fn("KORVA.PKG_ERRO.MENSAGEM_ERRO", {Value(raw)}).toText(), text) << raw;
    // The error window's own statement form.
    EXPECT_TRUE(fn("korva.pkg_erro.mensagem_erro", {Value()}).isNull());
}

// A full disk and a lost server, as they really arrive from each backend.
TEST_P(SessionRoutines, ErrorTextsForAFullDiskAndALostServer)
{
    // The failure is provoked on a separate session, because the fixture's own session must still
    // work to translate the message afterwards.
    auto victim = demo().connect("ANA.SILVA");
    std::string raw;
    const char *expected;
    if (GetParam() == "postgres") {
        // The victim reports its own process id, which the fixture's session then uses to end it.
        // The next statement on the victim meets the closed link.
        const std::int64_t pid = test::one(*victim, "SELECT pg_backend_pid()").toInteger();
        one("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
        raw = failureOf([&] { test::one(*victim, "SELECT 1 FROM DUAL"); });
        expected = kConnectionLost;
    } else {
        // Not one page more for the costing file than it has now.
        const std::int64_t pages = test::one(*victim, "PRAGMA KORVA_CST.page_count").toInteger();
        // Capping the file at its present page count makes any growth fail as a full disk would.
        // SQLite keeps this limit per connection, so other sessions can still write.
        test::one(*victim, "PRAGMA KORVA_CST.max_page_count = " + std::to_string(pages));
        data::Transaction t(*victim);
        // Creating the table may already need a new page and fail, or it may find a free one. The
        // blob of 10,000,000 bytes would take about 2,442 pages of 4,096 bytes, far more than free
        // pages are likely to cover. Either error ends up in raw.
        raw = failureOf([&] {
            test::exec(*victim, "CREATE TABLE KORVA_CST.ENCHIMENTO (X BLOB)");
            test::exec(*victim, "INSERT INTO KORVA_CST.ENCHIMENTO VALUES (zeroblob(10000000))");
        });
        expected = kDiskFull;
    }
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(fn("KORVA.PKG_ERRO.MENSAGEM_ERRO", {Value(raw)}).toText(), expected) << raw;
}

TEST_P(SessionRoutines, SequencesGiveIncreasingValuesAndNameAnUnknownOne)
{
    const std::string next = "SELECT " + db->dialect().nextValue("KORVA_CST.SQ_BASE_CUSTO") + " SEQUENCIAL FROM DUAL";
    const double a = one(next).toFloat();
    const double b = one(next).toFloat();
    // Exactly one more, not merely larger: the sequence moves in steps of 1 and skips nothing
    // between two draws of one session.
    EXPECT_EQ(b, a + 1);
    // Every key the demo data holds is below the sequence.
    EXPECT_LT(one("SELECT MAX(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO").toFloat(), a);

    // The message names what is missing (PostgreSQL names the unknown schema alone).
    const std::string error = failureOf(
        [&] { one("SELECT " + db->dialect().nextValue("KORVA_CST.SQ_INEXISTENTE") + " SEQUENCIAL FROM DUAL"); });
    // A bare "not found" would not do; the name of the sequence has to appear in the message.
    EXPECT_TRUE(mentions(error, "SQ_INEXISTENTE")) << error;
    const std::string noSchema = failureOf(
        [&] { one("SELECT " + db->dialect().nextValue("NAO_EXISTE.SQ_BASE_CUSTO") + " SEQUENCIAL FROM DUAL"); });
    EXPECT_TRUE(mentions(noSchema, "NAO_EXISTE")) << noSchema;
}

// Sessions drawing from one sequence at the same time, each statement in its own
// transaction as ProximoSequencial does, never get the same value.
TEST_P(SessionRoutines, ConcurrentSessionsNeverShareAValue)
{
    // The checks at the end expect exact first and last values, so no other test may draw from
    // this sequence meanwhile.
    auto fresh = makeErpDatabase(GetParam(), 0.01);
    constexpr int kSessions = 4, kEach = 40;
    // Both vectors have their full size before the threads start, and thread i touches only
    // element i, so no lock is needed.
    std::vector<std::vector<double>> got(kSessions);
    std::vector<std::string> errors(kSessions);
    std::vector<std::unique_ptr<data::Connection>> sessions;
    // Each thread gets its own connection, opened here before any thread runs.
    for (int i = 0; i < kSessions; ++i) sessions.push_back(fresh->connect("ANA.SILVA"));
    // This draw uses up a value itself, so the threads begin at before + 1. With before at 100,
    // the 4 * 40 draws must cover 101 to 260.
    const double before = callFunction(*sessions[0], "KORVA.NEXTVAL", {Value("KORVA_CST.SQ_BASE_CUSTO_REFERENCIA")}).toFloat();
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kSessions; ++i)
            threads.emplace_back([&, i] {
                // An exception that leaves a thread's function ends the whole program. failureOf
                // turns it into a text, which is checked after the join.
                errors[i] = failureOf([&] {
                    const std::string sql = "SELECT " +
                                            sessions[i]->dialect().nextValue("KORVA_CST.SQ_BASE_CUSTO_REFERENCIA") +
                                            " SEQUENCIAL FROM DUAL";
                    for (int k = 0; k < kEach; ++k) got[i].push_back(test::one(*sessions[i], sql).toFloat());
                });
            });
        // got and errors may be read only once all threads have finished.
        for (auto &t : threads) t.join();
    }
    std::vector<double> all;
    for (int i = 0; i < kSessions; ++i) {
        EXPECT_EQ(errors[i], "") << "session " << i;
        all.insert(all.end(), got[i].begin(), got[i].end());
    }
    // Sorting puts equal values next to each other, which is the only place adjacent_find looks
    // for them.
    std::sort(all.begin(), all.end());
    // Stops before front() and back() are called on a list that may be empty.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kSessions * kEach));
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a value was given twice";
    EXPECT_EQ(all.front(), before + 1);
    // 160 different whole numbers from before + 1 to before + 160 leave no room for a gap, so no
    // draw was lost either.
    EXPECT_EQ(all.back(), before + kSessions * kEach);
}

TEST_P(SessionRoutines, UpperAndLowerKnowAccentedLetters)
{
    // The third row covers letters whose pairs follow no single offset: Ŀ is U+013F with ŀ at
    // U+0140, but Ő is U+0150 with ő at U+0151, and ÿ (U+00FF) has its capital at U+0178. In the
    // last row ß stays as it is in capitals: letters are mapped one to one, so it does not become
    // SS.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"Frigorífico São João", "FRIGORÍFICO SÃO JOÃO", "frigorífico são joão"},
        {"AÇÚCAR, PÃO E ÓLEO", "AÇÚCAR, PÃO E ÓLEO", "açúcar, pão e óleo"},
        {"ÿ ŀ ž ő", "Ÿ Ŀ Ž Ő", "ÿ ŀ ž ő"},
        {"Straße", "STRAßE", "straße"},
    };
    for (const auto &[text, up, low] : cases) {
        EXPECT_EQ(one("SELECT UPPER(:t) FROM DUAL", {{"t", Value(text)}}).toText(), up) << text;
        EXPECT_EQ(one("SELECT LOWER(:t) FROM DUAL", {{"t", Value(text)}}).toText(), low) << text;
    }
    // Null must pass through as null, not become an empty text or an error.
    EXPECT_TRUE(one("SELECT UPPER(NULL) FROM DUAL").isNull());
    // The lookup dialog's case-insensitive search over stored names.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVA_FIS.EMPRESA WHERE UPPER(NOME_FANTASIA) LIKE UPPER(:t)",
                    {{"t", Value("%concórdia%")}}),
              1);
}

INSTANTIATE_TEST_SUITE_P(Erp, SessionRoutines, ::testing::ValuesIn(erpBackends()), BackendParamName());

}  // namespace
}  // namespace korva::test
