// Feeds arbitrary bytes to readFirstSheet as a workbook file and reads the
// cells back. Every input must end in a Sheet or a ReadError; a crash, a
// sanitizer report, another exception, a hang or runaway memory is a bug.

#include "spreadsheet/sheet.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

// readFirstSheet takes a path, as the import gives it, so every input goes
// through a file.
const std::string &scratchFile()
{
    static const std::string path = [] {
        namespace fs = std::filesystem;
        fs::path dir = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        return (dir / ("korva-fuzz-" + std::to_string(std::random_device{}()) + ".bin")).string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &path = scratchFile();
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    using namespace korva::spreadsheet;
    try {
        const Sheet sheet = readFirstSheet(path);
        if (sheet.rowCount() < 0 || sheet.columnCount() < 0 || sheet.rowCount() > kMaxRows ||
            sheet.columnCount() > kMaxColumns)
            __builtin_trap();
        // The cells near the corners of the range, where off-by-one errors live.
        const int rows = sheet.rowCount(), columns = sheet.columnCount();
        for (int r : {0, 1, 2, rows / 2, rows - 1, rows, rows + 1}) {
            for (int c : {0, 1, 2, columns / 2, columns - 1, columns, columns + 1}) {
                try {
                    const Cell cell = sheet.cell(r, c);
                    (void)cell.display();
                    (void)sheet.address(r < 1 ? 1 : r, c < 1 ? 1 : c);
                } catch (const ReadError &) {
                }
            }
        }
        for (int r = 1; r <= rows && r <= 64; ++r)
            for (int c = 1; c <= columns && c <= 16; ++c)
                try {
                    (void)sheet.number(r, c);
                } catch (const ReadError &) {
                }
    } catch (const ReadError &) {
    }
    return 0;
}
