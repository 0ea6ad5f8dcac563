/*
 * These tests drive the dialog that turns the ICMS rates of a region and an order category into
 * exceptions of one market in a costing period. SetUp adds a small world of its own: region,
 * categories, rates, products and existing exceptions. The tests type or fill in the input,
 * confirm, and compare snapshots of the exception tables taken before and after. They cover
 * refused input, a successful write, the same write repeated, and a database error in the middle
 * of it.
 */
#include <QApplication>
#include <QTest>

#include <map>
#include <string>

#include "costing/icms_dialog.h"
#include "groups_fixture.h"

using namespace korva;
using costing::TF_ParametrosCusteioInfICMS;
using data::Value;

namespace {

// Group 3 of the family is mixed as well, so the exact text also checks that the first mixed group
// in code order is the one reported.
const QString kRefusal = QStringLiteral("Operação não permitida! Família 90 - FAMILIA DE TESTE e Grupo 1 - GRUPO MISTO "
                                        "possui produtos com Grupos de ICMS diferentes.");

// Region "TT" and category 90 rate only the products of family 90: its group 1
// (products 990001 and 990002) and group 3 (990005, 990006) have two ICMS
// groups each, group 2 one (990003, 990004; 990007 is not sold). 990008 and
// 990009 have no family nor group. The market already has a group exception
// of groups 1 and 2 and a product exception of 990001; another market has one
// of group 2.
class IcmsDialog : public test::CostingContext {
protected:
    // The order follows the data: the period and its markets are found first, then the master rows
    // are added, then the exceptions that refer to them, and last the query that the dialog is
    // opened on.
    void SetUp() override
    {
        test::CostingContext::SetUp();
        // Of unit 1's periods only those without an end date count, and the lowest id among them
        // makes the choice repeatable.
        period = number("SELECT MIN(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 AND DATA_FINAL IS NULL");
        const std::string of = " FROM KORVA_CST.BASE_CUSTO_MERCADO WHERE ID_BASE_CUSTO = " + n(period);
        // The two markets are the lowest and the highest id of the same period. One is the market
        // the dialog writes to, the other shows that its neighbours are left alone.
        market = number("SELECT MIN(ID_MERCADO)" + of);
        otherMarket = number("SELECT MAX(ID_MERCADO)" + of);
        exec("INSERT INTO KORVA_FIS.REGIAO_UF (CODIGO_REGIAO_UF, DESCRICAO) VALUES ('TT', 'TERRITÓRIO DE TESTE')");
        // Category 91 exists but is inactive, so a refusal of it shows that the flag is checked
        // and not just the code.
        exec("INSERT INTO KORVA_VEN.CATEGORIA_PEDIDO (SEQUENCIAL_CATEGORIA_PEDIDO, DESCRICAO, ATIVA) VALUES "
             "(90, 'CATEGORIA DE TESTE', 1), (91, 'CATEGORIA INATIVA', 0)");
        exec("INSERT INTO KORVA_VEN.GRUPO_ICMS (SEQUENCIAL_GRUPO_ICMS, DESCRICAO) VALUES (91, 'TESTE 12'), "
             "(92, 'TESTE 7'), (93, 'TESTE 4')");
        // The last row has the same region and ICMS group 91 but category 1, at 18. If the
        // category were ignored, 18 could turn up where 12 is expected.
        exec("INSERT INTO KORVA_VEN.ITEM_GRUPO_ICMS (SEQUENCIAL_ITEM_GRUPO_ICMS, SEQUENCIAL_GRUPO_ICMS, DESTINO, "
             "SEQUENCIAL_CATEGORIA_PEDIDO, ALIQUOTA) VALUES (99001, 91, 'TT', 90, 12), (99002, 92, 'TT', 90, 7), "
             "(99003, 93, 'TT', 90, 4), (99004, 91, 'TT', 1, 18)");
        exec("INSERT INTO KORVA_MAT.FAMILIA (CODIGO_FAMILIA, NOME) VALUES (90, 'FAMILIA DE TESTE')");
        exec("INSERT INTO KORVA_MAT.GRUPO (CODIGO_FAMILIA, CODIGO_GRUPO, NOME) VALUES (90, 1, 'GRUPO MISTO'), "
             "(90, 2, 'GRUPO UNICO'), (90, 3, 'OUTRO MISTO')");
        exec("INSERT INTO KORVA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_FAMILIA, "
             "CODIGO_GRUPO, SEQUENCIAL_GRUPO_ICMS, ATIVO) VALUES "
             "(990001, 990001, 'TESTE A', 90, 1, 91, 'D'), (990002, 990002, 'TESTE B', 90, 1, 92, 'D'), "
             "(990003, 990003, 'TESTE C', 90, 2, 93, 'D'), (990004, 990004, 'TESTE D', 90, 2, 93, 'D'), "
             "(990005, 990005, 'TESTE E', 90, 3, 91, 'D'), (990006, 990006, 'TESTE F', 90, 3, 92, 'D'), "
             "(990007, 990007, 'TESTE G', 90, 2, 91, 'I'), (990008, 990008, 'TESTE H', NULL, NULL, 91, 'D'), "
             "(990009, 990009, 'TESTE I', NULL, NULL, 92, 'D')");
        // Each row has a different commission, so a figure that ends up in the wrong row is
        // noticed: 2.5 must survive in group 2, and 3.5 belongs to the other market.
        exec("INSERT INTO KORVA_CST.BASE_CUSTO_GRUPO (ID_BASE_CUSTO_GRUPO, ID_BASE_CUSTO, ID_MERCADO, CODIGO_FAMILIA, "
             "CODIGO_GRUPO, ICMS_DEB, COMISSAO) VALUES (990101, :p, :m, 90, 1, 0, 1.5), (990102, :p, :m, 90, 2, 1, 2.5), "
             "(990103, :p, :o, 90, 2, 1, 3.5)",
             {{"p", Value(period)}, {"m", Value(market)}, {"o", Value(otherMarket)}});
        // The freight of 0.3 must still be there after the rate has been replaced, since only the
        // ICMS figure is to change.
        exec("INSERT INTO KORVA_CST.PRODUTO_MERCADO (ID_PRODUTO_MERCADO, ID_BASE_CUSTO, ID_MERCADO, ID_PRODUTO, "
             "ICMS_DEB, FRETE) VALUES (990101, :p, :m, 990001, 0, 0.3)",
             {{"p", Value(period)}, {"m", Value(market)}});
        // The query holds just the one row of the period and market under test. The dialog is
        // given this object by reference, so it is a member that outlives every dialog.
        markets = std::make_unique<data::Query>(*db);
        markets->sql().setText("SELECT * FROM KORVA_CST.BASE_CUSTO_MERCADO WHERE ID_BASE_CUSTO = :p AND ID_MERCADO = :m");
        markets->param("p").setFloat(period);
        markets->param("m").setFloat(market);
        markets->open();
    }
    void TearDown() override
    {
        // The query was made on the connection that the base class releases, so it goes first.
        markets.reset();
        test::CostingContext::TearDown();
    }

    static std::string n(double v) { return data::formatNumber(v); }

    // Every exception of the period, one text per row, by key; with `others`,
    // all but those of the market for the test's products and family.
    std::map<std::string, std::string> exceptions(bool others = false)
    {
        // The prefixes P and G keep the two tables apart in one map, where equal ids would
        // otherwise overwrite each other; SetUp uses 990101 in both.
        std::map<std::string, std::string> rows;
        for (std::string sql :
             {"SELECT 'P' || CAST(ID_PRODUTO_MERCADO AS VARCHAR(20)), ID_MERCADO, ID_PRODUTO, ICMS_DEB, ICMS_CRE, "
              "COMISSAO, PIS_COFINS, FRETE, MOD, CIF FROM KORVA_CST.PRODUTO_MERCADO WHERE ID_BASE_CUSTO = :p",
              "SELECT 'G' || CAST(ID_BASE_CUSTO_GRUPO AS VARCHAR(20)), ID_MERCADO, CODIGO_FAMILIA, CODIGO_GRUPO, "
              "ICMS_DEB, ICMS_CRE, COMISSAO, PIS_COFINS, FRETE, MOD FROM KORVA_CST.BASE_CUSTO_GRUPO WHERE "
              "ID_BASE_CUSTO = :p"}) {
            // The test's rows are left out only for the market under test. Its group exception in
            // the other market stays in the result, so a write to the wrong market would show.
            if (others)
                sql += sql.find("PRODUTO_MERCADO") != std::string::npos
                           ? " AND NOT (ID_MERCADO = :m AND ID_PRODUTO >= 990000)"
                           : " AND NOT (ID_MERCADO = :m AND CODIGO_FAMILIA = 90)";
            data::Query q(*db);
            q.sql().setText(sql);
            q.param("p").setFloat(period);
            // The parameter m appears in the text only when the extra condition was added, so it
            // is set only then.
            if (others) q.param("m").setFloat(market);
            q.open();
            for (q.first(); !q.eof(); q.next()) {
                std::string r;
                // Field 0 is the row's key and goes into the map key; the other fields are joined
                // into the text. A row deleted and created again under a new id therefore counts
                // as a difference even if its figures match.
                for (int i = 1; i < q.fieldCount(); ++i) r += q.field(i).asText() + "|";
                rows[q.field(0).asText()] = r;
            }
        }
        return rows;
    }
    // The market's exceptions of the test's products and family: what the dialog writes.
    std::map<std::string, std::string> written()
    {
        // The rows are named by product or group and not by id, because the ids of newly created
        // exceptions are not known beforehand. The text is ICMS_DEB, FRETE, COMISSAO and ICMS_CRE,
        // in that order.
        std::map<std::string, std::string> rows;
        data::Query q(*db);
        q.sql().setText("SELECT ID_PRODUTO, ICMS_DEB, FRETE, COMISSAO, ICMS_CRE FROM KORVA_CST.PRODUTO_MERCADO WHERE "
                        "ID_BASE_CUSTO = :p AND ID_MERCADO = :m AND ID_PRODUTO >= 990000");
        q.param("p").setFloat(period);
        q.param("m").setFloat(market);
        q.open();
        for (q.first(); !q.eof(); q.next())
            rows["product " + q.field(0).asText()] =
                q.field(1).asText() + "|" + q.field(2).asText() + "|" + q.field(3).asText() + "|" + q.field(4).asText();
        q.close();
        // The same query object runs the second statement, which uses the same p and m; they are
        // set just once, above.
        q.sql().setText("SELECT CODIGO_GRUPO, ICMS_DEB, FRETE, COMISSAO, ICMS_CRE FROM KORVA_CST.BASE_CUSTO_GRUPO WHERE "
                        "ID_BASE_CUSTO = :p AND ID_MERCADO = :m AND CODIGO_FAMILIA = 90");
        q.open();
        for (q.first(); !q.eof(); q.next())
            rows["group 90." + q.field(0).asText()] =
                q.field(1).asText() + "|" + q.field(2).asText() + "|" + q.field(3).asText() + "|" + q.field(4).asText();
        return rows;
    }

    // Shows the dialog on the market and runs `steps` in it; the steps close it.
    void inDialog(const std::function<void(TF_ParametrosCusteioInfICMS &)> &steps)
    {
        // The dialog lives on the stack for the whole modal loop, so the steps can still ask
        // whether it is visible after it has closed itself.
        TF_ParametrosCusteioInfICMS dialog(nullptr, *markets);
        whileModal(
            dialog,
            [&] {
                activate(dialog);
                steps(dialog);
                // A successful confirmation has already closed the dialog. Only one that is still
                // open, as after refused input, is left by its exit button.
                if (dialog.isVisible()) dialog.B_Sair->click();
            },
            [&] { dialog.exec(); });
    }
    // The values are set directly and the focus is not moved, so input that would be refused while
    // typing can still reach the confirm button's own checks.
    static void fill(TF_ParametrosCusteioInfICMS &d, const char *destino, double categoria, bool option)
    {
        d.edtDestino->setText(QString::fromUtf8(destino));
        d.edtCategoria->setValue(categoria);
        d.ckbCriarExcecao->setChecked(option);
    }

    double period = 0, market = 0, otherMarket = 0;
    std::unique_ptr<data::Query> markets;
};

// Two layers are tested in turn: the checks made while typing and leaving a field, then those made
// on confirming. The snapshot taken at the start must still match at the end.
TEST_P(IcmsDialog, InputIsCheckedBeforeAnythingIsWritten)
{
    const auto before = exceptions();
    inDialog([&](TF_ParametrosCusteioInfICMS &d) {
        EXPECT_EQ(d.windowTitle(), "Obter Informações de ICMS");
        EXPECT_EQ(QApplication::focusWidget(), d.edtDestino);

        // A code typed in lower case is raised, and found among the trimmed region codes.
        QTest::keyClicks(d.edtDestino, QStringLiteral("mg"));
        EXPECT_EQ(d.edtDestino->text(), "MG");
        QTest::keyClick(d.edtDestino, Qt::Key_Tab);
        // The description appears when the field is left, and the focus moves on, so the code was
        // accepted.
        EXPECT_EQ(d.txtDestino->text(), "MINAS GERAIS");
        EXPECT_EQ(QApplication::focusWidget(), d.edtCategoria);
        QTest::keyClicks(d.edtCategoria, QStringLiteral("91"));
        QTest::keyClick(d.edtCategoria, Qt::Key_Tab);
        EXPECT_EQ(messages.texts(), QStringList{"Categoria não localizada! Por favor verifique."});
        EXPECT_EQ(QApplication::focusWidget(), d.edtCategoria) << "an inactive category is refused where it is typed";

        // Each row is one confirmation that must be refused with one message. The option matters
        // only in the last: the same region and category are accepted in the next test, where it
        // is ticked.
        const struct {
            const char *destino;
            double categoria;
            bool option;
            QString message;
            QWidget *focus;  // null: where it was
        } cases[] = {
            {"", 90, true, QStringLiteral("É obrigatório informar um Destino."), d.edtDestino},
            {"TT", 0, true, QStringLiteral("É obrigatório informar a Categoria."), d.edtCategoria},
            {"XX", 90, true, QStringLiteral("Destino não localizado! Por favor verifique."), nullptr},
            {"TT", 91, true, QStringLiteral("Categoria não localizada! Por favor verifique."), nullptr},
            {"SC", 90, true,
             QStringLiteral("Não foi localizado Família e Grupo para o destino e categoria informados. Por favor "
                            "verifique."),
             d.edtDestino},
            // The first family and group in code order with two ICMS groups.
            {"TT", 90, false, kRefusal, d.edtDestino},
        };
        d.edtCategoria->setValue(0);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.destino + std::string(" ") + n(c.categoria));
            fill(d, c.destino, c.categoria, c.option);
            // The focus starts on the check box, which no case names as its target, so a move to a
            // field can be seen and a null target means it stayed here. The messages are cleared
            // after this move, so nothing said on leaving a field is counted.
            d.ckbCriarExcecao->setFocus();
            messages.clear();
            d.B_Confirmar->click();
            EXPECT_EQ(messages.texts(), QStringList{c.message});
            EXPECT_TRUE(d.isVisible());
            // The dialog stays open after each refusal, which is what lets the loop go on with the
            // next case in the same window.
            EXPECT_EQ(QApplication::focusWidget(), c.focus ? c.focus : d.ckbCriarExcecao);
        }
    });
    EXPECT_EQ(exceptions(), before);
}

// The first write goes through the dialog and the second calls the writing function directly, with
// the same region, category, period and market.
TEST_P(IcmsDialog, WritesTheRatesOfTheRegionOnlyIntoIcmsAndTheSameAgain)
{
    // This snapshot leaves out the rows the dialog is meant to change, so it must be identical
    // afterwards.
    const auto othersBefore = exceptions(true);
    inDialog([&](TF_ParametrosCusteioInfICMS &d) {
        fill(d, "TT", 90, true);
        d.B_Confirmar->click();
        EXPECT_FALSE(d.isVisible()) << messages.texts().join(" | ").toStdString();
    });
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
    // Group 1 and group 3 per product, each product with its rate; group 1's exception
    // goes. Group 2 keeps its exception with the rate of its one ICMS group. Other
    // figures stay as they were; new exceptions have none.
    const std::map<std::string, std::string> expected = {
        {"product 990001", "12|0.3||"}, {"product 990002", "7|||"}, {"product 990005", "12|||"},
        {"product 990006", "7|||"},     {"group 90.2", "4||2.5|"},
    };
    // Product 990001 is in ICMS group 91, rated 12 for this region and category, and keeps its
    // freight: 12|0.3||. Group 2 has only 93 among its sold products, rated 4, and keeps its
    // commission: 4||2.5|. Products 990008 and 990009 have no family or group and must not appear.
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(exceptions(true), othersBefore) << "other markets, products and groups are left alone";

    // Once more with the same input: the same rows, keys included.
    const auto once = exceptions();
    // The snapshot includes the ids, so the second run must neither add rows nor replace existing
    // ones under new keys.
    costing::writeIcmsExceptions(*db, "TT", 90, period, market);
    EXPECT_EQ(exceptions(), once);
}

// The refused product is in the last mixed group, so other changes may already have been made when
// the error comes. All of them have to be undone.
TEST_P(IcmsDialog, AFailureHalfWayLeavesEverythingAsItWas)
{
    // The last product exception to be created is refused by the database.
    auto admin = demo->connect({}, "Administrador");
    // The trigger is written separately for each database: PostgreSQL needs a function for it to
    // call, while SQLite takes the body inline.
    if (GetParam() == "postgres") {
        // Returning NEW lets the other products' inserts through, so the failure hits 990006
        // alone.
        admin->execute("CREATE FUNCTION korva_cst.falha_teste() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
                       "NEW.id_produto = 990006 THEN RAISE EXCEPTION 'falha simulada'; END IF; RETURN NEW; END $$");
        admin->execute("CREATE TRIGGER tr_falha_teste BEFORE INSERT ON korva_cst.produto_mercado FOR EACH ROW EXECUTE "
                       "FUNCTION korva_cst.falha_teste()");
    } else {
        admin->execute("CREATE TRIGGER KORVA_CST.TR_FALHA_TESTE BEFORE INSERT ON PRODUTO_MERCADO WHEN NEW.ID_PRODUTO = "
                       "990006 BEGIN SELECT RAISE(ABORT, 'falha simulada'); END");
    }
    // Taken after the trigger is in place and before the dialog opens, so the only changes it can
    // reveal are the dialog's.
    const auto before = exceptions();
    inDialog([&](TF_ParametrosCusteioInfICMS &d) {
        fill(d, "TT", 90, true);
        d.B_Confirmar->click();
        // After a failed write the user can try again without typing the input anew.
        EXPECT_TRUE(d.isVisible()) << "the dialog stays with its input";
        EXPECT_EQ(d.edtDestino->text(), "TT");
    });
    // The single message must carry the dialog's own introduction and the text raised by the
    // trigger, which shows that this error, and no other, stopped the write.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("Falha ao inserir exceções! Erro: ")))
        << messages.texts().front().toStdString();
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("falha simulada")));
    EXPECT_EQ(exceptions(), before);
    // The snapshot above is read through the same connection, so it alone would not show a
    // transaction left open. This check does.
    EXPECT_FALSE(db->inTransaction());
}

// Running on every backend matters most for the failure test, as undoing a half-finished write
// depends on the database's own transactions.
INSTANTIATE_TEST_SUITE_P(Backends, IcmsDialog, ::testing::ValuesIn(test::backends()), test::BackendName());

}  // namespace
