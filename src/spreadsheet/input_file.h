#pragma once
// Random access to the bytes of a workbook file.

#include <cstdint>
#include <fstream>
#include <string>

namespace korva::spreadsheet {

class InputFile {
public:
    // Throws FormatError (FileNotFound, CannotOpen).
    explicit InputFile(const std::string &path);

    std::uint64_t size() const { return size_; }
    // Reads up to n bytes at offset; fewer only at the end of the file.
    std::size_t readAt(std::uint64_t offset, void *buffer, std::size_t n);
    // Reads exactly n bytes or throws FormatError (Corrupt: truncated file).
    void readExactly(std::uint64_t offset, void *buffer, std::size_t n);

private:
    std::ifstream stream_;
    std::uint64_t size_ = 0;
};

}  // namespace korva::spreadsheet
