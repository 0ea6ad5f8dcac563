/*
 * Holds the connection Data_Base, the settings it is built from and the translated grid texts.
 * Construction fills in the driver and the shipped parameters, hooks Database1AfterConnect to the
 * connection and loads the texts. When the connection opens by itself, the hook prepares the
 * database session. When the host's connection is adopted instead, the text from
 * LeParametrosSessao replaces the shipped parameters.
 */
#include "session/data_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "data/query.h"
#include "data/value.h"

namespace korva::session {

double parameterNumber(const std::string &text, double fallback)
{
    // Works on a copy: "1,5" is parsed as 1.5 while the caller's text keeps its comma.
    std::string t = text;
    // The user's format writes a decimal comma; both are read.
    for (char &c : t)
        if (c == ',') c = '.';
    if (auto n = data::parseNumber(t)) return *n;
    return fallback;
}

TDataModule_Library::TDataModule_Library(QObject *owner, ModuleSettings settings)
    : QObject(owner), settings_(std::move(settings)), database_(std::make_unique<data::Connection>("Data_Base"))
{
    setObjectName(QStringLiteral("DataModule_Library"));
    database_->setDriverName(settings_.driver.toStdString());
    database_->setParams(shippedParams(settings_));
    // The lambda holds this, so it is valid only as long as the data module, which also owns the
    // connection that calls it.
    database_->afterConnect = [this](data::Connection &db) { Database1AfterConnect(db); };
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    database_->close();
}

std::vector<std::string> TDataModule_Library::shippedParams(const ModuleSettings &s)
{
    std::vector<std::string> p = {
        "SERVER NAME=" + s.serverName.toStdString(),
        "USER NAME=" + s.userName.toStdString(),
        "PASSWORD=" + s.password.toStdString(),
        "NET PROTOCOL=TNS",
        "OPEN MODE=READ/WRITE",
        "SCHEMA CACHE SIZE=8",
        "LANGDRIVER=BLLT1PT0",
        "SQLQRYMODE=SERVER",
        "SQLPASSTHRU MODE=SHARED AUTOCOMMIT",
        "SCHEMA CACHE TIME=-1",
        "MAX ROWS=-1",
        "BATCH COUNT=200",
        "ENABLE SCHEMA CACHE=FALSE",
        "SCHEMA CACHE DIR=",
        "ENABLE BCD=FALSE",
        "ENABLE INTEGERS=FALSE",
        "LIST SYNONYMS=NONE",
        "ROWSET SIZE=20",
        "BLOBS TO CACHE=6144",
        "BLOB SIZE=8192",
        "DEFAULT COMPANY=1",
    };
    // The entry is left out altogether when no extension is set, rather than passed with an empty
    // value.
    if (!s.sqliteExtension.isEmpty()) p.push_back("SQLITE EXTENSION=" + s.sqliteExtension.toStdString());
    return p;
}

std::string TDataModule_Library::LeParametrosSessao()
{
    data::Query q(*database_);
    q.sql().add("select * from korva.korva_session where name like '*BDE*%' order by n_value");
    q.open();
    std::string text;
    for (q.first(); !q.eof(); q.next()) {
        std::string name = q.fieldByName("name").asText();
        // Searches from the front again after each erase until no marker is left; a row
        // *BDE*LANGUAGE with value 2 becomes the line LANGUAGE=2.
        for (std::size_t at; (at = name.find("*BDE*")) != std::string::npos;) name.erase(at, 5);
        text += name + "=" + q.fieldByName("c_value").asText() + "\n";
    }
    q.close();
    q.sql().clear();
    // Uses the same pattern as the select, and runs only after the loop has copied the rows into
    // the text.
    q.sql().add("delete from korva.korva_session where name like '*BDE*%'");
    q.execute();
    return text;
}

void TDataModule_Library::SetEmpresa(double codigoEmpresa)
{
    data::Query q(*database_);
    q.sql().add(database_->dialect().callProcedure("KORVA.PKG_KORVA.SET_EMPRESA", ":empresa"));
    q.param("empresa").setFloat(codigoEmpresa);
    q.execute();
}

void TDataModule_Library::Database1AfterConnect(data::Connection &db)
{
    data::Query q(db);
    const std::string role = db.dialect().enableRole("KORVA_USER");
    // An empty text means that this dialect has no role statement to run. Otherwise the role is
    // enabled before the two procedure calls below.
    if (!role.empty()) {
        q.sql().add(role);
        q.execute();
    }
    q.sql().clear();
    q.sql().add(db.dialect().callProcedure("KORVA.SET_NLS_PARAMETERS", ""));
    q.execute();
    q.sql().clear();
    q.sql().add(db.dialect().callProcedure("KORVA.PKG_KORVA.SET_EMPRESA", ":empresa"));
    // A DEFAULT COMPANY that is no number falls back to company 1.
    q.param("empresa").setFloat(parameterNumber(db.param("DEFAULT COMPANY"), 1));
    q.execute();
}

QString TDataModule_Library::localizerFile()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("traducaodevexpress.ini"));
}

void TDataModule_Library::DataModuleCreate()
{
    const QString file = localizerFile();
    if (!QFileInfo::exists(file)) return;
    // [Languages] lists the file's languages; the texts of the one at position 1
    // (counting from 0) are used: a section of id=text lines named after it.
    QSettings ini(file, QSettings::IniFormat);
    const QStringList languages = ini.value(QStringLiteral("Languages/List")).toStringList();
    // Position 1 needs at least two entries; with fewer, the localizer stays empty.
    if (languages.size() < 2) return;
    ini.beginGroup(languages.at(1));
    for (const QString &id : ini.childKeys()) localizer_.insert(id, ini.value(id).toString());
}

}  // namespace korva::session
