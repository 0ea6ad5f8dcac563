#pragma once
// The OLE compound file that holds .xls workbooks and, under another stream
// name, password-protected .xlsx packages.

#include "spreadsheet/input_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korva::spreadsheet {

bool hasCompoundFileSignature(std::string_view head);

class CompoundFile {
public:
    // Reads the header, the allocation tables and the directory. Throws
    // FormatError (Corrupt).
    explicit CompoundFile(InputFile &file);

    // Streams at the top level, by name ignoring ASCII case.
    bool hasStream(std::string_view name) const;
    // The whole stream; throws FormatError (TooLarge) beyond `limit` bytes.
    std::string readStream(std::string_view name, std::uint64_t limit) const;

private:
    struct DirectoryEntry {
        std::string name;  // ASCII letters only; others as '?'
        std::uint8_t type = 0;
        std::uint32_t left = 0, right = 0, child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    std::vector<std::uint32_t> chain(std::uint32_t start, const std::vector<std::uint32_t> &table) const;
    const DirectoryEntry *topLevel(std::string_view name) const;

    InputFile &file_;
    unsigned sectorShift_ = 9;
    std::uint32_t miniCutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    std::vector<DirectoryEntry> directory_;
    std::vector<std::uint32_t> topLevel_;  // indexes of the root's children
};

}  // namespace korva::spreadsheet
