/*
 * Exercises the session routines for company, user, sequences, lookups, changed records and locked
 * controls. The fixture opens a connection for one user, and the routines, which are passed no
 * connection, answer from that same session: a row updated through run or a company chosen through
 * setCompany shows in their next result. Tests that touch the database therefore use the fixture,
 * while the condition and control checks need none.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "data/error.h"
#include "framework/num_edit.h"
#include "session/routines.h"
#include "support/demo_database.h"
#include "widgets/data_controls.h"

using namespace korva;
using namespace korva::session;
using data::Value;

class Routines : public ::testing::Test {
protected:
    // The order of these two members matters: the connection is made from demo, and members are
    // destroyed in reverse, so it goes before the database it uses.
    test::DemoDatabase demo;
    std::unique_ptr<data::Connection> db = demo.connect("ANA.SILVA");

    void run(const std::string &sql)
    {
        data::Query q(*db);
        q.sql().setText(sql);
        q.execute();
    }
    void setCompany(double code)
    {
        data::Query q(*db);
        q.sql().setText(db->dialect().callProcedure("KORVA.PKG_KORVA.SET_EMPRESA", ":empresa"));
        q.param("empresa").setFloat(code);
        q.execute();
    }
};

TEST_F(Routines, CompanyNameAndLogo)
{
    // Zero and negative codes stand for all companies, while an unknown positive code such as 999
    // gives empty text.
    EXPECT_EQ(NomeEmpresa(0), "<Todas>");
    EXPECT_EQ(NomeEmpresa(-3), "<Todas>");
    run("UPDATE KORVA_FIS.EMPRESA SET RAZAO_SOCIAL = 'Frigorífico São João ltda' WHERE CODIGO_EMPRESA = 2");
    EXPECT_EQ(NomeEmpresa(2), "FRIGORíFICO SãO JOãO LTDA") << "only a to z are raised";
    EXPECT_EQ(NomeEmpresa(999), "");

    setCompany(1);
    EXPECT_EQ(EmpresaAtual(), Value(std::int64_t{1}));
    const auto logo = LogotipoEmpresa();
    ASSERT_TRUE(logo.has_value());
    EXPECT_GT(logo->width(), 0);
    setCompany(12);  // a company without a logo
    EXPECT_FALSE(LogotipoEmpresa().has_value());
    run("UPDATE KORVA_FIS.EMPRESA SET LOGOTIPO = X'00010203' WHERE CODIGO_EMPRESA = 12");
    EXPECT_FALSE(LogotipoEmpresa().has_value()) << "a picture that cannot be read gives none";
}

TEST_F(Routines, UserClockAndSequences)
{
    EXPECT_EQ(UsuarioBanco(), "ANA.SILVA");
    // The unit is days, so 0.01 allows about 14 minutes between the two clocks.
    EXPECT_NEAR(DataServidor().days, data::DateTime::now().days, 0.01);

    const double a = ProximoSequencial("KORVA_CST.SQ_BASE_CUSTO");
    // Spaces round the name are trimmed, so both calls draw from one sequence and the second value
    // is one higher.
    const double b = ProximoSequencial("  KORVA_CST.SQ_BASE_CUSTO ");
    EXPECT_EQ(b, a + 1);
    try {
        ProximoSequencial("  KORVA_CST.SQ_NAO_EXISTE ");
        FAIL();
    } catch (const data::Error &e) {
        EXPECT_STREQ(e.what(), "Sequence KORVA_CST.SQ_NAO_EXISTE não existe!");
    }
    // A name that tries to be more than a name is still only a name.
    EXPECT_THROW(ProximoSequencial("x') FROM dual; DROP TABLE KORVA_CST.BASE_CUSTO; --"), data::Error);
    // Counting the rows afterwards shows that the table still exists and is not empty, so the DROP
    // in that text did not run.
    data::Query q(*db);
    q.sql().setText("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO");
    q.open();
    EXPECT_GT(q.field(0).asFloat(), 0);
}

TEST_F(Routines, KeyLookups)
{
    EXPECT_EQ(BuscaValor("KORVA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", Value(7.0)).toText(),
              "COXILHA LOGÍSTICA E COMÉRCIO DE ALIMENTOS LTDA");
    EXPECT_TRUE(BuscaValor("KORVA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", Value(999.0)).isNull());
    // Company 7 exists, as the first lookup shows, but the extra condition must hold together with
    // the key, and 7 is not above 100.
    EXPECT_TRUE(BuscaValor("KORVA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "CODIGO_EMPRESA > 100",
                           Value(7.0))
                    .isNull());
    EXPECT_FALSE(BuscaValor("KORVA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "codigo_empresa = 7", Value(7.0))
                     .isNull());
    // A null column gives the same null as a missing row; BuscaCampos below can tell them apart,
    // since a row that is found still gives a list.
    EXPECT_TRUE(BuscaValor("KORVA_FIS.EMPRESA", "LOGOTIPO", "CODIGO_EMPRESA", "", Value(12.0)).isNull());

    const auto found = BuscaCampos("KORVA_FIS.EMPRESA", "CODIGO_EMPRESA, LOGOTIPO, RAZAO_SOCIAL NOME",
                                   "CODIGO_EMPRESA", "", Value(12.0));
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 3u);
    EXPECT_EQ((*found)[0].text, "12");
    EXPECT_EQ((*found)[1].text, "") << "a null column gives empty text";
    EXPECT_EQ((*found)[2].name, "NOME");
    EXPECT_FALSE(BuscaCampos("KORVA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", Value(999.0)).has_value());
}

TEST_F(Routines, RecordChangedTest)
{
    EXPECT_FALSE(RegistroAlterado(nullptr));
    data::Query q(*db);
    data::UpdateSql upd;
    upd.modifySql.setText("UPDATE KORVA_FIS.EMPRESA SET RAZAO_SOCIAL = :RAZAO_SOCIAL WHERE CODIGO_EMPRESA = :OLD_CODIGO_EMPRESA");
    q.setUpdateObject(&upd);
    q.setCachedUpdates(true);
    EXPECT_FALSE(RegistroAlterado(&q)) << "closed";
    q.sql().setText("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO FROM KORVA_FIS.EMPRESA ORDER BY 1");
    q.open();
    EXPECT_FALSE(RegistroAlterado(&q)) << "browsing";
    q.edit();
    EXPECT_FALSE(RegistroAlterado(&q));
    // Writing the same text back must not count, so the test is on the values and not on whether a
    // field was written to.
    q.fieldByName("RAZAO_SOCIAL").setText(q.fieldByName("RAZAO_SOCIAL").asText());
    EXPECT_FALSE(RegistroAlterado(&q)) << "the same value again";
    q.fieldByName("RAZAO_SOCIAL").setText("OUTRA");
    EXPECT_TRUE(RegistroAlterado(&q));
    // Edits are cancelled and none is posted, so the next step starts from the stored record and
    // the table stays as it was.
    q.cancel();
    q.edit();
    q.fieldByName("LOGOTIPO").setValue(data::Blob{1});
    EXPECT_TRUE(RegistroAlterado(&q)) << "a changed picture";
    q.cancel();
    q.append();
    EXPECT_FALSE(RegistroAlterado(&q)) << "a new record with nothing typed";
    q.fieldByName("RAZAO_SOCIAL").setText("NOVA");
    EXPECT_TRUE(RegistroAlterado(&q));
    q.cancel();
    q.close();
    q.sql().setText("SELECT CODIGO_EMPRESA FROM KORVA_FIS.EMPRESA WHERE 1 = 0");
    q.open();
    EXPECT_FALSE(RegistroAlterado(&q)) << "empty";
}

TEST(RoutinesNoDatabase, IIfAndLocking)
{
    EXPECT_EQ(IIf(Value(1.0), Value("a"), Value("b")), Value("a"));
    // A null condition counts as false, but text that is no truth value throws instead of choosing
    // a side.
    EXPECT_EQ(IIf(Value(), Value("a"), Value("b")), Value("b"));
    EXPECT_THROW(IIf(Value("talvez"), Value(), Value()), data::ConversionError);

    QWidget panel;
    auto *box = new QGroupBox(&panel);
    auto *dataEdit = new widgets::DbEdit(box);
    auto *speed = new QToolButton(box);
    auto *plain = new widgets::PlainEdit(&panel);
    auto *num = new framework::TNumEdit(&panel);
    auto *button = new QPushButton(&panel);
    auto *check = new QCheckBox(&panel);
    auto *label = new QLabel(&panel);
    // The data edit and the tool button sit inside the group box, so the call must reach nested
    // children. In Qt a disabled parent disables its children too, so switching off the box would
    // also disable the edit that has to stay readable.
    HabilitaControles(&panel, false);
    EXPECT_TRUE(dataEdit->isReadOnly());
    EXPECT_TRUE(dataEdit->isEnabled()) << "an edit stays readable";
    EXPECT_TRUE(plain->isReadOnly());
    EXPECT_FALSE(speed->isEnabled());
    EXPECT_FALSE(num->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    EXPECT_TRUE(box->isEnabled()) << "containers are never disabled";
    EXPECT_TRUE(panel.isEnabled());
    HabilitaControles(&panel, true);
    EXPECT_FALSE(dataEdit->isReadOnly());
    EXPECT_TRUE(speed->isEnabled());
    EXPECT_TRUE(num->isEnabled());
}
