#pragma once
// The host's side of the ERP database: it opens the connection, logs the user
// and company in, and leaves its connection parameters in the session table
// for the module, which then works on this very connection.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/connection.h"
#include "korva/host_handle.h"

namespace korva::host {

// One connection parameter as the host hands it over ("LANGUAGE", "2").
using SessionParam = std::pair<std::string, std::string>;

class HostDatabase {
public:
    // A database folder built by `erpdb init --sqlite DIR`.
    static std::unique_ptr<HostDatabase> openSqlite(const std::string &folder);
    // A PostgreSQL database; `user` logs in (empty: the login the string names)
    // with `password` (empty: the libpq environment or password file).
    static std::unique_ptr<HostDatabase> openPostgres(const std::string &conninfo, const std::string &user,
                                                      const std::string &password = {});
    ~HostDatabase();
    HostDatabase(const HostDatabase &) = delete;
    HostDatabase &operator=(const HostDatabase &) = delete;

    // The open native connection, as the module adopts it.
    KorvaHostHandle handle() const { return handle_; }
    bool isSqlite() const { return handle_.backend == KORVA_BACKEND_SQLITE; }

    // The user's company in KORVA.USUARIO; `fallback` for an unknown user or none.
    double companyOfUser(const std::string &user, double fallback);
    // Names the session's user (SQLite has no logins; on PostgreSQL the login
    // is the user) and sets its company.
    void logIn(const std::string &user, double company);
    // Writes "*BDE*<name>" rows in this order (n_value 1, 2, ...), replacing
    // any rows of this session that the module has not consumed.
    void writeSessionParams(const std::vector<SessionParam> &params);

    // What the host hands over as "SERVER NAME": the folder, or the connection
    // string without its secrets.
    const std::string &serverName() const { return serverName_; }

    // The host's own statements on the same connection and session.
    data::Connection &connection() { return *connection_; }

private:
    HostDatabase(KorvaHostHandle handle, std::string serverName);

    KorvaHostHandle handle_;
    std::string serverName_;
    std::unique_ptr<data::Connection> connection_;
};

// A libpq connection string with every secret (password, sslpassword) left out,
// fit to be shown or written down. An unreadable string gives an empty text.
std::string withoutSecrets(const std::string &conninfo);
// Whether a connection string holds a secret (a password keyword, or one in a URI).
bool holdsSecret(const std::string &conninfo);
// Whether a failed connection needed a password it was not given.
bool needsPassword(const std::exception &connectFailure);

// The session rows' parameters that the host writes for the module.
std::vector<SessionParam> sessionParams(const HostDatabase &db, const std::string &user, double company,
                                        int language);

}  // namespace korva::host
