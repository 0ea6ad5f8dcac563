// korva-host: a small ERP host for the costing-parameters module. It opens the
// ERP database, logs the user and company in, leaves the connection parameters
// in the session table, loads the module and drives it through its exports.

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "data/query.h"
#include "host/host_database.h"
#include "host/module_library.h"
#include "host/screenshot.h"

using namespace korva;

namespace {

struct Options {
    QString sqliteFolder = QStringLiteral("demo-db");
    QString conninfo;  // PostgreSQL; may hold a password: never printed
    QString user = QStringLiteral("ANA.SILVA");
    std::optional<double> company;
    int language = 1;
    bool modal = true;
    QString module;
    QString screenshot;
    std::optional<double> period;
};

[[noreturn]] void usageError(QCommandLineParser &parser, const QString &message)
{
    std::fprintf(stderr, "korva-host: %s\n\n%s", qPrintable(message), qPrintable(parser.helpText()));
    std::exit(2);
}

Options parseOptions(const QApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opens the costing-parameters window of the ERP module."));
    parser.addHelpOption();
    const QCommandLineOption sqlite(QStringLiteral("sqlite"), QStringLiteral("ERP database folder (default demo-db)."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption pg(QStringLiteral("pg"), QStringLiteral("PostgreSQL connection string instead of a folder."),
                                QStringLiteral("CONNINFO"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("ERP user (default ANA.SILVA)."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption company(QStringLiteral("company"),
                                     QStringLiteral("Company of the session (default: the user's company)."),
                                     QStringLiteral("CODE"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("1 Portuguese (default), 2 Spanish, 3 English."),
                                      QStringLiteral("1|2|3"));
    const QCommandLineOption modal(QStringLiteral("modal"), QStringLiteral("Open the window modally (default)."));
    const QCommandLineOption nonModal(QStringLiteral("non-modal"), QStringLiteral("Open the window without waiting."));
    const QCommandLineOption module(QStringLiteral("module"),
                                    QStringLiteral("The module library (default: next to this program)."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the window to FILE and exit; with --period also the period's details window "
                       "to FILE with -periodo before the extension, and its ICMS dialog with -icms."),
        QStringLiteral("FILE"));
    const QCommandLineOption period(QStringLiteral("period"),
                                    QStringLiteral("With --screenshot: the period (ID_BASE_CUSTO) to open."),
                                    QStringLiteral("ID"));
    parser.addOptions({sqlite, pg, user, company, language, modal, nonModal, module, screenshot, period});
    parser.process(app);

    Options o;
    if (parser.isSet(sqlite) && parser.isSet(pg)) usageError(parser, QStringLiteral("--sqlite and --pg exclude each other"));
    if (parser.isSet(sqlite)) o.sqliteFolder = parser.value(sqlite);
    if (parser.isSet(pg)) o.conninfo = parser.value(pg);
    if (parser.isSet(user)) o.user = parser.value(user).trimmed().toUpper();
    if (o.user.isEmpty()) usageError(parser, QStringLiteral("--user needs a name"));
    if (parser.isSet(company)) {
        bool ok = false;
        o.company = parser.value(company).toDouble(&ok);
        if (!ok) usageError(parser, QStringLiteral("--company needs a number"));
    }
    if (parser.isSet(language)) {
        bool ok = false;
        o.language = parser.value(language).toInt(&ok);
        if (!ok || o.language < 1 || o.language > 3) usageError(parser, QStringLiteral("--language is 1, 2 or 3"));
    }
    if (parser.isSet(modal) && parser.isSet(nonModal)) usageError(parser, QStringLiteral("--modal or --non-modal, not both"));
    o.modal = !parser.isSet(nonModal);
    o.module = parser.isSet(module) ? parser.value(module) : host::ModuleLibrary::besideExecutable();
    o.screenshot = parser.value(screenshot);
    if (parser.isSet(period)) {
        if (o.screenshot.isEmpty()) usageError(parser, QStringLiteral("--period goes with --screenshot"));
        bool ok = false;
        o.period = parser.value(period).toDouble(&ok);
        if (!ok) usageError(parser, QStringLiteral("--period needs a number"));
    }
    if (!o.screenshot.isEmpty() && !o.modal) usageError(parser, QStringLiteral("--screenshot opens the window modally"));
    return o;
}

// The period's unit and start as the periods grid shows them.
host::PeriodRow periodRow(data::Connection &db, double id)
{
    data::Query q(db);
    q.sql().setText("SELECT ID_UNIDADE, DATA_INICIAL FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :id");
    q.param("id").setFloat(id);
    q.open();
    if (q.isEmpty()) throw std::runtime_error("no period " + data::Value(id).toText() + " in KORVA_CST.BASE_CUSTO");
    int year, month, day, hour, minute, second, msec;
    q.field(1).asDateTime().toParts(year, month, day, hour, minute, second, msec);
    return {QString::fromStdString(q.field(0).asText()), QString::asprintf("%02d/%02d/%04d", day, month, year)};
}

int run(QApplication &app, const Options &o)
{
    std::unique_ptr<host::HostDatabase> db = o.conninfo.isEmpty()
                                                 ? host::HostDatabase::openSqlite(o.sqliteFolder.toStdString())
                                                 : host::HostDatabase::openPostgres(o.conninfo.toStdString(),
                                                                                    o.user.toStdString());
    const std::string user = o.user.toStdString();
    const double company = o.company ? *o.company : db->companyOfUser(user, 1);
    db->logIn(user, company);
    db->writeSessionParams(host::sessionParams(*db, user, company, o.language));

    std::optional<host::WindowCapture> capture;
    if (!o.screenshot.isEmpty()) {
        std::optional<host::PeriodRow> period;
        if (o.period) period = periodRow(db->connection(), *o.period);
        capture.emplace(o.screenshot, period);
    }

    host::ModuleLibrary module(o.module);
    module.DBSync(db->handle());
    if (capture) capture->schedule();
    int status = 0;
    try {
        module.Ex_F_ParametrosCusteio(o.modal);
        if (!o.modal) status = app.exec();
    } catch (...) {
        module.LibExit();
        throw;
    }
    module.LibExit();
    if (capture && !capture->failure().isEmpty()) {
        std::fprintf(stderr, "korva-host: screenshot failed: %s\n", qPrintable(capture->failure()));
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korva-host"));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const Options options = parseOptions(app);
    try {
        return run(app, options);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korva-host: %s\n", e.what());
        return 1;
    }
}
