// The module as the host meets it: the library file loaded at run time and
// driven only through its three exports, and korva-host itself.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "host/module_library.h"
#include "host/screenshot.h"
#include "support/host_fixture.h"
#include "support/temp_dir.h"
#include "support/test_databases.h"

using namespace korva;

namespace {

// A fresh copy of the library for each use: loading a copy runs its start-up
// anew, as in a new host process. The copies stay loaded, as the host keeps
// the module loaded until it ends.
class LoadedModule {
public:
    LoadedModule()
    {
        const std::filesystem::path copy = dir_.path() / "libparametros_custeio.so";
        std::filesystem::copy_file(KORVA_MODULE_FILE, copy);
        library_ = std::make_unique<host::ModuleLibrary>(QString::fromStdString(copy.string()));
    }
    // A test that stops half-way still releases the module before the application ends.
    ~LoadedModule()
    {
        if (!exited_) library_->LibExit();
    }
    const host::ModuleLibrary *operator->() const { return library_.get(); }
    void LibExit()
    {
        exited_ = true;
        library_->LibExit();
    }

private:
    bool exited_ = false;
    test::TempDir dir_;
    std::unique_ptr<host::ModuleLibrary> library_;
};

QWidget *awaitWindow(const QString &name)
{
    QWidget *window = nullptr;
    host::waitUntil([&] { return (window = host::visibleWindow(name)) != nullptr; }, 20000);
    return window;
}

template <class T = QWidget>
T *child(QWidget *window, const char *name)
{
    T *w = window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!w) ADD_FAILURE() << "no " << name;
    return w;
}

int columnTitled(QAbstractItemView *view, const QString &title)
{
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal).toString() == title) return c;
    ADD_FAILURE() << "no column " << title.toStdString();
    return 0;
}

int rowWhere(QAbstractItemView *view, int column, const QString &text)
{
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, column).data().toString() == text) return r;
    ADD_FAILURE() << "no row showing " << text.toStdString();
    return 0;
}

class ModuleLibrary : public ::testing::TestWithParam<std::string> {};

// Opens the costing window modally through the export, and from it period 13
// (unit 1 from 01/12/2025, open), running `inDetails` in its details window;
// closes the costing window afterwards.
void openPeriod13(const LoadedModule &module, const std::function<void()> &inDetails)
{
    QTimer::singleShot(0, [&] {
        QWidget *main = awaitWindow(QStringLiteral("F_ParametrosCusteio"));
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), main) << "the window is modal";
        auto *periods = child<QAbstractItemView>(main, "cxGrid1DBBandedTableView1");
        const std::optional<int> row = host::findGridRow(periods, QStringLiteral("Código"), QStringLiteral("1"),
                                                         QStringLiteral("Inicial"), QStringLiteral("01/12/2025"));
        if (row) {
            periods->setCurrentIndex(periods->model()->index(*row, 0));
            QTimer::singleShot(0, inDetails);
            child<QAbstractButton>(main, "B_ModPeriodo")->click();
        } else {
            ADD_FAILURE() << "period 13 is not listed";
        }
        child<QAbstractButton>(main, "B_Sair")->click();
    });
    module->Ex_F_ParametrosCusteio(true);
}

}  // namespace

TEST(ModuleLibraryFile, ExportsTheThreeFunctionsAndNothingElse)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(KORVA_MODULE_FILE)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    std::set<std::string> symbols;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        symbols.insert(parts.last().toStdString() + " " + parts.at(parts.size() - 2).toStdString());
    }
    EXPECT_EQ(symbols, (std::set<std::string>{"DBSync T", "Ex_F_ParametrosCusteio T", "LibExit T"}));
}

// The start-up builds windows that rely on every static object of the library:
// its initialiser must come last of the library's initialisers, which the
// loader runs in order.
TEST(ModuleLibraryFile, StartsUpAfterEveryOtherStaticInitialiser)
{
    auto run = [](const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromLatin1(p.readAllStandardOutput());
    };
    const QString file = QStringLiteral(KORVA_MODULE_FILE);
    std::map<qulonglong, QString> names;
    for (const QString &line : run(QStringLiteral("nm"), {file}).split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() == 3) names[parts[0].toULongLong(nullptr, 16)] = parts[2];
    }
    // "objdump -s" lists the section as 16-byte rows of little-endian 8-byte
    // entries: up to four words of hex, then the bytes as text, which a byte
    // 0x20 splits into words that can look like hex ones.
    QStringList initialisers;
    for (const QString &line : run(QStringLiteral("objdump"), {QStringLiteral("-s"), QStringLiteral("-j"),
                                                              QStringLiteral(".init_array"), file})
                                   .split(QLatin1Char('\n'))) {
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        if (parts.size() < 3 || parts[0].size() < 4 || parts[1].size() != 8) continue;
        for (int word = 1; word <= 3 && word + 1 < parts.size() && parts[word].size() == 8; word += 2) {
            QByteArray bytes = QByteArray::fromHex((parts[word] + parts[word + 1]).toLatin1());
            std::reverse(bytes.begin(), bytes.end());
            initialisers << names[bytes.toHex().toULongLong(nullptr, 16)];
        }
    }
    ASSERT_GE(initialisers.size(), 2) << initialisers.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(initialisers.last(), QStringLiteral("_GLOBAL__sub_I_module_load.cpp"))
        << initialisers.join(QLatin1Char(' ')).toStdString();
}

// The request of a user from end to end: the host hands its connection over,
// the window opens modally, a period is opened, the labour rate of one of its
// production lines changed, the period saved and the window closed.
TEST_P(ModuleLibrary, ChangesAProductionLineRateThroughTheExports)
{
    test::HostSide host(GetParam());
    host.writeSession();
    LoadedModule module;
    const KorvaHostHandle unknown{99, &host};
    EXPECT_THROW(module->DBSync(unknown), std::exception) << "failures reach the host as exceptions";
    host.writeSession();
    module->DBSync(host.handle());
    EXPECT_EQ(host.number("SELECT COUNT(*) FROM KORVA.KORVA_SESSION"), 0) << "the module consumed the session rows";

    // Period 13: unit 1 from 01/12/2025, open, with production lines.
    data::Query lines(host.db().connection());
    lines.sql().setText(
        "SELECT bl.ID_BASE_CUSTO_LINHA, bl.ID_LINHA, bl.MOD_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA bl "
        "JOIN KORVA_PCP.LINHA_PRODUCAO lp ON lp.ID_LINHA_PRODUCAO = bl.ID_LINHA AND lp.CODIGO_EMPRESA = 1 "
        "WHERE bl.ID_BASE_CUSTO = 13 ORDER BY bl.ID_BASE_CUSTO_LINHA");
    lines.open();
    ASSERT_GE(lines.recordCount(), 2);
    const double changedLine = lines.field(0).asFloat();
    const QString changedCode = QString::fromStdString(lines.field(1).asText());
    lines.next();
    const QString otherCode = QString::fromStdString(lines.field(1).asText());
    const std::string rateOfLine =
        "SELECT MOD_LINHA FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = " + data::Value(changedLine).toText();

    bool detailsSeen = false;
    double rateBeforeSave = -1;
    auto inDetails = [&] {
        QWidget *details = awaitWindow(QStringLiteral("F_ParametrosCusteioUnidadesDetalhe"));
        ASSERT_NE(details, nullptr);
        detailsSeen = true;
        auto *tabs = child<QTabWidget>(details, "pgLinhas");
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentWidget(child(details, "tbProducao"));
        auto *grid = child<QAbstractItemView>(details, "grdProducao");
        ASSERT_NE(grid, nullptr);
        const int code = columnTitled(grid, QStringLiteral("Código"));
        const int labour = columnTitled(grid, QStringLiteral("M.O."));
        const QModelIndex cell = grid->model()->index(rowWhere(grid, code, changedCode), labour);
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid) << "the cell's editor opened";
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("12,345"));
        // Moving to another line posts the row, which is written at once.
        grid->setCurrentIndex(grid->model()->index(rowWhere(grid, code, otherCode), labour));
        rateBeforeSave = host.number(rateOfLine);
        child<QAbstractButton>(details, "B_Grava")->click();
        EXPECT_FALSE(details->isVisible()) << "saving closes the window";
    };
    openPeriod13(module, inDetails);

    EXPECT_TRUE(detailsSeen);
    EXPECT_DOUBLE_EQ(rateBeforeSave, 12.345) << "the line was written when the row was left";
    EXPECT_DOUBLE_EQ(host.number(rateOfLine), 12.345);
    EXPECT_EQ(host::visibleWindow(QStringLiteral("F_ParametrosCusteio")), nullptr);

    module.LibExit();
    EXPECT_EQ(test::moduleObjectsAlive(), std::vector<std::string>{}) << "LibExit destroys the module's objects";
    EXPECT_DOUBLE_EQ(host.number(rateOfLine), 12.345) << "the host's connection stays open";
}

// The other parameters of a period from end to end: a market added to the
// period, an exception of one of its products typed by code, the period
// saved; another connection reads them back.
TEST_P(ModuleLibrary, AddsAMarketAndAProductExceptionThroughTheExports)
{
    test::HostSide host(GetParam());
    host.writeSession();
    LoadedModule module;
    module->DBSync(host.handle());
    const std::string ofMarket = " WHERE ID_BASE_CUSTO = 13 AND ID_MERCADO = 6";
    ASSERT_EQ(host.number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_MERCADO" + ofMarket), 0);
    const double product = host.number("SELECT MIN(SEQUENCIAL_PRODUTO) FROM KORVA_VEN.PRODUTO");
    const QString code = QString::number(
        host.number("SELECT CODIGO_PRODUTO FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = " +
                    data::Value(product).toText()),
        'f', 0);

    // Types into the cell of `column` of the grid's current row through the cell's own editor.
    const auto typeInCell = [](QAbstractItemView *grid, const QString &title, const std::function<void(QWidget *)> &type) {
        const QModelIndex cell = grid->currentIndex().siblingAtColumn(columnTitled(grid, title));
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid) << "the cell's editor opened";
        type(editor);
        QTest::keyClick(editor, Qt::Key_Tab);
    };
    bool saved = false;
    auto inDetails = [&] {
        QWidget *details = awaitWindow(QStringLiteral("F_ParametrosCusteioUnidadesDetalhe"));
        ASSERT_NE(details, nullptr);
        auto *markets = child<QAbstractItemView>(details, "grdOutrosParametrosMercado");
        ASSERT_NE(markets, nullptr);
        child<QAbstractButton>(details, "btnOutrosParametrosAddMercado")->click();
        typeInCell(markets, QStringLiteral("Mercado"), [](QWidget *editor) {
            auto *list = qobject_cast<QComboBox *>(editor);
            ASSERT_NE(list, nullptr);
            list->setCurrentIndex(list->findText(QStringLiteral("EXPORTACAO UNIAO EUROPEIA")));
        });
        typeInCell(markets, QStringLiteral("ICMS"), [](QWidget *editor) { QTest::keyClicks(editor, QStringLiteral("12,5")); });

        child<QAbstractButton>(details, "btnOutrosParametrosAddProdExcecoes")->click();
        auto *exceptions = child<QAbstractItemView>(details, "grdOutrosParametrosExcecoes");
        ASSERT_NE(exceptions, nullptr);
        typeInCell(exceptions, QStringLiteral("Produto"), [&](QWidget *editor) { QTest::keyClicks(editor, code); });
        typeInCell(exceptions, QStringLiteral("ICMS"), [](QWidget *editor) { QTest::keyClicks(editor, QStringLiteral("4")); });
        child<QAbstractButton>(details, "B_Grava")->click();
        saved = !details->isVisible();
    };
    openPeriod13(module, inDetails);
    EXPECT_TRUE(saved);
    module.LibExit();

    auto second = host.open();
    const auto read = [&](const std::string &sql) {
        data::Query q(second->connection());
        q.sql().setText(sql);
        q.open();
        return q.isEmpty() ? -1.0 : q.field(0).asFloat();
    };
    EXPECT_EQ(read("SELECT ICMS FROM KORVA_CST.BASE_CUSTO_MERCADO" + ofMarket), 12.5);
    EXPECT_EQ(read("SELECT ICMS_DEB FROM KORVA_CST.PRODUTO_MERCADO" + ofMarket + " AND ID_PRODUTO = " +
                   data::Value(product).toText()),
              4);
}

TEST_P(ModuleLibrary, GridWindowsSpeakTheSessionLanguage)
{
    test::HostSide host(GetParam());
    const struct {
        const char *language;  // nullptr: no LANGUAGE row
        const char *locate, *exit;
    } cases[] = {
        {"2", "En&contra", "&Salir"},
        {nullptr, "&Localiza", "&Sair"},
        {"3", "&Find", "E&xit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language ? c.language : "(no row)");
        std::vector<host::SessionParam> params = {{"USER NAME", "ANA.SILVA"}};
        if (c.language) params.push_back({"LANGUAGE", c.language});
        host.db().writeSessionParams(params);
        LoadedModule module;
        module->DBSync(host.handle());
        module->Ex_F_ParametrosCusteio(false);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the call returned with the window shown";
        QWidget *main = awaitWindow(QStringLiteral("F_ParametrosCusteio"));
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(child<QAbstractButton>(main, "B_Localiza")->text(), QString::fromUtf8(c.locate));
        EXPECT_EQ(child<QAbstractButton>(main, "B_Sair")->text(), QString::fromUtf8(c.exit));
        QWidget *details = child(main, "F_ParametrosCusteioUnidadesDetalhe");
        EXPECT_EQ(child<QAbstractButton>(details, "B_Sair")->text(), QString::fromUtf8(c.exit));
        module.LibExit();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ModuleLibrary, ::testing::ValuesIn(test::backends()), test::BackendName());

TEST(HostProgram, NeverShowsThePassword)
{
    EXPECT_EQ(host::withoutSecrets("host=db.example port=5432 dbname=erp user=ANA.SILVA password=s3gr3d0 sslpassword=x"),
              "user='ANA.SILVA' dbname='erp' host='db.example' port='5432'");
    EXPECT_EQ(host::withoutSecrets("postgresql://ana:s3gr3d0@db.example/erp"), "user='ana' dbname='erp' host='db.example'");
    EXPECT_EQ(host::withoutSecrets("password='it''s"), "") << "an unreadable string gives nothing away";

    EXPECT_TRUE(host::holdsSecret("host=db.example password=s3gr3d0"));
    EXPECT_TRUE(host::holdsSecret("postgresql://ana:s3gr3d0@db.example/erp"));
    EXPECT_FALSE(host::holdsSecret("host=db.example dbname=erp user=ANA.SILVA"));

    // A password on the command line is refused before anything connects, and
    // so are a user and a company that are no login and no company code; a
    // server that cannot be reached is told, the password never.
    const struct {
        QStringList arguments;
        const char *says;
    } cases[] = {
        {{"--pg", "host=127.0.0.1 port=1 dbname=erp password=s3gr3d0 connect_timeout=2"}, "PGPASSWORD"},
        {{"--pg", "postgresql://ana:s3gr3d0@127.0.0.1:1/erp"}, "PGPASSWORD"},
        {{"--user", QString(31, QLatin1Char('A'))}, "--user"},
        {{"--user", "ana'; drop"}, "--user"},
        {{"--company", "NaN"}, "--company"},
        {{"--company", "1.5"}, "--company"},
        {{"--pg", "host=127.0.0.1 port=1 dbname=erp connect_timeout=2"}, "cannot connect"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess host;
        host.start(QStringLiteral(KORVA_HOST_FILE), c.arguments);
        ASSERT_TRUE(host.waitForFinished(30000));
        const QByteArray output = host.readAllStandardOutput() + host.readAllStandardError();
        EXPECT_NE(host.exitCode(), 0);
        EXPECT_TRUE(output.contains("korva-host:")) << output.toStdString();
        EXPECT_TRUE(output.contains(c.says)) << output.toStdString();
        EXPECT_FALSE(output.contains("s3gr3d0")) << output.toStdString();
    }
}

TEST(HostProgram, TakesPicturesOfTheWindowAndOfAPeriod)
{
    test::DemoDatabase demo;
    test::TempDir out;
    const QString file = QString::fromStdString((out.path() / "parametros.png").string());
    QProcess host;
    host.start(QStringLiteral(KORVA_HOST_FILE), {QStringLiteral("--sqlite"), QString::fromStdString(demo.folder()),
                                                 QStringLiteral("--screenshot"), file, QStringLiteral("--period"),
                                                 QStringLiteral("13")});
    ASSERT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    const QImage main(file);
    const QImage details(host::detailsFileName(file));
    const QImage icms(host::icmsFileName(file));
    EXPECT_GE(main.width(), 600);
    EXPECT_GE(details.width(), 600);
    EXPECT_GE(icms.width(), 400);
    // A period named by its unit and month, as a user knows it.
    const QString byMonth = QString::fromStdString((out.path() / "mes.png").string());
    host.start(QStringLiteral(KORVA_HOST_FILE), {QStringLiteral("--sqlite"), QString::fromStdString(demo.folder()),
                                                 QStringLiteral("--screenshot"), byMonth, QStringLiteral("--period"),
                                                 QStringLiteral("2:12/2025")});
    ASSERT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    EXPECT_GE(QImage(host::detailsFileName(byMonth)).width(), 600);
    EXPECT_EQ(host::detailsFileName(QStringLiteral("docs/a.b/janela.png")), QStringLiteral("docs/a.b/janela-periodo.png"));
    EXPECT_EQ(host::detailsFileName(QStringLiteral("janela")), QStringLiteral("janela-periodo"));
    EXPECT_EQ(host::icmsFileName(QStringLiteral("docs/janela.png")), QStringLiteral("docs/janela-icms.png"));
}
