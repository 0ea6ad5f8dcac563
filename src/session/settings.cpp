/*
 * Finds the module's INI file and reads its Conexao section into ModuleSettings, which the data
 * module uses to set up its own connection.
 */
#include "session/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace korva::session {

QString settingsFile()
{
    const QByteArray env = qgetenv("KORVA_MODULE_SETTINGS");
    // An empty variable counts as unset.
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("parametros_custeio.ini"));
}

ModuleSettings readSettings(const QString &file)
{
    ModuleSettings s;
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Conexao"));
    // The struct's default driver applies when the key is absent. Upper-casing lets the file say
    // "postgres" for POSTGRES.
    s.driver = ini.value(QStringLiteral("Driver"), s.driver).toString().toUpper();
    s.serverName = ini.value(QStringLiteral("ServerName")).toString();
    s.userName = ini.value(QStringLiteral("UserName")).toString();
    s.password = ini.value(QStringLiteral("Password")).toString();
    s.rolePassword = ini.value(QStringLiteral("RolePassword")).toString();
    s.sqliteExtension = ini.value(QStringLiteral("SqliteExtension")).toString();
    return s;
}

}  // namespace korva::session
