#pragma once
// The PostgreSQL backend over libpq. Statements are sent with PQexecParams (one
// command per call, values bound, never spliced); a statement run again is
// prepared once on the server.

#include <memory>
#include <string>

#include "data/driver.h"

typedef struct pg_conn PGconn;

namespace korva::data::postgres {

// Opens a connection; `conninfo` is a libpq connection string or URI.
PGconn *connect(const std::string &conninfo, const std::string &user = {}, const std::string &password = {});

// Refuses a connection the data layer cannot use safely: one that is not open,
// or whose server does not treat backslashes in literals as ordinary characters.
void checkHandle(PGconn *conn);

// A driver over `conn`. With `owns` the driver closes the connection.
std::unique_ptr<Driver> makeDriver(PGconn *conn, bool owns);

const Dialect &dialect();

// Registers the "POSTGRES" factory with Connection: "SERVER NAME" is the
// connection string, "USER NAME" and "PASSWORD" the login.
void registerDriver();

}  // namespace korva::data::postgres
