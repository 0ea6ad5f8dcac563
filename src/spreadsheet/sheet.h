#pragma once
// The first worksheet of a workbook as the price import reads it: the used
// range (the rectangle of the cells that hold data), numbered from 1 at its
// top-left corner, and every cell reduced to a number.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korva::spreadsheet {

enum class CellKind : std::uint8_t {
    Empty,
    Number,   // also dates and times, as their serial day number
    Text,
    Boolean,
    Error,    // an error value such as #N/A or #DIV/0!
};

struct Cell {
    CellKind kind = CellKind::Empty;
    // The value the import uses: numbers as they are, text that reads as a
    // number as that number, TRUE as 1, and 0 for everything else.
    double number = 0;
    // False when `number` is the 0 given to a cell that holds no number.
    bool numeric = false;
    // The text of text and error cells, as written in the file. It points into
    // the Sheet and lives as long as it.
    std::string_view text;

    // What a message shows for the cell: its text, or its number.
    std::string display() const;
};

class ReadError : public std::runtime_error {
public:
    enum class Reason {
        FileNotFound,
        CannotOpen,     // exists, but cannot be read (a folder, no permission)
        NotAWorkbook,   // no spreadsheet format we know, or another kind of document
        Unsupported,    // a spreadsheet format we do not read
        Encrypted,      // protected by a password
        Corrupt,        // damaged or truncated
        TooLarge,       // beyond the limits that keep memory and time bounded
        UnknownValue,   // a formula whose result the file does not hold
    };

    ReadError(Reason reason, std::string path, std::string detail);

    Reason reason() const { return reason_; }
    const std::string &path() const { return path_; }
    const std::string &detail() const { return detail_; }  // the reason, in Portuguese, without the file name

private:
    Reason reason_;
    std::string path_;
    std::string detail_;
};

// Limits on what one sheet may hold. They sit at the spreadsheet
// application's own sheet size, well above any price list, so that a crafted
// file cannot exhaust memory or keep the reader busy for minutes.
inline constexpr int kMaxRows = 1'048'576;
inline constexpr int kMaxColumns = 16'384;
inline constexpr std::size_t kMaxCells = 16'777'216;
inline constexpr std::size_t kMaxCellTextBytes = 65'536;
inline constexpr std::size_t kMaxTotalTextBytes = 256u << 20;

// Why a cell's value cannot be known.
enum class UnknownValue : std::uint8_t {
    No,
    Formula,     // a formula whose result the file does not hold
    Unreadable,  // a value the file holds in a form we cannot read
};

class Sheet {
public:
    Sheet() = default;

    int rowCount() const { return rowCount_; }        // 0 when the sheet holds nothing
    int columnCount() const { return columnCount_; }
    // Where the used range starts on the sheet, 1-based (A1 is 1, 1).
    int firstRow() const { return firstRow_; }
    int firstColumn() const { return firstColumn_; }
    const std::string &path() const { return path_; }

    // The cell at row and column counted from 1 within the used range; an
    // empty cell outside it. Throws ReadError (UnknownValue) for a formula
    // whose result the file does not hold, so that it never reads as 0.
    Cell cell(int row, int column) const;
    double number(int row, int column) const { return cell(row, column).number; }

    // The cell's address as the spreadsheet application shows it ("C7").
    std::string address(int row, int column) const;

private:
    friend class SheetBuilder;

    // Filled by the readers through SheetBuilder.
    static constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
    struct Stored {
        std::uint32_t row = 0;     // 0-based on the sheet
        std::uint32_t column = 0;
        std::uint32_t text = kNoText;  // index into texts_
        CellKind kind = CellKind::Empty;
        bool numeric = false;
        UnknownValue unknown = UnknownValue::No;
        bool pending = false;      // text still to come (SheetBuilder)
        double number = 0;
    };
    struct TextSpan {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };
    struct RowStart {
        std::uint32_t row = 0;
        std::uint32_t first = 0;   // index of its first cell in cells_
    };

    std::string path_;
    int rowCount_ = 0;
    int columnCount_ = 0;
    int firstRow_ = 1;
    int firstColumn_ = 1;
    std::vector<Stored> cells_;        // sorted by row, then column
    std::vector<RowStart> rows_;       // one per row that holds cells
    std::vector<TextSpan> texts_;
    std::string textArena_;
};

// Opens the workbook at `path` and reads its first worksheet. The format is
// taken from the content (.xlsx, .ods, .xls, or delimited text), never from
// the name. Throws ReadError naming the file and the reason.
Sheet readFirstSheet(const std::string &path);

// "C7" for row 7, column 3 (both 1-based).
std::string cellAddress(int row, int column);

}  // namespace korva::spreadsheet
