#pragma once
// The host's side of a test: a demo ERP database opened the way korva-host
// opens it, with the user logged in and the session rows written.

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "data/query.h"
#include "host/host_database.h"
#include "support/demo_database.h"

namespace korva::test {

class HostSide {
public:
    explicit HostSide(const std::string &backend = "sqlite", const std::string &user = "ANA.SILVA")
        : demo_(backend == "postgres" ? std::make_unique<DemoDatabase>(Backend::Postgres)
                                      : std::make_unique<DemoDatabase>()),
          user_(user)
    {
        db_ = open();
        db_->logIn(user_, db_->companyOfUser(user_, 1));
    }

    // Another connection of the host to the same database, its own session.
    std::unique_ptr<host::HostDatabase> open() const
    {
        return demo_->backend() == Backend::Postgres ? host::HostDatabase::openPostgres(demo_->conninfo(), user_)
                                                     : host::HostDatabase::openSqlite(demo_->folder());
    }

    host::HostDatabase &db() { return *db_; }
    KorvaHostHandle handle() const { return db_->handle(); }

    // The session rows korva-host writes, in Portuguese unless told.
    void writeSession(int language = 1)
    {
        db_->writeSessionParams(host::sessionParams(*db_, user_, db_->companyOfUser(user_, 1), language));
    }

    double number(const std::string &sql)
    {
        data::Query q(db_->connection());
        q.sql().setText(sql);
        q.open();
        return q.isEmpty() ? -1 : q.field(0).asFloat();
    }

private:
    std::unique_ptr<DemoDatabase> demo_;
    std::string user_;
    std::unique_ptr<host::HostDatabase> db_;
};

// The visible top-level window with this name.
inline QWidget *shownWindow(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// The names of the top-level objects alive now, windows and the data module.
inline std::vector<std::string> moduleObjectsAlive()
{
    static const char *names[] = {"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                                  "F_PesquisaGlobal5Report", "F_Erro", "F_ParametrosCusteio",
                                  "F_ParametrosCusteioUnidadesDetalhe"};
    std::vector<std::string> alive;
    for (QWidget *w : QApplication::allWidgets())
        for (const char *n : names)
            if (w->objectName() == QLatin1String(n)) alive.emplace_back(n);
    if (QCoreApplication::instance()->findChild<QObject *>(QStringLiteral("DataModule_Library"),
                                                           Qt::FindDirectChildrenOnly))
        alive.emplace_back("DataModule_Library");
    return alive;
}

}  // namespace korva::test
