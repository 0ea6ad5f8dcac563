// The lookup dialog over every product of a scale-10 demo database (200,000
// rows): opening it until its first rows are painted, and a "Contendo" search
// until the result is painted again. Beside each figure, the same statement
// run bare through the data layer, and the ratio of the two (target <= 1.5).
//
//   lookup_bench [DEMO_FOLDER]     without a folder, one is built at scale 10

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/query.h"
#include "erpdb/erpdb.h"
#include "framework/lookup_dialog.h"
#include "support/temp_dir.h"

using namespace korva;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 11;
const std::string kProducts =
    "SELECT CODIGO_PRODUTO \"Código\", DESCRICAO \"Descrição\" FROM KORVA_VEN.PRODUTO";
const char *const kSearchText = "pernil";

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The statement run bare: prepared, executed and every row fetched into a
// dataset, as many as the dialog's opening reads.
double bare(data::Connection &db, const std::vector<std::string> &lines, int rowLimit, int *rows = nullptr)
{
    data::Query q(db);
    for (const std::string &l : lines) q.sql().add(l);
    q.setRowLimit(rowLimit);
    const auto a = Clock::now();
    q.open();
    const auto b = Clock::now();
    if (rows) *rows = q.recordCount();
    return ms(a, b);
}

void report(const char *what, double dialog, double statement, int rows)
{
    std::printf("%-34s %8.1f ms   bare statement %8.1f ms   ratio %.2f   (%d rows)\n", what, dialog, statement,
                dialog / statement, rows);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    test::TempDir built;
    std::string folder = argc > 1 ? argv[1] : std::string();
    if (folder.empty()) {
        folder = (built.path() / "demo").string();
        erpdb::DemoOptions o;
        o.scale = 10;
        std::printf("building a scale-10 demo database in %s ...\n", folder.c_str());
        std::fflush(stdout);
        erpdb::initSqlite(folder, o);
    }
    data::Connection db("Data_Base");
    db.setParams({"SERVER NAME=" + folder, "SQLITE EXTENSION=" + erpdb::extensionFile()});
    db.open();

    framework::TF_PesquisaGlobal5 dlg;
    std::vector<double> openTimes, searchTimes, openBare, searchBare;
    std::vector<std::string> openLines, searchLines;
    int listed = 0, found = 0;
    int rowLimit = 0;  // what the dialog's openings read

    for (int run = 0; run <= kRuns; ++run) {  // run 0 warms the caches and is not counted
        Clock::time_point start, painted, searchStart, searchPainted;
        QTimer::singleShot(0, &dlg, [&] {
            // What the user sees: the grid painted with its first rows.
            dlg.DBGrid1->viewport()->repaint();
            painted = Clock::now();
            openLines = dlg.Query()->sql().lines();
            rowLimit = dlg.Query()->rowLimit();
            listed = dlg.Query()->recordCount();

            dlg.Word_Search->setText(QString::fromUtf8(kSearchText));
            searchStart = Clock::now();
            QTest::keyClick(dlg.Word_Search, Qt::Key_F3);
            dlg.DBGrid1->viewport()->repaint();
            searchPainted = Clock::now();
            searchLines = dlg.Query()->sql().lines();
            found = dlg.Query()->recordCount();
            dlg.reject();
        });
        start = Clock::now();
        dlg.Open(kProducts, 1, 2, 3, framework::pgWordSearch, {});
        if (run == 0) continue;
        openTimes.push_back(ms(start, painted));
        searchTimes.push_back(ms(searchStart, searchPainted));
        openBare.push_back(bare(db, openLines, rowLimit));
        searchBare.push_back(bare(db, searchLines, rowLimit));
    }

    std::printf("lookup dialog over KORVA_VEN.PRODUTO, median of %d runs\n", kRuns);
    report("open and paint the first rows", median(openTimes), median(openBare), listed);
    report("\"Contendo\" search and repaint", median(searchTimes), median(searchBare), found);
    std::printf("search condition: %s\n", searchLines.size() > 4 ? searchLines[4].c_str() : "?");
    return 0;
}
