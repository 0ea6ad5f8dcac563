// The reference-price import on a scale-10 demo database (200,000 products):
// a 100,000-row .xlsx from the moment the user confirms until the prices are
// committed, in its parts (read the sheet, read what the check needs, check,
// write), median of several runs, with the process's peak memory; beside it
// the old way, a lookup and a committed insert per row, timed on 2,000 rows
// and extrapolated. On SQLite, and on PostgreSQL too when KORVA_TEST_PG names
// a server (the test server runs with fsync off).
//
//   import_bench [ROWS]      (default 100000)

#include <sys/resource.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "costing/price_import.h"
#include "data/connection.h"
#include "data/query.h"
#include "erpdb/erpdb.h"
#include "support/temp_dir.h"
#include "support/test_databases.h"

namespace {

using namespace korva;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr int kOldWayRows = 2000;

double seconds(const std::function<void()> &f)
{
    const auto t = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A price list of `rows` distinct products of the database, in a scattered
// order. The second list (`next`) is next month's: a tenth of its products are
// others and every price differs from the first list's.
std::string writeList(data::Connection &db, const std::string &path, int rows, bool next)
{
    data::Query q(db);
    q.sql().setText("SELECT CODIGO_PRODUTO FROM KORVA_VEN.PRODUTO ORDER BY SEQUENCIAL_PRODUTO");
    q.open();
    if (q.recordCount() < rows) throw std::runtime_error("the database has fewer products than the list's rows");
    lxw_workbook *wb = workbook_new(path.c_str());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "Código do Produto", nullptr);
    worksheet_write_string(ws, 0, 1, "Descrição do Produto", nullptr);
    worksheet_write_string(ws, 0, 2, "Valor Referência", nullptr);
    const int n = q.recordCount();
    for (int i = 0; i < rows; ++i) {
        const int at = static_cast<int>((static_cast<long long>(i + (next ? rows / 10 : 0)) * 7919) % n);
        worksheet_write_number(ws, static_cast<lxw_row_t>(i + 1), 0, q.valueAt(at, 0).toFloat(), nullptr);
        worksheet_write_string(ws, static_cast<lxw_row_t>(i + 1), 1, "PRODUTO", nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(i + 1), 2, (next ? 10.5 : 10) + (i % 997) / 100.0,
                               nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path);
    return path;
}

// The lists are imported in turn ("Sobrepor"), so that every measured import
// changes every price, removes a tenth of the period's products and adds as
// many: a month's new list, not the same list again.
void bench(const char *backend, data::Connection &db, const std::string lists[2])
{
    data::Query q(db);
    q.sql().setText("SELECT MAX(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO WHERE DATA_FINAL IS NULL");
    q.open();
    const double period = q.field(0).asFloat();

    std::vector<double> read, context, check, write, total;
    std::size_t rows = 0;
    for (int run = -1; run < kRuns; ++run) {
        const std::string &list = lists[(run + 1) % 2];
        {  // the parts one after the other...
            spreadsheet::Sheet sheet;
            costing::ImportContext c;
            read.push_back(seconds([&] { sheet = spreadsheet::readFirstSheet(list); }));
            context.push_back(seconds([&] { c = costing::readImportContext(db, period); }));
            check.push_back(seconds([&] { costing::checkPriceList(sheet, c, costing::ImportMode::Sobrepor); }));
        }
        // ...and the import as the dialog runs it: the sheet read while the
        // products and prices are, then checked, then written.
        costing::ImportPlan plan;
        total.push_back(seconds([&] {
            costing::PriceListCheck checking(list, costing::ImportMode::Sobrepor);
            checking.supply(costing::readImportContext(db, period));
            plan = checking.result();
            if (plan.hasErrors()) throw std::runtime_error("the bench's list has problems");
            write.push_back(seconds([&] { costing::writePriceList(db, plan, costing::ImportMode::Sobrepor, period); }));
        }));
        rows = plan.prices.size();
        if (run < 0)  // the first import only fills the period
            for (auto *v : {&read, &context, &check, &write, &total}) v->clear();
    }
    std::printf("%s: %zu prices, median of %d runs\n", backend, rows, kRuns);
    std::printf("  read the sheet      %7.3f s\n", median(read));
    std::printf("  products and prices %7.3f s\n", median(context));
    std::printf("  check every row     %7.3f s\n", median(check));
    std::printf("  stage and import    %7.3f s   (one transaction)\n", median(write));
    std::printf("  end to end          %7.3f s   (target 1.5 s; the sheet read while the products are)\n",
                median(total));

    // The old way: per row a lookup of the product and a committed insert.
    const spreadsheet::Sheet sheet = spreadsheet::readFirstSheet(lists[0]);
    const int n = std::min(kOldWayRows, sheet.rowCount() - 1);
    const double old = seconds([&] {
        db.execute("DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP");
        data::Query product(db), insert(db);
        product.sql().setText("SELECT SEQUENCIAL_PRODUTO FROM KORVA_VEN.PRODUTO WHERE CODIGO_PRODUTO = :c");
        insert.sql().setText("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) "
                             "VALUES (:p, :v)");
        for (int r = 2; r <= n + 1; ++r) {
            product.close();
            product.param("c").setFloat(sheet.number(r, 1));
            product.open();
            data::Transaction t(db);
            insert.param("p").setValue(product.field(0).value());
            insert.param("v").setFloat(sheet.number(r, 3));
            insert.execute();
            t.commit();
        }
        db.execute("DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP");
    });
    std::printf("  old way, per row    %7.3f s for %d rows, %.1f s for %zu extrapolated\n", old, n,
                old / n * static_cast<double>(rows), rows);
}

}  // namespace

int main(int argc, char **argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    try {
        test::TempDir dir;
        const std::string folder = dir.str() + "/erp";
        std::printf("building a scale-10 demo database...\n");
        erpdb::initSqlite(folder, {10});
        data::Connection db("Data_Base");
        db.setParams({"SERVER NAME=" + folder, "SQLITE EXTENSION=" + erpdb::extensionFile()});
        db.open();
        db.execute("SELECT \"korva.set_user\"('ANA.SILVA') FROM DUAL");
        const std::string lists[2] = {writeList(db, dir.str() + "/precos.xlsx", rows, false),
                                      writeList(db, dir.str() + "/precos-seguinte.xlsx", rows, true)};
        bench("SQLite", db, lists);
        std::printf("  peak memory so far  %7.1f MB\n", peakMb());
        db.close();

        if (const char *pg = std::getenv("KORVA_TEST_PG"); pg && *pg) {
            test::PgTestDatabase database;
            erpdb::initPostgres(database.conninfo(), {10});
            data::Connection p("Data_Base");
            p.setDriverName("POSTGRES");
            p.setParams({"SERVER NAME=" + database.conninfo(), "USER NAME=ANA.SILVA"});
            p.open();
            bench("PostgreSQL", p, lists);
            std::printf("  peak memory so far  %7.1f MB\n", peakMb());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "import_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
