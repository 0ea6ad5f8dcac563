#pragma once
// What libfreexl does not give from an .xls workbook stream (BIFF5 and
// BIFF8), read from its records: whether it is encrypted, which sheet is the
// first worksheet, the results of formula cells (libfreexl returns every
// formula cell as empty) and which small-integer cells are errors.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korva::spreadsheet {

struct BiffCell {
    enum class Kind { Number, Text, Boolean, Error, Unknown };
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    Kind kind = Kind::Number;
    double number = 0;
    std::string text;  // text results and error names, UTF-8
};

struct BiffWorkbook {
    int version = 0;          // 5 or 8
    bool encrypted = false;
    bool hasWorksheet = false;
    std::string firstWorksheetName;  // UTF-8
    std::vector<BiffCell> cells;     // formulas and BOOLERR cells of the first worksheet
};

// Throws FormatError (Corrupt, Unsupported) for a stream it cannot follow.
BiffWorkbook scanBiff(std::string_view stream);

}  // namespace korva::spreadsheet
