#pragma once
// The backends a database test runs on: SQLite always, PostgreSQL when a server
// is given in KORVA_TEST_PG (a libpq connection string to a database where the
// test may create and drop databases).

#include <libpq-fe.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace korva::test {

// The PostgreSQL test server's connection string; empty when none is given.
inline std::string pgServer()
{
    const char *pg = std::getenv("KORVA_TEST_PG");
    return pg ? pg : "";
}

inline bool onPostgres() { return !pgServer().empty(); }

inline std::vector<std::string> backends()
{
    std::vector<std::string> b{"sqlite"};
    if (onPostgres()) b.push_back("postgres");
    return b;
}

// Names parameterised tests after their backend.
struct BackendName {
    template <class Info> std::string operator()(const Info &info) const { return info.param; }
};

// Runs one statement on the server's maintenance connection (create or drop a database).
inline void pgAdmin(const std::string &server, const std::string &sql)
{
    PGconn *c = PQconnectdb(server.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string m = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot reach the PostgreSQL test server: " + m);
    }
    PGresult *r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string m = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(sql + ": " + m);
}

// A database of its own for one test on the PostgreSQL server, dropped afterwards.
class PgTestDatabase {
public:
    PgTestDatabase()
    {
        const char *server = std::getenv("KORVA_TEST_PG");
        if (!server || !*server) throw std::runtime_error("KORVA_TEST_PG is not set");
        server_ = server;
        std::random_device rd;
        name_ = "korva_t_" + std::to_string(rd()) + std::to_string(rd() % 100000);
        admin("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
    }
    ~PgTestDatabase()
    {
        try {
            admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (...) {
        }
    }
    PgTestDatabase(const PgTestDatabase &) = delete;
    PgTestDatabase &operator=(const PgTestDatabase &) = delete;

    // Later keywords of a connection string win: this points at the test's database.
    std::string conninfo() const { return server_ + " dbname=" + name_; }
    const std::string &name() const { return name_; }

private:
    void admin(const std::string &sql) const { pgAdmin(server_, sql); }
    std::string server_;
    std::string name_;
};

}  // namespace korva::test
