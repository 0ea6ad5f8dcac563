// A grid of 10,000 and 100,000 rows (text, a code, two masked numbers, a
// lookup, a date) exported to .xlsx and .csv and copied as text after Ctrl+A:
// the time, the file's size and how far the process's memory rose above
// where it stood before the export (its peak, reset before each run).
// Flat means the export's memory does not grow with the rows; the grid's own
// rows are in memory before the export starts and are not counted.
//
//   grid_export_bench [ROWS...]     10000 and 100000 unless told

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/query.h"
#include "data/sqlite_driver.h"
#include "support/temp_dir.h"
#include "widgets/grid_view.h"

using namespace korva;
using Clock = std::chrono::steady_clock;

namespace {

// A line of /proc/self/status, in MB.
double statusMb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
    return 0;
}

// Runs `work` and gives its time in ms and the peak memory above the start, in MB.
std::pair<double, double> measure(const std::function<void()> &work)
{
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const double before = statusMb("VmRSS:");
    const auto a = Clock::now();
    work();
    const auto b = Clock::now();
    return {std::chrono::duration<double, std::milli>(b - a).count(), statusMb("VmHWM:") - before};
}

double fileMb(const QString &path)
{
    return QFileInfo(path).size() / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty()) sizes = {10'000, 100'000};
    const int most = *std::max_element(sizes.begin(), sizes.end());

    test::TempDir dir;
    sqlite3 *h = data::sqlite::openFolder(dir.str(), {}, true, {"KORVA_CST"});
    sqlite3_close(h);
    data::Connection db("Data_Base");
    db.setParams({"SERVER NAME=" + dir.str()});
    db.open();
    db.execute("CREATE TABLE KORVA_CST.LINHA (ID NUMBER PRIMARY KEY, UNIDADE VARCHAR2(60), OBJETO NUMBER, "
               "VALOR NUMBER, PESO NUMBER, TIPO VARCHAR2(1), DATA DATE)");
    db.execute("INSERT INTO KORVA_CST.LINHA WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(most) +
               ") SELECT i, 'Unidade de produção ' || (i % 40), 1000 + i % 977, i * 1.25, (i % 1000) / 7.0, "
               "CASE WHEN i % 2 = 0 THEN 'C' ELSE 'D' END, date('2020-01-01', '+' || (i % 2000) || ' days') FROM n");
    data::Query tipos(db);
    tipos.sql().setText("SELECT 'C' CODIGO, 'Custo' DESCRICAO UNION ALL SELECT 'D', 'Despesas'");
    tipos.open();
    widgets::DataSource tipoSource;
    tipoSource.setDataSet(&tipos);

    std::printf("%-22s %8s | %9s %8s %9s | %9s %8s %9s | %9s %9s\n", "grid", "rows", "xlsx ms", "MB", "peak MB",
                "csv ms", "MB", "peak MB", "copy ms", "peak MB");
    for (const bool grouped : {false, true}) {
        for (const int rows : sizes) {
            data::Query q(db);
            q.sql().setText("SELECT ID, UNIDADE, OBJETO, VALOR, PESO, TIPO, DATA FROM KORVA_CST.LINHA WHERE ID <= " +
                            std::to_string(rows) + " ORDER BY ID");
            q.open();
            widgets::DataSource source;
            source.setDataSet(&q);
            widgets::Grid grid;
            grid.setWindowTitle("Linhas");
            widgets::GridView *view = grid.view();
            view->setDataSource(&source);
            widgets::GridColumn *unidade = view->addColumn("cUnidade", "UNIDADE", "Unidade");
            view->addColumn("cObjeto", "OBJETO", "Objeto Custo");
            view->addColumn("cValor", "VALOR", "Valor")->setDisplayFormat("#,##0.00");
            view->addColumn("cPeso", "PESO", "Peso")->setDisplayFormat("#,0.000 /Kg");
            view->addColumn("cTipo", "TIPO", "Tipo")->setLookup(&tipoSource, "CODIGO", "DESCRICAO");
            view->addColumn("cData", "DATA", "Data");
            if (grouped) {
                unidade->setVisible(false);
                unidade->setGroupIndex(0);
            }
            const QString xlsx = QString::fromStdString((dir.path() / "linhas.xlsx").string());
            const QString csv = QString::fromStdString((dir.path() / "linhas.csv").string());
            const auto [xlsxMs, xlsxPeak] = measure([&] { view->exportTo(xlsx); });
            const auto [csvMs, csvPeak] = measure([&] { view->exportTo(csv); });
            view->selectAllRows();
            const auto [copyMs, copyPeak] = measure([&] { view->copySelection(); });
            QApplication::clipboard()->clear();
            std::printf("%-22s %8d | %9.0f %8.1f %9.1f | %9.0f %8.1f %9.1f | %9.0f %9.1f\n",
                        grouped ? "grouped by unit" : "plain", rows, xlsxMs, fileMb(xlsx), xlsxPeak, csvMs,
                        fileMb(csv), csvPeak, copyMs, copyPeak);
            std::fflush(stdout);
        }
    }
    std::printf("copy holds the whole text for the clipboard: its memory grows with the rows by nature.\n");
    return 0;
}
