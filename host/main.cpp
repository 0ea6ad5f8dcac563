// korva-host: a small ERP host for the costing-parameters module. It opens the
// ERP database, logs the user and company in, leaves the connection parameters
// in the session table, loads the module and drives it through its exports.

#include <QApplication>
#include <QCommandLineParser>
#include <QInputDialog>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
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

// What the command line asked for, with the defaults that hold when an option is absent. An empty
// conninfo means the SQLite folder is used, and an unset company means it is looked up from the
// user once the database is open.
struct Options {
    QString sqliteFolder = QStringLiteral("demo-db");
    QString conninfo;  // PostgreSQL; may hold a password: never printed
    QString user = QStringLiteral("ANA.SILVA");
    std::optional<double> company;
    int language = 1;
    bool modal = true;
    QString module;
    QString screenshot;
    QString period;  // ID_BASE_CUSTO, or UNIT:MM/YYYY
};

// An ERP login as KORVA.USUARIO holds it.
bool validUser(const QString &user)
{
    // The test accepts plain ASCII capitals only, so the caller has to turn the name to upper case
    // first. Accented letters and inner spaces are refused.
    if (user.isEmpty() || user.size() > 30) return false;
    return std::all_of(user.begin(), user.end(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
    });
}

// The password of `user`, asked in a dialog; empty when there is no one to ask.
std::string askPassword(const QString &user)
{
    // These platforms show nothing on a screen, so a dialog would wait for an answer that cannot
    // come.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        return {};
    bool ok = false;
    const QString password =
        QInputDialog::getText(nullptr, QStringLiteral("korva-host"), QStringLiteral("Senha de %1:").arg(user),
                              QLineEdit::Password, {}, &ok);
    // Cancelling gives the same empty text as having no screen; run() then reports the original
    // connection failure.
    return ok ? password.toStdString() : std::string();
}

// Prints the message and the help text, then ends the process with status 2, which sets bad usage
// apart from the status 1 of a failed run. As it does not return, parseOptions can go on after
// each call as if the check had passed.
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
    const QCommandLineOption period(
        QStringLiteral("period"),
        QStringLiteral("With --screenshot: the period to open, by its key (ID_BASE_CUSTO) or by unit and month "
                       "(2:12/2025)."),
        QStringLiteral("ID|UNIT:MM/YYYY"));
    parser.addOptions({sqlite, pg, user, company, language, modal, nonModal, module, screenshot, period});
    // Handles --help and unknown options by itself and ends the process in those cases, so the
    // code below sees only options that were declared.
    parser.process(app);

    Options o;
    if (parser.isSet(sqlite) && parser.isSet(pg)) usageError(parser, QStringLiteral("--sqlite and --pg exclude each other"));
    if (parser.isSet(sqlite)) o.sqliteFolder = parser.value(sqlite);
    if (parser.isSet(pg)) {
        o.conninfo = parser.value(pg);
        // Anything on the command line shows in every user's process list.
        if (host::holdsSecret(o.conninfo.toStdString()))
            usageError(parser, QStringLiteral("--pg must not hold the password: it would show in the process list. "
                                              "Give it in PGPASSWORD or the password file (~/.pgpass), or leave "
                                              "it out and the host asks for it"));
    }
    // Trimmed and raised to capitals before the check, so " ana.silva " is accepted as ANA.SILVA.
    if (parser.isSet(user)) o.user = parser.value(user).trimmed().toUpper();
    if (!validUser(o.user))
        usageError(parser, QStringLiteral("--user needs an ERP login: 1 to 30 letters, digits, '.', '_' or '-'"));
    if (parser.isSet(company)) {
        bool ok = false;
        const double code = parser.value(company).toDouble(&ok);
        // The code travels as a double, so it must be a positive whole number: 2 passes, while 1.5
        // differs from its floor of 1 and is refused. The limit of 1e15 stays below 2^53, under
        // which a double holds whole numbers exactly. The finite test refuses "inf" and "nan",
        // which may parse as numbers.
        if (!ok || !std::isfinite(code) || code <= 0 || code != std::floor(code) || code > 1e15)
            usageError(parser, QStringLiteral("--company needs a company code (a whole number)"));
        o.company = code;
    }
    if (parser.isSet(language)) {
        bool ok = false;
        o.language = parser.value(language).toInt(&ok);
        if (!ok || o.language < 1 || o.language > 3) usageError(parser, QStringLiteral("--language is 1, 2 or 3"));
    }
    if (parser.isSet(modal) && parser.isSet(nonModal)) usageError(parser, QStringLiteral("--modal or --non-modal, not both"));
    o.modal = !parser.isSet(nonModal);
    o.module = parser.isSet(module) ? parser.value(module) : host::ModuleLibrary::besideExecutable();
    // Read before --period, whose check depends on it. It is empty when the option was not given.
    o.screenshot = parser.value(screenshot);
    if (parser.isSet(period)) {
        if (o.screenshot.isEmpty()) usageError(parser, QStringLiteral("--period goes with --screenshot"));
        o.period = parser.value(period).trimmed();
        // Accepts digits alone, or digits, a colon, two digits, a slash and four digits. periodRow
        // relies on this form when it splits the text and turns the pieces into numbers. Only the
        // shape is checked here, not whether the month exists.
        static const QRegularExpression form(QStringLiteral("^(\\d+|\\d+:\\d{2}/\\d{4})$"));
        if (!form.match(o.period).hasMatch())
            usageError(parser, QStringLiteral("--period needs a key (24) or a unit and month (2:12/2025)"));
    }
    // The capture steps are built around calls that block while a window is open, so a picture
    // needs the modal form.
    if (!o.screenshot.isEmpty() && !o.modal) usageError(parser, QStringLiteral("--screenshot opens the window modally"));
    return o;
}

// The period's unit and start as the periods grid shows them; the period named
// by its key or by its unit and month ("2:12/2025").
host::PeriodRow periodRow(data::Connection &db, const QString &period)
{
    data::Query q(db);
    // The colon tells the two forms apart. For "2:12/2025" it is at index 1, so the unit is "2"
    // and the month text "12/2025"; "24" has no colon and is taken as a key.
    const qsizetype colon = period.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        q.sql().setText("SELECT ID_UNIDADE, DATA_INICIAL FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :id");
        q.param("id").setFloat(period.toDouble());
    } else {
        q.sql().setText("SELECT ID_UNIDADE, DATA_INICIAL FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = :unidade "
                        "AND PERIODO = :mes");
        q.param("unidade").setFloat(period.left(colon).toDouble());
        q.param("mes").setText(period.mid(colon + 1).toStdString());
    }
    q.open();
    // Thrown here, the error reaches main() before the module is loaded, so a mistyped period ends
    // the run without opening a window.
    if (q.isEmpty()) throw std::runtime_error("no period " + period.toStdString() + " in KORVA_CST.BASE_CUSTO");
    int year, month, day, hour, minute, second, msec;
    q.field(1).asDateTime().toParts(year, month, day, hour, minute, second, msec);
    // The date is written as dd/mm/yyyy with leading zeros, for example 01/12/2025, because
    // findGridRow compares it as text with what the grid shows.
    return {QString::fromStdString(q.field(0).asText()), QString::asprintf("%02d/%02d/%04d", day, month, year)};
}

int run(QApplication &app, const Options &o)
{
    // Declared first so that it is destroyed last: the module works on this connection, and the
    // connection must stay open until LibExit has run.
    std::unique_ptr<host::HostDatabase> db;
    if (o.conninfo.isEmpty()) {
        db = host::HostDatabase::openSqlite(o.sqliteFolder.toStdString());
    } else {
        try {
            // The first attempt passes no password, which leaves libpq to find one in the
            // environment or the password file.
            db = host::HostDatabase::openPostgres(o.conninfo.toStdString(), o.user.toStdString());
        } catch (const std::exception &e) {
            // No password in the environment or the password file: the user types it.
            if (!host::needsPassword(e) || !o.screenshot.isEmpty()) throw;
            const std::string password = askPassword(o.user);
            // A bare throw inside the handler passes on the first failure, so the user reads why
            // the server refused the login. A second failure, with a typed password, is not caught
            // here and goes to main().
            if (password.empty()) throw;
            db = host::HostDatabase::openPostgres(o.conninfo.toStdString(), o.user.toStdString(), password);
        }
    }
    const std::string user = o.user.toStdString();
    // A company given on the command line wins over the user's own; company 1 serves when neither
    // exists.
    const double company = o.company ? *o.company : db->companyOfUser(user, 1);
    db->logIn(user, company);
    // The rows have to be in the session table before the module is given the connection, as it
    // takes its parameters from there.
    db->writeSessionParams(host::sessionParams(*db, user, company, o.language));

    std::optional<host::WindowCapture> capture;
    if (!o.screenshot.isEmpty()) {
        std::optional<host::PeriodRow> period;
        if (!o.period.isEmpty()) period = periodRow(db->connection(), o.period);
        // The capture lives in this function's scope, outside the try block, so it outlasts the
        // module call during which its timers fire, and its result can still be read afterwards.
        capture.emplace(o.screenshot, period);
    }

    host::ModuleLibrary module(o.module);
    module.DBSync(db->handle());
    // This only queues a timer. The capture starts once the event loop of the modal window opened
    // below is running, so it must be queued before that call blocks.
    if (capture) capture->schedule();
    int status = 0;
    try {
        module.Ex_F_ParametrosCusteio(o.modal);
        // A non-modal open returns without waiting, so the application's own event loop keeps the
        // window alive; its exit code becomes the status.
        if (!o.modal) status = app.exec();
    } catch (...) {
        // LibExit has to run on the failing path too, while db is still open; the exception then
        // goes on to main().
        module.LibExit();
        throw;
    }
    module.LibExit();
    // A failed picture turns the run into a failure even though the window itself opened and
    // closed normally.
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
    // Set before the module is loaded, so that QLocale objects made by default afterwards use
    // Brazilian Portuguese forms.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Parsing needs the application object, both for its arguments and for the folder of the
    // default module path.
    const Options options = parseOptions(app);
    try {
        return run(app, options);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korva-host: %s\n", e.what());
        return 1;
    }
}
