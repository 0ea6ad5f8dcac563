/*
 * Opens the ERP database on either backend, wraps the native connection for the host's own
 * queries, and closes that connection when the object goes. The two factories obtain the raw
 * SQLite or libpq connection and give it to one object, which owns it from then on. After opening,
 * the caller names the user and company and then writes the parameter rows; these run as
 * statements on that same connection. The free functions at the end work on connection strings,
 * failure texts and the parameter list, and hold no state.
 */
#include "host/host_database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>

#include "data/error.h"
#include "data/postgres_driver.h"
#include "data/query.h"
#include "data/sqlite_driver.h"
#include "erpdb/erpdb.h"

namespace korva::host {

// The handle is kept beside the wrapper because it records which backend made the raw pointer, and
// the destructor needs that to pick the matching close call.
HostDatabase::HostDatabase(KorvaHostHandle handle, std::string serverName)
    : handle_(handle), serverName_(std::move(serverName)), connection_(std::make_unique<data::Connection>("Host"))
{
    connection_->adopt(handle_);
}

HostDatabase::~HostDatabase()
{
    // The wrapper lets go of the native connection before it is closed below, because connection_
    // itself is destroyed only after this body has run.
    connection_->detach();
    if (handle_.backend == KORVA_BACKEND_SQLITE)
        sqlite3_close_v2(static_cast<sqlite3 *>(handle_.connection));
    else
        PQfinish(static_cast<PGconn *>(handle_.connection));
}

std::unique_ptr<HostDatabase> HostDatabase::openSqlite(const std::string &folder)
{
    // Checked before opening, so that a wrong folder gives a message naming the command that
    // creates a database.
    if (!std::filesystem::exists(std::filesystem::path(folder) / data::sqlite::kMainFile))
        throw data::Error("no ERP database in '" + folder + "' (create one with: erpdb init --sqlite " + folder + ")");
    sqlite3 *db = erpdb::openSqliteFolder(folder);
    // Until the object is fully built, its destructor will not run. If resolving the path or
    // constructing throws, this function still owns db and has to close it.
    try {
        return std::unique_ptr<HostDatabase>(
            new HostDatabase({KORVA_BACKEND_SQLITE, db}, std::filesystem::absolute(folder).string()));
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
}

std::unique_ptr<HostDatabase> HostDatabase::openPostgres(const std::string &conninfo, const std::string &user,
                                                        const std::string &password)
{
    PGconn *conn = data::postgres::connect(conninfo, user, password);
    try {
        // The stored name has passed through withoutSecrets, since serverName() is later written
        // to the session table. The catch below closes conn if building the name or the object
        // throws.
        return std::unique_ptr<HostDatabase>(new HostDatabase({KORVA_BACKEND_POSTGRES, conn}, withoutSecrets(conninfo)));
    } catch (...) {
        PQfinish(conn);
        throw;
    }
}

double HostDatabase::companyOfUser(const std::string &user, double fallback)
{
    data::Query q(*connection_);
    q.sql().setText("SELECT CODIGO_EMPRESA FROM KORVA.USUARIO WHERE USUARIO = :usuario");
    q.param("usuario").setText(user);
    q.open();
    // An unknown user gives no row, and a user without a company gives a null field; both end in
    // the fallback.
    if (q.isEmpty() || q.field(0).isNull()) return fallback;
    return q.field(0).asFloat();
}

void HostDatabase::logIn(const std::string &user, double company)
{
    data::Query q(*connection_);
    // Only SQLite needs the user named by a call; on PostgreSQL this step is skipped. The user is
    // set before the company, and the same query object serves both calls with its text replaced.
    if (isSqlite()) {
        q.sql().setText(connection_->dialect().callProcedure("KORVA.SET_USER", ":usuario"));
        q.param("usuario").setText(user);
        q.execute();
    }
    q.sql().setText(connection_->dialect().callProcedure("KORVA.PKG_KORVA.SET_EMPRESA", ":empresa"));
    q.param("empresa").setFloat(company);
    q.execute();
}

void HostDatabase::writeSessionParams(const std::vector<SessionParam> &params)
{
    // The delete and the inserts share one transaction, so the old rows are replaced as a set when
    // commit runs.
    data::Transaction t(*connection_);
    data::Query q(*connection_);
    q.sql().setText("DELETE FROM KORVA.KORVA_SESSION WHERE NAME LIKE '*BDE*%'");
    q.execute();
    q.sql().setText("INSERT INTO KORVA.KORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:nome, :valor, :ordem)");
    // Incremented before use, so the first parameter gets 1, the second 2, and so on in the order
    // of the vector.
    double order = 0;
    for (const auto &[name, value] : params) {
        q.param("nome").setText("*BDE*" + name);
        q.param("valor").setText(value);
        q.param("ordem").setFloat(++order);
        q.execute();
    }
    t.commit();
}

std::string withoutSecrets(const std::string &conninfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return {};
    }
    std::string text;
    // The option array ends with an entry whose keyword is null. Options the string did not set
    // have a null value and are skipped.
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val) continue;
        const std::string keyword = o->keyword;
        if (keyword == "password" || keyword == "sslpassword") continue;
        std::string quoted;
        for (const char *c = o->val; *c; ++c) {
            // Values are written inside single quotes, so a backslash or quote within one gets a
            // backslash in front: it's becomes 'it\'s'. The result stays in keyword='value' form
            // even when the input was a URI.
            if (*c == '\\' || *c == '\'') quoted += '\\';
            quoted += *c;
        }
        if (!text.empty()) text += ' ';
        text += keyword + "='" + quoted + "'";
    }
    PQconninfoFree(options);
    return text;
}

bool holdsSecret(const std::string &conninfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        // Unreadable: it may well hold one.
        return conninfo.find("password") != std::string::npos || conninfo.find('@') != std::string::npos;
    }
    bool secret = false;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        const std::string keyword = o->keyword;
        // A password keyword with an empty value does not count as a secret, as it gives nothing
        // away.
        if ((keyword == "password" || keyword == "sslpassword") && o->val && *o->val) secret = true;
    }
    PQconninfoFree(options);
    return secret;
}

bool needsPassword(const std::exception &connectFailure)
{
    // libpq's own words when the server asked for a password that was not given.
    return std::string(connectFailure.what()).find("no password supplied") != std::string::npos;
}

std::vector<SessionParam> sessionParams(const HostDatabase &db, const std::string &user, double company, int language)
{
    std::vector<SessionParam> params = {
        {"SERVER NAME", db.serverName()},
        {"USER NAME", user},
        {"DEFAULT COMPANY", data::Value(company).toText()},
        {"LANGUAGE", std::to_string(language)},
    };
    // SQLite sessions get a fifth row. Being last, it leaves the numbering of the other four the
    // same on both backends.
    if (db.isSqlite()) params.push_back({"SQLITE EXTENSION", erpdb::extensionFile()});
    return params;
}

}  // namespace korva::host
