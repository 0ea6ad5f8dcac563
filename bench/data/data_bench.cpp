// Data layer against bare sqlite3 calls on the same work, in the same process.
// Both sides run in turns in every round; prints their medians, the median
// of the rounds' ratios and their spread (target: <= 1.2).

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "data/connection.h"
#include "data/query.h"
#include "data/postgres_driver.h"
#include "data/sqlite_driver.h"
#include "support/temp_dir.h"
#include "support/test_databases.h"

using namespace korva::data;
using Clock = std::chrono::steady_clock;

namespace {

// Only printed: the table's real size is written out in both fill statements (i < 100000 and
// generate_series(1, 100000)) and in the labels given to print, so all of them have to change
// together.
constexpr int kRows = 100000;
// Must not exceed the rows in the table: the bare sides update the ids 1 to kChanged and stop the
// program when an id matches no row.
constexpr int kChanged = 10000;
// Odd, so that the middle element is a true median: 15 / 2 = 7 picks the eighth of fifteen sorted
// values.
constexpr int kRuns = 15;

double timeMs(const std::function<void()> &work)
{
    const auto a = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

// The two sides of one piece of work, run in turns in every round (each
// going first every other round), so that the machine's load and warm caches
// fall on both alike: their medians, and the spread of the rounds' ratios.
struct Sides {
    // The ratio is the median of the rounds' own ratios, not layer / bare. With layer times 10,
    // 20, 30 against bare times 10, 10, 40 the medians are 20 and 10, but the rounds' ratios 1, 2
    // and 0.75 have the median 1.
    double layer, bare, ratio, lowest, highest;
};

// Calls each side kRuns times, so both must leave the database ready for another pass by either of
// them.
Sides sideBySide(const std::function<void()> &layer, const std::function<void()> &bare)
{
    std::vector<double> l, b, r;
    for (int i = 0; i < kRuns; ++i) {
        double tl = 0, tb = 0;
        if (i % 2 == 0) {
            tl = timeMs(layer);
            tb = timeMs(bare);
        } else {
            tb = timeMs(bare);
            tl = timeMs(layer);
        }
        l.push_back(tl);
        b.push_back(tb);
        // Taken while the two times still belong to the same round; the sorts below reorder each
        // vector by itself and lose that pairing.
        r.push_back(tl / tb);
    }
    for (auto *v : {&l, &b, &r}) std::sort(v->begin(), v->end());
    return {l[l.size() / 2], b[b.size() / 2], r[r.size() / 2], r.front(), r.back()};
}

void print(const char *what, const char *bare, const Sides &s)
{
    std::printf("%-30s data layer %7.1f ms   bare %-7s %7.1f ms   ratio %.2f (rounds %.2f-%.2f)\n", what, s.layer, bare,
                s.bare, s.ratio, s.lowest, s.highest);
}

// Takes the result of an exec, a prepare or a step alike, since OK, DONE and ROW all count as
// success. The message is read from the handle, so db must be the one the call ran on.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Shared by both sides and both backends. The readers address the columns by position, 0 to 4, and
// the order by ID_PRODUTO makes the first kChanged rows the ids that the bare updates address as i
// + 1.
const char *kSelect = "SELECT ID_PRODUTO, CODIGO, DESCRICAO, PRECO, DATA_INICIAL FROM KORVA_CST.PRECO ORDER BY ID_PRODUTO";

// The same work through the data layer, whichever backend the connection is on.
void layerRead(Connection &conn, double &sink)
{
    Query q(conn);
    q.sql().setText(kSelect);
    q.open();
    // Looked up once before the walk; the same references then give the values of whichever row
    // the query stands on.
    Field &id = q.field(0), &code = q.field(1), &desc = q.field(2), &price = q.field(3), &date = q.field(4);
    for (q.first(); !q.eof(); q.next())
        sink += id.asFloat() + static_cast<double>(code.value().text()->size() + desc.value().text()->size()) +
                price.asFloat() + date.asDateTime().days;
}

// The prices read for editing, changed by a round of changeAndApply.
struct Edited {
    Query q;
    UpdateSql upd;
    explicit Edited(Connection &conn) : q(conn)
    {
        // Finds the row by its key alone, as the bare statement does. The bare side rewrites the
        // same prices between two passes, so a condition on the old price would no longer match.
        upd.modifySql.setText("UPDATE KORVA_CST.PRECO SET PRECO = :PRECO WHERE ID_PRODUTO = :OLD_ID_PRODUTO");
        q.sql().setText(kSelect);
        q.setCachedUpdates(true);
        q.setUpdateObject(&upd);
        q.open();
    }
    // Edits the first kChanged rows, then writes them in one go. The round is part of the price so
    // that each pass writes new values: row i = 2 gets 4 in round 1 and 5 in round 2.
    void changeAndApply(Connection &conn, int round)
    {
        q.first();
        for (int i = 0; i < kChanged; ++i) {
            q.edit();
            q.field(3).setFloat(i * 1.5 + round);
            q.next();
        }
        // Begun only after the edits, so that all the updates share one transaction and one
        // commit, as on the bare side.
        Transaction t(conn);
        q.applyUpdates();
        t.commit();
    }
};

void sqliteBench()
{
    // On a memory file system a commit's fsync costs nothing, so the figures
    // compare the work of the two sides instead of the disk's mood.
    if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
    korva::test::TempDir dir;
    std::printf("database files in %s\n", dir.path().parent_path().c_str());
    {
        sqlite3 *db = sqlite::openFolder(dir.str(), {}, true, {"KORVA_CST"});
        // One transaction fills ids 1 to 100000 without a null in any column, which lets both
        // readers dereference texts and dates directly. Row 400, for instance, is P000400 at
        // 148.00, dated 400 % 365 = 35 days after 1 January: 2024-02-05.
        check(sqlite3_exec(db,
                           "CREATE TABLE KORVA_CST.PRECO (ID_PRODUTO NUMBER PRIMARY KEY, CODIGO VARCHAR2(20), "
                           "DESCRICAO VARCHAR2(80), PRECO NUMBER, DATA_INICIAL DATE);"
                           "BEGIN;"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                           "INSERT INTO KORVA_CST.PRECO SELECT i, 'P' || printf('%06d', i), "
                           "'PRODUTO CONGELADO CX 20KG LOTE ' || i, i * 0.37, date('2024-01-01', '+' || (i % 365) || ' days') FROM n;"
                           "COMMIT;",
                           nullptr, nullptr, nullptr),
              db);
        sqlite3_close(db);
    }

    Connection conn("Data_Base");
    conn.setParams({"SERVER NAME=" + dir.str()});
    conn.open();
    sqlite3 *raw = sqlite::openFolder(dir.str(), {});

    // Both sides add the same figures to it, and it is printed at the end, so the values read are
    // really used.
    double sink = 0;
    const Sides read = sideBySide([&] { layerRead(conn, sink); }, [&] {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(raw, kSelect, -1, &st, nullptr), raw);
        // The same reading as through the layer: every column told apart from
        // null, text read as text, the stored date text turned into a date.
        auto text = [&](int i) -> std::size_t {
            if (sqlite3_column_type(st, i) == SQLITE_NULL) return 0;
            const unsigned char *t = sqlite3_column_text(st, i);
            // The length is asked for after the text, so it counts the bytes of the UTF-8 form
            // just fetched. The comparison touches the text itself and adds 0 for any text that is
            // not empty.
            return static_cast<std::size_t>(sqlite3_column_bytes(st, i)) + (t[0] == 0);
        };
        auto number = [&](int i) { return sqlite3_column_type(st, i) == SQLITE_NULL ? 0.0 : sqlite3_column_double(st, i); };
        while (sqlite3_step(st) == SQLITE_ROW) {
            sink += number(0) + static_cast<double>(text(1) + text(2)) + number(3);
            if (sqlite3_column_type(st, 4) != SQLITE_NULL) {
                const auto *d = reinterpret_cast<const char *>(sqlite3_column_text(st, 4));
                sink += DateTime::parseIso(d)->days;
            }
        }
        sqlite3_finalize(st);
    });

    // Counted up by both sides, so a pass never repeats the prices the other side has just
    // written.
    int round = 0;
    Edited edited(conn);
    const Sides apply = sideBySide([&] { edited.changeAndApply(conn, ++round); }, [&] {
        ++round;
        // Takes the write lock at once instead of at the first update; the layer's transaction is
        // committed by then.
        check(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), raw);
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(raw, "UPDATE KORVA_CST.PRECO SET PRECO = ?1 WHERE ID_PRODUTO = ?2", -1, &st, nullptr),
              raw);
        for (int i = 0; i < kChanged; ++i) {
            sqlite3_bind_double(st, 1, i * 1.5 + round);
            sqlite3_bind_double(st, 2, i + 1);
            check(sqlite3_step(st), raw);
            // Exactly one row must change per key; anything else would mean timing updates that
            // miss.
            if (sqlite3_changes(raw) != 1) std::exit(2);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw);
    });
    sqlite3_close(raw);

    std::printf("rows %d, changed %d, %d rounds (checksum %.0f)\n", kRows, kChanged, kRuns, sink);
    print("open and walk 100,000 rows", "sqlite3", read);
    print("change and apply 10,000 rows", "sqlite3", apply);
}

// The caller owns the result and must clear it. A connection that could not be made also ends the
// program here, at the first statement.
PGresult *pgRun(PGconn *c, const char *sql)
{
    PGresult *r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "postgres: %s\n", PQresultErrorMessage(r));
        std::exit(1);
    }
    return r;
}

// The same work on PostgreSQL over loopback, against bare libpq calls.
void postgresBench()
{
    korva::test::PgTestDatabase pg;
    PGconn *raw = PQconnectdb(pg.conninfo().c_str());
    PQclear(pgRun(raw, "CREATE SCHEMA korva_cst"));
    // The lower-case names match the upper-case ones in kSelect because PostgreSQL folds unquoted
    // identifiers to lower case.
    PQclear(pgRun(raw, "CREATE TABLE korva_cst.preco (id_produto numeric PRIMARY KEY, codigo varchar(20), "
                       "descricao varchar(80), preco numeric, data_inicial date)"));
    PQclear(pgRun(raw, "INSERT INTO korva_cst.preco SELECT i, 'P' || lpad(i::text, 6, '0'), "
                       "'PRODUTO CONGELADO CX 20KG LOTE ' || i, i * 0.37, DATE '2024-01-01' + (i % 365) "
                       "FROM generate_series(1, 100000) i"));
    // Gives the planner statistics for the freshly filled table before anything is timed.
    PQclear(pgRun(raw, "ANALYZE korva_cst.preco"));

    Connection conn("Data_Base_PG");
    conn.setDriverName("POSTGRES");
    conn.setParams({"SERVER NAME=" + pg.conninfo()});
    conn.open();

    double sink = 0;
    const Sides read = sideBySide([&] { layerRead(conn, sink); }, [&] {
        // Fetches the whole result in text format, so numbers and dates are still to be parsed in
        // the loop, inside the timed work.
        PGresult *r = PQexecParams(raw, kSelect, 0, nullptr, nullptr, nullptr, nullptr, 0);
        const int n = PQntuples(r);
        auto number = [&](int row, int col) {
            return PQgetisnull(r, row, col) ? 0.0 : *parseNumber(PQgetvalue(r, row, col));
        };
        auto text = [&](int row, int col) -> std::size_t {
            return PQgetisnull(r, row, col) ? 0 : static_cast<std::size_t>(PQgetlength(r, row, col));
        };
        for (int i = 0; i < n; ++i) {
            sink += number(i, 0) + static_cast<double>(text(i, 1) + text(i, 2)) + number(i, 3);
            if (!PQgetisnull(r, i, 4)) sink += DateTime::parseIso(PQgetvalue(r, i, 4))->days;
        }
        PQclear(r);
    });

    int round = 0;
    Edited edited(conn);
    // Prepared once for the session and outside the timing, unlike the bare SQLite statement,
    // which is prepared anew in every pass.
    PQclear(PQprepare(raw, "upd", "UPDATE korva_cst.preco SET preco = $1 WHERE id_produto = $2", 2, nullptr));
    const Sides apply = sideBySide([&] { edited.changeAndApply(conn, ++round); }, [&] {
        ++round;
        PQclear(pgRun(raw, "BEGIN"));
        for (int i = 0; i < kChanged; ++i) {
            char a[32], b[32];
            // Seventeen significant digits bring any double back unchanged from its text.
            std::snprintf(a, sizeof a, "%.17g", i * 1.5 + round);
            std::snprintf(b, sizeof b, "%d", i + 1);
            const char *values[] = {a, b};
            PGresult *r = PQexecPrepared(raw, "upd", 2, values, nullptr, nullptr, 0);
            // libpq reports the number of affected rows as text, hence the comparison with "1".
            if (PQresultStatus(r) != PGRES_COMMAND_OK || std::string(PQcmdTuples(r)) != "1") std::exit(2);
            PQclear(r);
        }
        PQclear(pgRun(raw, "COMMIT"));
    });
    PQfinish(raw);

    std::printf("postgres (loopback), rows %d, changed %d, %d rounds (checksum %.0f)\n", kRows, kChanged, kRuns,
                sink);
    print("open and walk 100,000 rows", "libpq", read);
    print("change and apply 10,000 rows", "libpq", apply);
}

}  // namespace

int main()
{
    sqliteBench();
    if (const char *pg = std::getenv("KORVA_TEST_PG"); pg && *pg)
        postgresBench();
    else
        std::printf("postgres: not measured (set KORVA_TEST_PG, e.g. from scripts/pg-server start)\n");
    return 0;
}
