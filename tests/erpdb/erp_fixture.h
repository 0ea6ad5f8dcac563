#pragma once
// The ERP database as the routine contract tests see it: a demo database on one
// backend, sessions opened on it as a given user, and a few ways to run SQL.
// Routine calls are written through the backend's dialect, so the same tests
// run on every backend that builds the ERP database.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/connection.h"
#include "data/error.h"
#include "data/query.h"
#include "data/value.h"

namespace korva::test {

using Params = std::vector<std::pair<std::string, data::Value>>;

class ErpDatabase {
public:
    virtual ~ErpDatabase() = default;
    // A new database session of `user`; no user when empty (on PostgreSQL the
    // server's own login, which owns the database).
    virtual std::unique_ptr<data::Connection> connect(const std::string &user) = 0;
    // Makes the next value of a sequence follow `last`, for the current test.
    virtual void setSequence(data::Connection &db, const std::string &qualifiedName, std::int64_t last) = 0;
    // Undoes what a test changed outside its transaction (PostgreSQL's
    // sequences do not follow a rollback).
    virtual void endTest() {}
    virtual std::string location() const = 0;
};

// "sqlite": the loadable extension, loaded by the data layer as the host does;
// "sqlite-inproc": the same routines registered by the erpdb library;
// "postgres": a database of its own on the server in KORVA_TEST_PG, when set.
std::vector<std::string> erpBackends();
// The backends that build a demo database of their own (the in-process SQLite
// variant opens the same files as "sqlite").
std::vector<std::string> demoBackends();
// The backends with a server of their own: their tests check what only a server
// has (logins, privileges).
std::vector<std::string> serverBackends();
std::unique_ptr<ErpDatabase> makeErpDatabase(const std::string &backend, double scale);
// One demo database per backend and test process, built on first use.
ErpDatabase &sharedDemo(const std::string &backend);

// SQL helpers over one connection.
data::Value one(data::Connection &db, const std::string &sql, const Params &params = {});
std::int64_t count(data::Connection &db, const std::string &sql, const Params &params = {});
std::int64_t exec(data::Connection &db, const std::string &sql, const Params &params = {});
std::vector<std::vector<data::Value>> rows(data::Connection &db, const std::string &sql, const Params &params = {});
data::Value callFunction(data::Connection &db, const std::string &routine, const std::vector<data::Value> &args = {});
void callProcedure(data::Connection &db, const std::string &routine, const std::vector<data::Value> &args = {});
// The database's message of the failure `f` raises; empty when it succeeds.
std::string failureOf(const std::function<void()> &f);
// Case-blind search, for messages that PostgreSQL writes with lower-case names.
bool mentions(const std::string &message, const std::string &what);

// A session of ANA.SILVA on the shared demo database, inside a transaction that
// is rolled back after the test: every test starts from the same data.
class ErpTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    ErpDatabase &demo() { return sharedDemo(GetParam()); }
    data::Value one(const std::string &sql, const Params &p = {}) { return test::one(*db, sql, p); }
    std::int64_t count(const std::string &sql, const Params &p = {}) { return test::count(*db, sql, p); }
    std::int64_t exec(const std::string &sql, const Params &p = {}) { return test::exec(*db, sql, p); }
    std::vector<std::vector<data::Value>> rows(const std::string &sql, const Params &p = {})
    {
        return test::rows(*db, sql, p);
    }
    data::Value fn(const std::string &routine, const std::vector<data::Value> &args = {})
    {
        return callFunction(*db, routine, args);
    }
    void proc(const std::string &routine, const std::vector<data::Value> &args = {})
    {
        callProcedure(*db, routine, args);
    }

    std::unique_ptr<data::Connection> db;
};

struct BackendParamName {
    template <class Info>
    std::string operator()(const Info &info) const
    {
        std::string s = info.param;
        for (char &c : s)
            if (c == '-') c = '_';
        return s;
    }
};

data::Value date(int y, int m, int d);

}  // namespace korva::test
