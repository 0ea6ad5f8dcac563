#pragma once
// A small demo ERP database for tests that need the ERP's objects and data,
// built once per test process, and the module's shared connection opened on it
// the way the host opens the database folder (or logs in to the server).

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/query.h"
#include "erpdb/erpdb.h"
#include "support/temp_dir.h"
#include "support/test_databases.h"

namespace korva::test {

enum class Backend { Sqlite, Postgres };

// On the PostgreSQL server in KORVA_TEST_PG: the demo database of this test
// process, built once into a database of its own that only serves as the
// template of the copies, and dropped when the process ends.
class PgDemoTemplate {
public:
    static const PgDemoTemplate &get(double scale)
    {
        static std::optional<PgDemoTemplate> built;
        if (!built) built.emplace(scale);
        return *built;
    }
    explicit PgDemoTemplate(double scale)
    {
        erpdb::DemoOptions o;
        o.scale = scale;
        erpdb::initPostgres(db_.conninfo(), o);
    }
    const std::string &name() const { return db_.name(); }

private:
    PgTestDatabase db_;
};

// A copy of the process's PostgreSQL demo database for one test, dropped afterwards.
class PgDemoCopy {
public:
    explicit PgDemoCopy(double scale)
    {
        const PgDemoTemplate &t = PgDemoTemplate::get(scale);
        server_ = std::getenv("KORVA_TEST_PG");
        std::random_device rd;
        name_ = "korva_d_" + std::to_string(rd()) + std::to_string(rd() % 100000);
        admin("CREATE DATABASE " + name_ + " TEMPLATE " + t.name());
    }
    ~PgDemoCopy()
    {
        try {
            admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (...) {
        }
    }
    PgDemoCopy(const PgDemoCopy &) = delete;
    PgDemoCopy &operator=(const PgDemoCopy &) = delete;

    std::string conninfo() const { return server_ + " dbname=" + name_; }

private:
    void admin(const std::string &sql) const { pgAdmin(server_, sql); }
    std::string server_;
    std::string name_;
};

// A fresh copy of the demo database for one test.
class DemoDatabase {
public:
    explicit DemoDatabase(double scale = 0.05) { copySqlite(scale); }
    // On PostgreSQL (KORVA_TEST_PG must be set): a database of its own on the
    // server, a copy of the one the process built.
    explicit DemoDatabase(Backend backend, double scale = 0.05)
    {
        if (backend == Backend::Sqlite)
            copySqlite(scale);
        else
            pg_ = std::make_unique<PgDemoCopy>(scale);
    }

    Backend backend() const { return pg_ ? Backend::Postgres : Backend::Sqlite; }
    // The database folder (SQLite).
    std::string folder() const { return (dir_.path() / "demo").string(); }
    // The connection string of this test's database, as the server's own login (PostgreSQL).
    std::string conninfo() const { return pg_ ? pg_->conninfo() : std::string(); }

    // The connection named "Data_Base" (or `name`, for another user's session
    // beside the module's), opened on the folder with the ERP's routines, or
    // logged in to the server as `user` (upper case, as the ERP's logins are;
    // the server's own login when empty).
    std::unique_ptr<data::Connection> connect(const std::string &user = {},
                                              const std::string &name = "Data_Base") const
    {
        auto c = std::make_unique<data::Connection>(name);
        if (pg_) {
            c->setDriverName("POSTGRES");
            std::vector<std::string> params = {"SERVER NAME=" + pg_->conninfo()};
            if (!user.empty()) {
                std::string login = user;
                std::transform(login.begin(), login.end(), login.begin(),
                               [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch; });
                params.push_back("USER NAME=" + login);
            }
            c->setParams(params);
            c->open();
            return c;
        }
        c->setParams({"SERVER NAME=" + folder(), "SQLITE EXTENSION=" + erpdb::extensionFile()});
        c->open();
        if (!user.empty()) {
            data::Query q(*c);
            q.sql().setText("SELECT \"korva.set_user\"(:user)");
            q.param("user").setText(user);
            q.execute();
        }
        return c;
    }

private:
    void copySqlite(double scale)
    {
        static TempDir built;
        static bool ready = false;
        if (!ready) {
            erpdb::DemoOptions o;
            o.scale = scale;
            erpdb::initSqlite((built.path() / "demo").string(), o);
            ready = true;
        }
        std::filesystem::copy(built.path() / "demo", dir_.path() / "demo", std::filesystem::copy_options::recursive);
    }

    TempDir dir_;
    std::unique_ptr<PgDemoCopy> pg_;
};

}  // namespace korva::test
