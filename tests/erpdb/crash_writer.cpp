// Commits until it is killed: each commit writes the same counter into the
// tables of three schema files, appending a row and rewriting a shared one.


#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>


namespace {

const char *const kSchemas[] = {"KORVA", "KORVA_CST", "KORVA_FIS"};

void run(sqlite3 *db, const std::string &sql, sqlite3_int64 n)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_bind_int64(st, 1, n);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: erpdb_crash_writer DIR\n");
        return 2;
    }
    try {
        // Opened as the data layer opens a folder, with nothing else loaded: the
        // test's kills are timed from here, and a quick start gives more rounds.
        sqlite3 *db = nullptr;
        const std::string dir = argv[1];
        if (sqlite3_open_v2((dir + "/erp.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + dir);
        sqlite3_busy_timeout(db, 10000);
        for (const char *s : kSchemas) {
            sqlite3_stmt *attach = nullptr;
            sqlite3_prepare_v2(db, (std::string("ATTACH DATABASE ?1 AS ") + s).c_str(), -1, &attach, nullptr);
            const std::string file = dir + "/" + s + ".db";
            sqlite3_bind_text(attach, 1, file.c_str(), -1, SQLITE_TRANSIENT);
            const int rc = sqlite3_step(attach);
            sqlite3_finalize(attach);
            if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
            run(db, std::string("PRAGMA ") + s + ".journal_mode = DELETE", 0);
        }
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT COALESCE(MAX(N), 0) FROM KORVA.T", -1, &st, nullptr);
        sqlite3_step(st);
        sqlite3_int64 n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        // Tells the test that the kills may start: its timing must not depend on how long loading took.
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        for (;;) {
            ++n;
            run(db, "BEGIN IMMEDIATE", n);
            for (const char *s : kSchemas) {
                run(db, std::string("INSERT INTO ") + s + ".T (N, PAYLOAD) VALUES (?1, randomblob(1500))", n);
                run(db, std::string("UPDATE ") + s + ".C SET N = ?1, PAYLOAD = randomblob(9000) WHERE ID = 1", n);
            }
            run(db, "COMMIT", n);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "erpdb_crash_writer: %s\n", e.what());
        return 1;
    }
}
