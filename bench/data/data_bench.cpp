// Data layer against bare sqlite3 calls on the same work, in the same process.
// Prints the median of several runs of each and their ratios (target: <= 1.5).

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "data/connection.h"
#include "data/query.h"
#include "data/sqlite_driver.h"
#include "support/temp_dir.h"

using namespace korva::data;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 100000;
constexpr int kChanged = 10000;
constexpr int kRuns = 7;

double medianMs(const std::function<void()> &work)
{
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) {
        const auto a = Clock::now();
        work();
        t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

const char *kSelect = "SELECT ID_PRODUTO, CODIGO, DESCRICAO, PRECO, DATA_INICIAL FROM KORVA_CST.PRECO ORDER BY ID_PRODUTO";

}  // namespace

int main()
{
    korva::test::TempDir dir;
    {
        sqlite3 *db = sqlite::openFolder(dir.str(), {}, true, {"KORVA_CST"});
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

    double sink = 0;
    const double layerRead = medianMs([&] {
        Query q(conn);
        q.sql().setText(kSelect);
        q.open();
        Field &id = q.field(0), &code = q.field(1), &desc = q.field(2), &price = q.field(3), &date = q.field(4);
        for (q.first(); !q.eof(); q.next())
            sink += id.asFloat() + static_cast<double>(code.value().text()->size() + desc.value().text()->size()) +
                    price.asFloat() + date.asDateTime().days;
    });
    const double rawRead = medianMs([&] {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(raw, kSelect, -1, &st, nullptr), raw);
        // The same reading as through the layer: every column told apart from
        // null, text read as text, the stored date text turned into a date.
        auto text = [&](int i) -> std::size_t {
            if (sqlite3_column_type(st, i) == SQLITE_NULL) return 0;
            const unsigned char *t = sqlite3_column_text(st, i);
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

    Query edited(conn);
    UpdateSql upd;
    upd.modifySql.setText("UPDATE KORVA_CST.PRECO SET PRECO = :PRECO WHERE ID_PRODUTO = :OLD_ID_PRODUTO");
    edited.sql().setText(kSelect);
    edited.setCachedUpdates(true);
    edited.setUpdateObject(&upd);
    edited.open();
    int round = 0;
    const double layerApply = medianMs([&] {
        ++round;
        edited.first();
        for (int i = 0; i < kChanged; ++i) {
            edited.edit();
            edited.field(3).setFloat(i * 1.5 + round);
            edited.next();
        }
        Transaction t(conn);
        edited.applyUpdates();
        t.commit();
        edited.commitUpdates();
    });
    const double rawApply = medianMs([&] {
        ++round;
        check(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), raw);
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(raw, "UPDATE KORVA_CST.PRECO SET PRECO = ?1 WHERE ID_PRODUTO = ?2", -1, &st, nullptr),
              raw);
        for (int i = 0; i < kChanged; ++i) {
            sqlite3_bind_double(st, 1, i * 1.5 + round);
            sqlite3_bind_double(st, 2, i + 1);
            check(sqlite3_step(st), raw);
            if (sqlite3_changes(raw) != 1) std::exit(2);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw);
    });
    sqlite3_close(raw);

    std::printf("rows %d, changed %d, median of %d runs (checksum %.0f)\n", kRows, kChanged, kRuns, sink);
    std::printf("open and walk 100,000 rows:  data layer %8.1f ms   bare sqlite3 %8.1f ms\n", layerRead, rawRead);
    std::printf("change and apply 10,000 rows: data layer %8.1f ms   bare sqlite3 %8.1f ms\n", layerApply, rawApply);
    std::printf("ratio open+walk:    %.2f\n", layerRead / rawRead);
    std::printf("ratio change+apply: %.2f\n", layerApply / rawApply);
    return 0;
}
