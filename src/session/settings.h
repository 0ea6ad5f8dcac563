#pragma once
// The module's own settings: how it opens a connection by itself when the host
// did not hand it one. The module ships no values; they come from an INI file.

#include <QString>

namespace korva::session {

struct ModuleSettings {
    QString driver = QStringLiteral("SQLITE");  // SQLITE or POSTGRES
    QString serverName;                         // database folder, or PostgreSQL connection string
    QString userName;
    QString password;
    QString rolePassword;
    QString sqliteExtension;                    // the ERP's routines for a SQLite folder
};

// The file: KORVA_MODULE_SETTINGS when set, else "parametros_custeio.ini" in the
// host executable's folder. A missing file gives empty settings.
QString settingsFile();
ModuleSettings readSettings(const QString &file = settingsFile());

}  // namespace korva::session
