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

// Raw deflate of `data`.
std::string deflateRaw(std::string_view data);

// The smallest .xlsx package around one worksheet's XML (and optionally a
// shared-string table and workbook properties).
std::string xlsxPackage(std::string_view sheetXml, std::string_view sharedStringsXml = {},
                        std::string_view workbookProperties = {});
// The smallest .ods package around the XML inside <office:spreadsheet>.
std::string odsPackage(std::string_view spreadsheetXml);

}  // namespace korva::spreadsheet::test
