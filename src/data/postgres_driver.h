#pragma once
// The PostgreSQL backend over libpq. Statements are sent with PQexecParams (one
// command per call, values bound, never spliced); a statement run again is
// prepared once on the server.
//
// An adopted connection is the host's session: the driver changes none of its
// settings. Dates and times are read in whatever DateStyle the session has
// (libpq is told of every change), dates are sent as ISO text, which the server
// reads in every DateStyle, and bytea is read in both of its output formats.
// One setting still shows through: a host that lowers extra_float_digits gets
// float8 results rounded to 15 digits (the ERP's numbers are numeric, which no
// setting changes).

#include <memory>
#include <string>

#include "data/driver.h"

typedef struct pg_conn PGconn;

namespace korva::data::postgres {

// Opens a connection; `conninfo` is a libpq connection string or URI.
PGconn *connect(const std::string &conninfo, const std::string &user = {}, const std::string &password = {});

// Refuses a connection the data layer cannot use safely: one that is not open,
// whose server does not treat backslashes in literals as ordinary characters, or
// whose session does not exchange text as UTF-8.
void checkHandle(PGconn *conn);

// A driver over `conn`. With `owns` the driver closes the connection.
std::unique_ptr<Driver> makeDriver(PGconn *conn, bool owns);

const Dialect &dialect();

}  // namespace korva::data::postgres
