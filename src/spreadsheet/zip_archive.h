#pragma once
// Reads the parts of a zip package (.xlsx, .ods) one at a time through
// libzip, inflating them as a stream so that a part is never held whole in
// memory.

#include "spreadsheet/input_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace korva::spreadsheet {

class ZipArchive {
public:
    struct Entry {
        std::string name;  // with '/' between folders, however the file wrote it
        std::uint64_t size = 0;  // as the archive's directory declares it
        std::uint64_t index = 0;
        std::uint16_t method = 0;
        bool encrypted = false;
    };

    // Reads the central directory. Throws FormatError (Corrupt) when the file
    // is no zip archive, a damaged one, or one with two parts of one name.
    explicit ZipArchive(InputFile &file);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    const std::vector<Entry> &entries() const { return entries_; }
    // By exact name, else ignoring ASCII case (package part names are
    // case-insensitive); null when absent.
    const Entry *find(std::string_view name) const;

    // Hands the entry's bytes to `sink` in pieces, until the end or until
    // `sink` returns false. More than `limit` bytes is an error (TooLarge):
    // a few kilobytes of deflated data can stand for gigabytes. A part that
    // fails its checksum or gives more or fewer bytes than declared is
    // damaged (Corrupt).
    void read(const Entry &entry, const std::function<bool(std::string_view)> &sink, std::uint64_t limit);
    std::string readAll(const Entry &entry, std::uint64_t limit);

    struct Source;

private:
    struct Discard {
        void operator()(struct zip *archive) const;
    };
    std::unique_ptr<Source> source_;
    // Freed even when the constructor throws (a damaged or ambiguous directory).
    std::unique_ptr<struct zip, Discard> zip_;
    std::vector<Entry> entries_;
};

}  // namespace korva::spreadsheet
