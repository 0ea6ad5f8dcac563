// erpdb: builds the ERP database that the costing module works on.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "data/value.h"
#include "erpdb/erpdb.h"

namespace {

// Returns the exit code so that callers can write "return usage()". Code 2 means a bad command
// line, 1 a build that failed.
int usage()
{
    std::fprintf(stderr,
                 "usage: erpdb init --sqlite DIR [--scale N] [--replace]\n"
                 "       erpdb init --pg CONNINFO [--scale N] [--replace]\n"
                 "\n"
                 "  init --sqlite DIR   build a database folder DIR (erp.db and one file per schema)\n"
                 "                      with deterministic demo data\n"
                 "  init --pg CONNINFO  build the ERP's schemas, routines and the same demo data in the\n"
                 "                      existing PostgreSQL database that the libpq connection string names;\n"
                 "                      creates the role korva_user and a login role per demo user\n"
                 "                      (no password) when the server lacks them\n"
                 "  --scale N           multiply the demo volumes by N (default 1; 10 gives 200,000 products)\n"
                 "  --replace           build again over a database that already holds the ERP\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "init") return usage();

    std::string dir, conninfo;
    double scale = 1.0;
    bool replace = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        // An option that needs a value matches only if another argument follows. "init --sqlite"
        // alone thus falls through to the usage text, and ++i keeps the value from being read as
        // an option.
        if (a == "--sqlite" && i + 1 < args.size()) {
            dir = args[++i];
        } else if (a == "--scale" && i + 1 < args.size()) {
            const auto n = korva::data::parseNumber(args[++i]);
            // Written as a negated comparison so that NaN is refused along with 0 and negative
            // numbers.
            if (!n || !(*n > 0)) {
                std::fprintf(stderr, "erpdb: --scale needs a positive number, not '%s'\n", args[i].c_str());
                return 2;
            }
            scale = *n;
        } else if (a == "--replace") {
            replace = true;
        } else if (a == "--pg" && i + 1 < args.size()) {
            conninfo = args[++i];
        } else {
            return usage();
        }
    }
    // True when both targets are given or neither is: exactly one is needed. An empty string
    // counts as not given.
    if (dir.empty() == conninfo.empty()) return usage();

    try {
        // Past the check above, an empty dir means that conninfo is set.
        const auto result = dir.empty() ? korva::erpdb::initPostgres(conninfo, {scale}, replace)
                                         : korva::erpdb::initSqlite(dir, {scale}, replace);
        std::int64_t total = 0;
        // The rows are in a std::map, so the tables print in name order, whatever order they were
        // filled in.
        for (const auto &[table, n] : result.rows) {
            std::printf("%-45s %10lld\n", table.c_str(), static_cast<long long>(n));
            total += n;
        }
        std::printf("%-45s %10lld\n", "total", static_cast<long long>(total));
        // The connection string may hold a password: it is not repeated.
        std::printf("built %s at scale %g in %.2f s\n", dir.empty() ? "the PostgreSQL database" : dir.c_str(), scale,
                    result.seconds);
        return 0;
    } catch (const std::exception &e) {
        // Refusals, such as an existing database without --replace, arrive here as exceptions too,
        // and leave standard output without a summary.
        std::fprintf(stderr, "erpdb: %s\n", e.what());
        return 1;
    }
}
