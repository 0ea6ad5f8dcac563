// Reading a price list of 100,000 rows and 3 columns, as .xlsx (written by
// libxlsxwriter) and as the same data saved by LibreOffice as .ods, beside
// the time that xlsx2csv and LibreOffice's headless conversion take on the
// same files in the same run. Targets: .xlsx under 1 s, .ods under 2 s
// (medians). Then .xls, beside libfreexl on the same files: the same price
// list (an .xls sheet ends at row 65,536, so that many rows; target under 1 s
// for 100,000, the time is also given scaled to that) and a sheet with one
// cell in each corner of 65,536 x 256 (target under 20 MB peak). Peaks are
// measured in a fresh process each.
// Usage: spreadsheet_bench [rows] [runs] [--xlsx-only | --xls-only]
// (--xlsx-only leaves LibreOffice and .xls out, for a million rows, say).

#include "spreadsheet/sheet.h"
#include "test_files.h"

#include <freexl.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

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
long statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

long peakMegabytes() { return statusKilobytes("VmHWM:") / 1024; }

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


// The price list as an .xls workbook: codes as RK integers, descriptions as
// shared strings, prices as NUMBER records, as the spreadsheet application
// writes them.
std::string priceListXls(int rows)
{
    korva::spreadsheet::test::BiffWriter book;
    book.sheet("Precos");
    book.text(0, 0, "Código do Produto").text(0, 1, "Descrição do Produto").text(0, 2, "Valor Referência");
    std::mt19937 random(42);
    std::uniform_real_distribution<double> price(5, 120);
    const char *cuts[] = {"Picanha", "Alcatra", "Contrafilé", "Fraldinha", "Maminha", "Cupim", "Acém", "Paleta"};
    for (int r = 1; r <= rows; ++r) {
        const auto row = static_cast<std::uint16_t>(r);
        book.rk(row, 0, korva::spreadsheet::test::BiffWriter::rkInteger(100000 + r));
        book.text(row, 1, std::string(cuts[r % 8]) + " bovino resfriado " + std::to_string(r % 997) + " kg");
        book.number(row, 2, std::round(price(random) * 100) / 100);
    }
    return book.file();
}

std::string cornersXls()
{
    korva::spreadsheet::test::BiffWriter book;
    book.sheet("Cantos");
    book.number(0, 0, 1).number(0, 255, 2).number(65535, 0, 3).number(65535, 255, 4);
    return book.file();
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// libfreexl, the .xls reader used before, on the same file: every cell of the
// first sheet, as the import read them through it.
double readWithFreexl(const std::string &path)
{
    const void *handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK || freexl_select_active_worksheet(handle, 0) != FREEXL_OK) {
        std::fprintf(stderr, "libfreexl could not open %s\n", path.c_str());
        std::exit(1);
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    freexl_worksheet_dimensions(handle, &rows, &columns);
    double sum = 0;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK && value.type == FREEXL_CELL_DOUBLE)
                sum += value.value.double_value;
        }
    freexl_close(handle);
    return sum;
}

// Reads `path` in a fresh process (this program again) and gives its peak
// resident memory in MB, and that process's resident memory before reading.
std::pair<long, long> peakOfReadInChild(const std::string &path, const char *reader)
{
    const std::string out = path + "." + reader + ".peak";
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak " + reader + " '" + path + "' > '" + out + "'";
    if (std::system(command.c_str()) != 0)
        return {-1, -1};
    long before = -1, peak = -1;
    std::ifstream(out) >> before >> peak;
    return {before, peak};
}

int peakMode(const std::string &reader, const std::string &path)
{
    const long before = statusKilobytes("VmRSS:");
    if (reader == "ours") {
        const Sheet sheet = readFirstSheet(path);
        if (sheet.rowCount() == 0)
            return 1;
    } else {
        readWithFreexl(path);
    }
    std::printf("%ld %ld\n", before / 1024, peakMegabytes());
    return 0;
}

void benchXls(const fs::path &dir, int rows, int runs)
{
    const int xlsRows = std::min(rows, 65535);
    const std::string xls = (dir / "precos.xls").string();
    writeFile(xls, priceListXls(xlsRows));
    std::printf("\nprecos.xls: %d rows x 3 columns, %.1f MB\n", xlsRows, fs::file_size(xls) / 1e6);
    const double ours = medianRead(xls, xlsRows, runs);
    std::vector<double> theirs;
    for (int i = 0; i < runs; ++i)
        theirs.push_back(seconds([&] { readWithFreexl(xls); }));
    const double scaled = ours * 100000.0 / xlsRows;
    std::printf("%-34s %8.3f s  (%.3f s scaled to 100,000 rows; target < 1 s: %s)\n", "read .xls", ours, scaled,
                scaled < 1 ? "met" : "MISSED");
    std::printf("  %-32s %8.3f s\n", "libfreexl, same file", median(theirs));
    auto [oursBefore, oursPeak] = peakOfReadInChild(xls, "ours");
    auto [freexlBefore, freexlPeak] = peakOfReadInChild(xls, "freexl");
    std::printf("  peak memory of a process reading it: %ld MB (%ld MB before reading); libfreexl %ld MB (%ld MB)\n",
                oursPeak, oursBefore, freexlPeak, freexlBefore);

    const std::string corners = (dir / "cantos.xls").string();
    writeFile(corners, cornersXls());
    std::printf("cantos.xls: one cell in each corner of 65,536 x 256, %.0f KB\n", fs::file_size(corners) / 1e3);
    std::tie(oursBefore, oursPeak) = peakOfReadInChild(corners, "ours");
    std::tie(freexlBefore, freexlPeak) = peakOfReadInChild(corners, "freexl");
    std::printf("%-34s %5ld MB peak (%ld MB before reading; target < 20 MB: %s)\n", "read sparse .xls", oursPeak,
                oursBefore, oursPeak >= 0 && oursPeak < 20 ? "met" : "MISSED");
    std::printf("  %-32s %5ld MB peak (%ld MB before reading)\n", "libfreexl, same file", freexlPeak, freexlBefore);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--peak")
        return peakMode(argv[2], argv[3]);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool xlsxOnly = argc > 3 && std::string(argv[3]) == "--xlsx-only";
    const bool xlsOnly = argc > 3 && std::string(argv[3]) == "--xls-only";
    const fs::path dir = fs::temp_directory_path() / ("korva-spreadsheet-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const std::string xlsx = (dir / "precos.xlsx").string();
    const std::string ods = (dir / "precos.ods").string();

    std::printf("%d rows x 3 columns, median of %d reads\n", rows, runs);
    if (xlsOnly) {
        benchXls(dir, rows, runs);
        fs::remove_all(dir);
        return 0;
    }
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
    if (!xlsxOnly)
        benchXls(dir, rows, runs);
    // Writing the workbook with libxlsxwriter holds it whole in memory; that
    // peak, not the reading, dominates for large sizes.
    std::printf("peak memory of this process: %ld MB\n", peakMegabytes());
    fs::remove_all(dir);
    return 0;
}
