// Reading a price list of 100,000 rows and 3 columns, as .xlsx (written by
// libxlsxwriter) and as the same data saved by LibreOffice as .ods, beside
// the time that xlsx2csv and LibreOffice's headless conversion take on the
// same files in the same run. Targets: .xlsx under 1 s, .ods under 2 s
// (medians). Usage: spreadsheet_bench [rows] [runs] [--xlsx-only]
// (--xlsx-only leaves LibreOffice out, for a million rows, say).

#include "spreadsheet/sheet.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace korva::spreadsheet;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double seconds(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool available(const std::string &program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; the time it took, or a negative number if it failed.
double timeCommand(const std::string &command)
{
    int rc = 0;
    double t = seconds([&] { rc = std::system(command.c_str()); });
    return rc == 0 ? t : -1;
}

// The peak resident memory of this process so far, in MB (Linux only).
long peakMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024;
    return -1;
}

void writePriceList(const std::string &path, int rows)
{
    lxw_workbook *book = workbook_new(path.c_str());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Precos");
    worksheet_write_string(sheet, 0, 0, "Código do Produto", nullptr);
    worksheet_write_string(sheet, 0, 1, "Descrição do Produto", nullptr);
    worksheet_write_string(sheet, 0, 2, "Valor Referência", nullptr);
    std::mt19937 random(42);
    std::uniform_real_distribution<double> price(5, 120);
    const char *cuts[] = {"Picanha", "Alcatra", "Contrafilé", "Fraldinha", "Maminha", "Cupim", "Acém", "Paleta"};
    for (int r = 1; r <= rows; ++r) {
        std::string description = std::string(cuts[r % 8]) + " bovino resfriado " + std::to_string(r % 997) + " kg";
        worksheet_write_number(sheet, static_cast<lxw_row_t>(r), 0, 100000 + r, nullptr);
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r), 1, description.c_str(), nullptr);
        worksheet_write_number(sheet, static_cast<lxw_row_t>(r), 2, std::round(price(random) * 100) / 100, nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR) {
        std::fprintf(stderr, "libxlsxwriter could not write %s\n", path.c_str());
        std::exit(1);
    }
}

// What the import does with the sheet: every data row's code and price.
double readAsTheImportDoes(const std::string &path, int expectedRows)
{
    const Sheet sheet = readFirstSheet(path);
    if (sheet.rowCount() != expectedRows + 1 || sheet.columnCount() != 3) {
        std::fprintf(stderr, "%s: read %d x %d, expected %d x 3\n", path.c_str(), sheet.rowCount(), sheet.columnCount(),
                     expectedRows + 1);
        std::exit(1);
    }
    double sum = 0;
    for (int row = 2; row <= sheet.rowCount(); ++row)
        sum += sheet.number(row, 1) + sheet.number(row, 3);
    return sum;
}

double medianRead(const std::string &path, int rows, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(seconds([&] { readAsTheImportDoes(path, rows); }));
    return median(times);
}

// The targets are for 100,000 rows; other sizes only print their times.
void printComparison(const char *what, double ours, double target, const char *other, double theirs)
{
    if (target > 0)
        std::printf("%-34s %8.3f s  (target < %.0f s: %s)\n", what, ours, target, ours < target ? "met" : "MISSED");
    else
        std::printf("%-34s %8.3f s\n", what, ours);
    if (theirs >= 0)
        std::printf("  %-32s %8.3f s  ratio %.1fx\n", other, theirs, theirs / ours);
}

}  // namespace

int main(int argc, char **argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool xlsxOnly = argc > 3 && std::string(argv[3]) == "--xlsx-only";
    const fs::path dir = fs::temp_directory_path() / ("korva-spreadsheet-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const std::string xlsx = (dir / "precos.xlsx").string();
    const std::string ods = (dir / "precos.ods").string();

    std::printf("%d rows x 3 columns, median of %d reads\n", rows, runs);
    writePriceList(xlsx, rows);
    std::printf("precos.xlsx: %.1f MB (libxlsxwriter)\n", fs::file_size(xlsx) / 1e6);

    const double xlsxOurs = medianRead(xlsx, rows, runs);
    const double xlsx2csv = available("xlsx2csv")
                                ? timeCommand("xlsx2csv '" + xlsx + "' '" + (dir / "xlsx2csv.csv").string() + "'")
                                : -1;
    const bool targetSize = rows == 100000;
    printComparison("read .xlsx", xlsxOurs, targetSize ? 1 : 0, "xlsx2csv, same file", xlsx2csv);
    if (xlsx2csv < 0)
        std::printf("  (xlsx2csv not installed: Debian package xlsx2csv)\n");

    if (xlsxOnly) {
        std::printf("read .ods: left out (--xlsx-only)\n");
    } else if (!available("soffice")) {
        std::printf("read .ods: skipped, LibreOffice is not installed (Debian libreoffice-calc-nogui)\n");
    } else {
        const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
        const std::string soffice = "soffice --headless " + profile + " --convert-to ";
        const double toOds = timeCommand(soffice + "ods --outdir '" + dir.string() + "' '" + xlsx + "' >/dev/null 2>&1");
        if (toOds < 0 || !fs::exists(ods)) {
            std::printf("read .ods: skipped, LibreOffice could not convert the workbook\n");
        } else {
            std::printf("precos.ods: %.1f MB (saved by LibreOffice in %.1f s)\n", fs::file_size(ods) / 1e6, toOds);
            const double odsOurs = medianRead(ods, rows, runs);
            const double odsToCsv =
                timeCommand(soffice + "csv --outdir '" + (dir / "csv").string() + "' '" + ods + "' >/dev/null 2>&1");
            printComparison("read .ods", odsOurs, targetSize ? 2 : 0, "LibreOffice .ods to .csv", odsToCsv);
            const double xlsxToCsv =
                timeCommand(soffice + "csv --outdir '" + (dir / "csv").string() + "' '" + xlsx + "' >/dev/null 2>&1");
            if (xlsxToCsv >= 0)
                std::printf("  %-32s %8.3f s  ratio %.1fx (against .xlsx)\n", "LibreOffice .xlsx to .csv", xlsxToCsv,
                            xlsxToCsv / xlsxOurs);
        }
    }
    // Writing the workbook with libxlsxwriter holds it whole in memory; that
    // peak, not the reading, dominates for large sizes.
    std::printf("peak memory of this process: %ld MB\n", peakMegabytes());
    fs::remove_all(dir);
    return 0;
}
