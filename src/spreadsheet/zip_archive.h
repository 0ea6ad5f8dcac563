#pragma once
// Reads the parts of a zip package (.xlsx, .ods) one at a time, inflating
// them as a stream so that a part is never held whole in memory.

#include "spreadsheet/input_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::spreadsheet {

class ZipArchive {
public:
    struct Entry {
        std::string name;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t localHeader = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
    };

    // Reads the central directory. Throws FormatError (Corrupt) when the file
    // is no zip archive or a damaged one.
    explicit ZipArchive(InputFile &file);

    const std::vector<Entry> &entries() const { return entries_; }
    // By exact name, else ignoring ASCII case (package part names are
    // case-insensitive); null when absent.
    const Entry *find(std::string_view name) const;

    // Hands the entry's bytes to `sink` in pieces, until the end or until
    // `sink` returns false. More than `limit` bytes is an error (TooLarge):
    // a few kilobytes of deflated data can stand for gigabytes.
    void read(const Entry &entry, const std::function<bool(std::string_view)> &sink, std::uint64_t limit);
    std::string readAll(const Entry &entry, std::uint64_t limit);

private:
    InputFile &file_;
    std::vector<Entry> entries_;
};

}  // namespace korva::spreadsheet
