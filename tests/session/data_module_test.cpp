/*
 * Checks the library's data module against a demo SQLite database: the session parameters it reads
 * from a table, the company it sets when its connection opens, and the parameters and translations
 * it starts with. The helpers go round the module, writing session rows and asking for the current
 * company straight through its connection, so the tests compare what the module did with what the
 * database holds. The connection is opened before rows are added or the company is asked for.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "data/query.h"
#include "session/data_module.h"
#include "support/demo_database.h"

using namespace korva;
using session::TDataModule_Library;

namespace {

session::ModuleSettings settingsFor(const test::DemoDatabase &demo)
{
    session::ModuleSettings s;
    s.driver = "SQLITE";
    s.serverName = QString::fromStdString(demo.folder());
    s.sqliteExtension = QString::fromStdString(erpdb::extensionFile());
    return s;
}

// The order value lands in N_VALUE, which decides the place of the row in the list read back.
void addSessionRow(data::Connection &db, const std::string &name, const std::string &value, double order)
{
    data::Query q(db);
    q.sql().setText("INSERT INTO KORVA.KORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :v, :o)");
    q.param("n").setText(name);
    q.param("v").setText(value);
    q.param("o").setFloat(order);
    q.execute();
}

double company(data::Connection &db)
{
    data::Query q(db);
    q.sql().setText("SELECT " + db.dialect().callFunction("KORVA.PKG_KORVA.GET_EMPRESA", "") + " E FROM dual");
    q.open();
    return q.field(0).asFloat();
}

}  // namespace

TEST(DataModule, SessionRowsBecomeTheParameterListAndAreConsumed)
{
    test::DemoDatabase demo;
    TDataModule_Library dm(nullptr, settingsFor(demo));
    data::Connection &db = dm.Database1();
    db.open();
    addSessionRow(db, "*BDE*USER NAME", "ANA.SILVA", 3);
    addSessionRow(db, "*BDE*SERVER NAME", "ERP", 1);
    addSessionRow(db, "*BDE*LANGUAGE", "2", 2);
    // Neither of the next two names starts with *BDE*: one has the mark further in, the other has
    // an X where the first star belongs, so both rows must be left alone.
    addSessionRow(db, "OUTRO*BDE*", "fica", 0);
    addSessionRow(db, "XBDE*LANGUAGE", "fica", 4);

    EXPECT_EQ(dm.LeParametrosSessao(), "SERVER NAME=ERP\nLANGUAGE=2\nUSER NAME=ANA.SILVA\n");
    EXPECT_EQ(dm.LeParametrosSessao(), "") << "the rows were consumed";
    data::Query left(db);
    left.sql().setText("SELECT COUNT(*) FROM KORVA.KORVA_SESSION");
    left.open();
    EXPECT_EQ(left.field(0).asFloat(), 2) << "rows of other names stay";
}

TEST(DataModule, OwnConnectionSetsTheSessionUp)
{
    test::DemoDatabase demo;
    const struct {
        const char *param;
        double company;
    } cases[] = {{"DEFAULT COMPANY=12", 12}, {"DEFAULT COMPANY=", 1}, {"DEFAULT COMPANY=doze", 1}, {nullptr, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.param ? c.param : "(missing)");
        TDataModule_Library dm(nullptr, settingsFor(demo));
        std::vector<std::string> params = TDataModule_Library::shippedParams(settingsFor(demo));
        // The shipped list already holds DEFAULT COMPANY=1, which would hide the missing case, so
        // it is taken out before the case adds its own.
        std::erase_if(params, [](const std::string &p) { return p.rfind("DEFAULT COMPANY=", 0) == 0; });
        if (c.param) params.push_back(c.param);
        dm.Database1().setParams(params);
        dm.Database1().open();  // runs the after-connect set-up
        EXPECT_EQ(company(dm.Database1()), c.company);
        dm.SetEmpresa(7);
        EXPECT_EQ(company(dm.Database1()), 7);
    }
}

TEST(DataModule, ShipsNoCredentialsAndReadsTheTranslationFileWhenPresent)
{
    const auto params = TDataModule_Library::shippedParams({});
    EXPECT_NE(std::find(params.begin(), params.end(), "PASSWORD="), params.end());
    EXPECT_NE(std::find(params.begin(), params.end(), "DEFAULT COMPANY=1"), params.end());

    const QString file = TDataModule_Library::localizerFile();
    QFile::remove(file);
    {
        TDataModule_Library dm(nullptr, {});
        EXPECT_TRUE(dm.cxLocalizer().isEmpty());
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Languages]\nList=English, Portuguese\n[English]\nExpandAll=Expand all\n[Portuguese]\nExpandAll=Expandir tudo\n");
    f.close();
    {
        // The file is read while a module is built, so a second one is needed to see it; both
        // languages define ExpandAll and the Portuguese text wins.
        TDataModule_Library dm(nullptr, {});
        EXPECT_EQ(dm.cxLocalizer().value("ExpandAll"), "Expandir tudo");
    }
    QFile::remove(file);
}
