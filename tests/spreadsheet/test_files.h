#pragma once
// Builders of workbook files for the tests: a scratch folder, zip packages
// and OLE compound files written byte by byte, so that a test can state
// exactly what a producer (or an attacker) puts in a file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korva::spreadsheet::test {

// A folder of its own, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string path(std::string_view name) const;
    // Writes `bytes` to the file `name` and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path dir_;
};

std::string readBinary(const std::string &path);

class ZipWriter {
public:
    struct Options {
        bool deflate = true;
        bool encryptedFlag = false;              // sets the entry's "encrypted" bit only
        std::optional<std::uint32_t> declaredSize;  // lie about the uncompressed size
    };
    static Options stored() { Options o; o.deflate = false; return o; }
    static Options declaring(std::uint32_t size) { Options o; o.declaredSize = size; return o; }
    static Options withEncryptedFlag() { Options o; o.encryptedFlag = true; return o; }
    ZipWriter &add(std::string name, std::string_view data) { return add(std::move(name), data, Options{}); }
    ZipWriter &add(std::string name, std::string_view data, Options options);
    std::string bytes() const;

private:
    struct Entry {
        std::string name;
        std::string stored;
        std::uint32_t crc = 0;
        std::uint32_t size = 0;
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
    };
    std::vector<Entry> entries_;
};

// A version 3 compound file holding the given streams at its top level.
std::string compoundFile(const std::vector<std::pair<std::string, std::string>> &streams);

// An .xls workbook stream written record by record, as BIFF8 (Excel 97 and
// later) or BIFF5 (Excel 5 and 95): globals (code page, date system, number
// formats, cell styles, sheets, shared strings) and then each sheet's cells.
// Texts are given in UTF-8; BIFF5 texts are written one byte a character
// (Latin-1 only) unless raw bytes are given.
class BiffWriter {
public:
    explicit BiffWriter(int version = 8);

    BiffWriter &codePage(std::uint16_t page);
    BiffWriter &dates1904();
    // Leaves out the recalculation identifier: the formula results are then
    // those of some program other than the spreadsheet application.
    BiffWriter &withoutRecalcId();
    // A cell style showing the number format `code` (custom) or `builtin`; its index.
    std::uint16_t style(std::string_view code);
    std::uint16_t builtinStyle(std::uint16_t format);
    // Starts a sheet (type 0: worksheet, 2: chart, 6: module); the cells that
    // follow go to it.
    BiffWriter &sheet(std::string name, std::uint8_t type = 0);

    BiffWriter &number(std::uint16_t row, std::uint16_t column, double value, std::uint16_t style = 0);
    BiffWriter &rk(std::uint16_t row, std::uint16_t column, std::uint32_t rk, std::uint16_t style = 0);
    BiffWriter &mulRk(std::uint16_t row, std::uint16_t firstColumn, const std::vector<std::uint32_t> &rks);
    // BIFF8: a shared string; BIFF5: a LABEL record.
    BiffWriter &text(std::uint16_t row, std::uint16_t column, std::string_view utf8);
    // A LABEL record: BIFF8 writes it as UTF-16 when `wide`, else one byte a
    // character; BIFF5 writes `bytes` as they are, in the workbook's code page.
    BiffWriter &label(std::uint16_t row, std::uint16_t column, std::string_view bytesOrUtf8, bool wide = false);
    BiffWriter &boolean(std::uint16_t row, std::uint16_t column, bool value);
    BiffWriter &error(std::uint16_t row, std::uint16_t column, std::uint8_t code);
    BiffWriter &blank(std::uint16_t row, std::uint16_t column, std::uint16_t style = 0);
    BiffWriter &mulBlank(std::uint16_t row, std::uint16_t firstColumn, std::uint16_t lastColumn);
    // Formula cells with their cached result (the formula itself is "=1").
    BiffWriter &formula(std::uint16_t row, std::uint16_t column, double result, std::uint16_t style = 0);
    BiffWriter &formulaText(std::uint16_t row, std::uint16_t column, std::string_view utf8);
    // A text result whose STRING record is missing.
    BiffWriter &formulaTextWithoutString(std::uint16_t row, std::uint16_t column);
    BiffWriter &formulaBoolean(std::uint16_t row, std::uint16_t column, bool value);
    BiffWriter &formulaError(std::uint16_t row, std::uint16_t column, std::uint8_t code);
    // Any record, in the current sheet.
    BiffWriter &record(std::uint16_t type, std::string_view data);

    std::string stream() const;
    // The stream in a compound file, as "Workbook" (BIFF8) or "Book" (BIFF5).
    std::string file() const;

    // An RK value holding `value` as an integer, optionally in hundredths.
    static std::uint32_t rkInteger(std::int32_t value, bool hundredths = false);
    // An RK value holding the upper 34 bits of a double.
    static std::uint32_t rkDouble(double value, bool hundredths = false);

private:
    struct Sheet {
        std::string name;
        std::uint8_t type = 0;
        std::string records;
        std::uint32_t firstRow = 0xFFFFFFFF, lastRow = 0;
        std::uint16_t firstColumn = 0xFFFF, lastColumn = 0;
    };
    std::string unicode(std::string_view utf8, bool wide, bool shortLength) const;
    void cellRecord(std::uint16_t type, std::uint16_t row, std::uint16_t column, std::uint16_t lastColumn,
                    std::string_view data);
    void formulaRecord(std::uint16_t row, std::uint16_t column, std::uint16_t style, std::string_view result);

    int version_;
    std::uint16_t codePage_;
    bool dates1904_ = false;
    bool recalcId_ = true;
    std::vector<std::pair<std::uint16_t, std::string>> formats_;
    std::vector<std::uint16_t> styles_;  // the number format of each cell style
    std::vector<std::string> strings_;
    std::uint32_t stringUses_ = 0;
    std::vector<Sheet> sheets_;
};

// Raw deflate of `data`.
std::string deflateRaw(std::string_view data);

// The smallest .xlsx package around one worksheet's XML (and optionally a
// shared-string table and workbook properties).
std::string xlsxPackage(std::string_view sheetXml, std::string_view sharedStringsXml = {},
                        std::string_view workbookProperties = {});
// The smallest .ods package around the XML inside <office:spreadsheet>.
std::string odsPackage(std::string_view spreadsheetXml);

}  // namespace korva::spreadsheet::test
