#pragma once
// A small demo ERP database for tests that need the ERP's objects and data,
// built once per test process, and the module's shared connection opened on it
// the way the host opens the database folder.

#include <filesystem>
#include <memory>
#include <string>

#include "data/connection.h"
#include "data/query.h"
#include "erpdb/erpdb.h"
#include "support/temp_dir.h"

namespace korva::test {

// A fresh copy of the demo database folder for one test.
class DemoDatabase {
public:
    explicit DemoDatabase(double scale = 0.05)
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
    std::string folder() const { return (dir_.path() / "demo").string(); }

    // The connection named "Data_Base", opened on the folder with the ERP's routines.
    std::unique_ptr<data::Connection> connect(const std::string &user = {}) const
    {
        auto c = std::make_unique<data::Connection>("Data_Base");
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
    TempDir dir_;
};

}  // namespace korva::test
