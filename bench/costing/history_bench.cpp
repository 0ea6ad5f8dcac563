// What the change history costs, on a scale-10 demo database: saving a
// period, writing a production line and importing 100,000 prices, each with
// the history's triggers on and off (runs alternating, medians, the overhead
// as on / off); and opening the history of a period with 10,000 changes: the
// statement, its grouping by operation, and the window shown (target < 100 ms).
// On SQLite, and on PostgreSQL too when KORVA_TEST_PG names a server.
//
//   history_bench [RUNS]      (default 5 of each)

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "costing/change_history.h"
#include "costing/change_history_window.h"
#include "costing/price_import.h"
#include "data/connection.h"
#include "data/query.h"
#include "erpdb/erpdb.h"
#include "support/demo_database.h"

namespace {

using namespace korva;
using Clock = std::chrono::steady_clock;

constexpr int kSaves = 40;           // saves of a period, or of a line, per run
constexpr int kPrices = 100000;
constexpr int kChangedPrices = 100;  // per operation, for the history opened
constexpr int kOperations = 100;

double seconds(const std::function<void()> &f)
{
    const auto t = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The process's own processor time, which other programs on the machine do not lengthen.
double cpuSeconds(const std::function<void()> &f)
{
    const std::clock_t t = std::clock();
    f();
    return static_cast<double>(std::clock() - t) / CLOCKS_PER_SEC;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double number(data::Connection &db, const std::string &sql)
{
    data::Query q(db);
    q.sql().setText(sql);
    q.open();
    return q.field(0).asFloat();
}

// One row read for editing, as a window reads it: a few figures changed and
// saved, one transaction per save, through the update statement that refuses
// stale rows. The dataset keeps that statement prepared while it stays open.
struct OpenWindow {
    data::Query q;
    data::UpdateSql update;
    std::vector<std::string> columns;
    OpenWindow(data::Connection &db, const std::string &table, const std::string &key, double id,
               std::vector<std::string> written)
        : q(db), columns(std::move(written))
    {
        std::string list = key;
        for (const std::string &c : columns) list += ", " + c;
        q.sql().setText("SELECT " + list + " FROM " + table + " WHERE " + key + " = :id");
        q.param("id").setFloat(id);
        std::vector<std::string> all = {key};
        all.insert(all.end(), columns.begin(), columns.end());
        update.forTable(table, {key}, all, false);
        q.setCachedUpdates(true);
        q.setUpdateObject(&update);
        q.open();
    }
    void save(int round)
    {
        q.edit();
        for (std::size_t i = 0; i < 3 && i < columns.size(); ++i)
            q.fieldByName(columns[i]).setFloat(10 + round % 7 + static_cast<double>(i) / 4);
        q.post();
        q.applyUpdates();
    }
};

// A window opened for one save: the row read and its statement prepared anew.
void saveRow(data::Connection &db, const std::string &table, const std::string &key, double id,
             const std::vector<std::string> &columns, int round)
{
    OpenWindow(db, table, key, id, columns).save(round);
}

struct Figures {
    std::vector<double> on, off;
    void print(const char *what, const char *unit, double scale) const
    {
        const double a = median(on), b = median(off);
        std::printf("  %-28s on %8.3f %s   off %8.3f %s   overhead %.2fx\n", what, a * scale, unit, b * scale, unit,
                    a / b);
    }
};

void bench(const char *backend, data::Connection &db, data::Connection &owner, int runs)
{
    const double period = number(db, "SELECT MAX(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO WHERE DATA_FINAL IS NULL");
    const double line =
        number(db, "SELECT MIN(ID_BASE_CUSTO_LINHA) FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = " +
                       data::formatNumber(period));
    // Two lists imported in turn: the second has a tenth of other products and
    // every price changed, so each measured import ("Sobrepor") updates 90,000
    // prices, removes 10,000 and adds 10,000, as a month's new list would.
    costing::ImportPlan plans[2];
    {
        data::Query q(db);
        q.sql().setText("SELECT SEQUENCIAL_PRODUTO FROM KORVA_VEN.PRODUTO ORDER BY SEQUENCIAL_PRODUTO");
        q.open();
        for (int i = 0; i < kPrices && i + kPrices / 10 < q.recordCount(); ++i) {
            plans[0].prices.emplace_back(q.valueAt(i, 0).toFloat(), 10 + (i % 997) / 100.0);
            plans[1].prices.emplace_back(q.valueAt(i + kPrices / 10, 0).toFloat(), 10.5 + (i % 997) / 100.0);
        }
    }
    costing::writePriceList(db, plans[0], costing::ImportMode::Sobrepor, period);

    Figures periodSave, periodAgain, lineSave, lineAgain, import;
    // Saves of one row: each through a dataset made for it, whose statement
    // is prepared anew, then again and again in one window kept open.
    const auto saves = [&](const std::string &table, const std::string &key, double id,
                           const std::vector<std::string> &columns, bool on, int run, Figures &fresh, Figures &kept) {
        (on ? fresh.on : fresh.off).push_back(seconds([&] {
            for (int i = 0; i < kSaves; ++i) saveRow(db, table, key, id, columns, run * kSaves + i);
        }) / kSaves);
        OpenWindow window(db, table, key, id, columns);
        window.save(run * kSaves);  // the first save prepares the statement
        (on ? kept.on : kept.off).push_back(seconds([&] {
            for (int i = 1; i <= kSaves; ++i) window.save(run * kSaves + i);
        }) / kSaves);
    };
    for (int run = 0; run < 2 * runs; ++run) {
        const bool on = run % 2 == 0;
        erpdb::keepHistory(owner, on);
        saves("KORVA_CST.BASE_CUSTO", "ID_BASE_CUSTO", period,
              {"MOD_ABATE", "CIF_ABATE", "ADMINISTRATIVO", "FRETE", "DIAS_PRODUCAO"}, on, run, periodSave, periodAgain);
        saves("KORVA_CST.BASE_CUSTO_LINHA", "ID_BASE_CUSTO_LINHA", line,
              {"MOD_LINHA", "CIF_LINHA", "ADMINISTRATIVO", "DIAS_PRODUCAO_LINHA"}, on, run, lineSave, lineAgain);
        (on ? import.on : import.off).push_back(
            seconds([&] { costing::writePriceList(db, plans[(run + 1) % 2], costing::ImportMode::Sobrepor, period); }));
    }
    erpdb::keepHistory(owner, true);
    std::printf("%s: history on / off, median of %d runs each\n", backend, runs);
    periodSave.print("save a period", "ms", 1000);
    periodAgain.print("  again, window kept open", "ms", 1000);
    lineSave.print("write a production line", "ms", 1000);
    lineAgain.print("  again, window kept open", "ms", 1000);
    import.print("import 100,000 (a new list)", "s ", 1);
}

// A period of another unit with 10,000 changes in 100 saves of 100 prices.
double periodWithChanges(data::Connection &db)
{
    const double period = number(db, "SELECT MIN(b.ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO b WHERE (SELECT COUNT(*) "
                                     "FROM KORVA_CST.BASE_CUSTO_REFERENCIA r WHERE r.ID_BASE_CUSTO = b.ID_BASE_CUSTO) "
                                     ">= " +
                                         std::to_string(kChangedPrices));
    data::Query keys(db);
    keys.sql().setText("SELECT ID_BASE_CUSTO_REFERENCIA FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :p "
                       "ORDER BY ID_BASE_CUSTO_REFERENCIA");
    keys.param("p").setFloat(period);
    keys.open();
    const double last = keys.valueAt(kChangedPrices - 1, 0).toFloat();
    data::Query change(db);
    change.sql().setText("UPDATE KORVA_CST.BASE_CUSTO_REFERENCIA SET PRECO_UNITARIO = PRECO_UNITARIO + 1 "
                         "WHERE ID_BASE_CUSTO = :p AND ID_BASE_CUSTO_REFERENCIA <= :ultimo");
    change.param("p").setFloat(period);
    change.param("ultimo").setFloat(last);
    for (int i = 0; i < kOperations; ++i) {
        data::Transaction t(db);
        change.execute();
        t.commit();
    }
    return period;
}

void benchOpening(const char *backend, data::Connection &db, int runs)
{
    const double period = periodWithChanges(db);
    const costing::HistorySubject subject{costing::HistorySubject::Kind::Period, period, {}, {}};
    std::vector<double> statement, grouping, window, windowCpu;
    std::size_t rows = 0, operations = 0;
    for (int run = 0; run < std::max(runs, 5); ++run) {
        data::Query q(db);
        statement.push_back(seconds([&] {
            costing::prepareHistory(q, subject);
            q.open();
        }));
        grouping.push_back(seconds([&] { operations = costing::historyOperations(q).size(); }));
        rows = static_cast<std::size_t>(q.recordCount());
        double cpu = 0;
        window.push_back(seconds([&] {
            cpu = cpuSeconds([&] {
                costing::TF_HistoricoAlteracoes w(subject, QStringLiteral("bench"));
                w.show();
                if (!QTest::qWaitForWindowExposed(&w)) throw std::runtime_error("the window was never shown");
                w.repaint();
            });
        }));
        windowCpu.push_back(cpu);
    }
    std::printf("%s: the history of a period, %zu changes in %zu operations, median of %d\n", backend, rows,
                operations, std::max(runs, 5));
    std::printf("  the statement, every row read      %7.1f ms\n", median(statement) * 1000);
    std::printf("  grouped by operation               %7.1f ms\n", median(grouping) * 1000);
    std::printf("  the window built, shown, painted   %7.1f ms   (target 100 ms; %.1f ms of this process's CPU)\n",
                median(window) * 1000, median(windowCpu) * 1000);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        std::printf("building a scale-10 demo database...\n");
        {
            test::DemoDatabase demo(10);
            auto db = demo.connect("ANA.SILVA");
            bench("SQLite", *db, *db, runs);
            benchOpening("SQLite", *db, runs);
        }
        if (const char *pg = std::getenv("KORVA_TEST_PG"); pg && *pg) {
            test::DemoDatabase demo(test::Backend::Postgres, 10);
            auto owner = demo.connect({}, "Owner");
            auto db = demo.connect("ANA.SILVA");
            bench("PostgreSQL", *db, *owner, runs);
            benchOpening("PostgreSQL", *db, runs);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "history_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
