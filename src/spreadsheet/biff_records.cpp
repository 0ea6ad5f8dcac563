#include "spreadsheet/biff_records.h"

#include "spreadsheet/format_error.h"
#include "spreadsheet/text_encoding.h"

#include <cstring>

namespace korva::spreadsheet {

namespace {

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kRecalcId = 0x01C1;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kBof = 0x0809;
// Records that may stand between a formula and the STRING with its text.
constexpr std::uint16_t kSharedFormula = 0x04BC;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kTable = 0x0236;

std::uint16_t u16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

[[noreturn]] void damaged() { corrupt("os registros internos da pasta de trabalho estão danificados"); }

struct Record {
    std::uint16_t type = 0;
    const unsigned char *data = nullptr;
    std::size_t size = 0;
};

class Records {
public:
    Records(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}
    bool next(Record &record)
    {
        if (at_ + 4 > stream_.size())
            return false;
        const auto *h = reinterpret_cast<const unsigned char *>(stream_.data() + at_);
        record.type = u16(h);
        record.size = u16(h + 2);
        if (at_ + 4 + record.size > stream_.size())
            damaged();
        record.data = h + 4;
        at_ += 4 + record.size;
        return true;
    }
    bool peek(Record &record) const
    {
        Records copy = *this;
        return copy.next(record);
    }

private:
    std::string_view stream_;
    std::size_t at_;
};

std::string errorName(unsigned code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERRO";
    }
}

// BIFF8 characters: one byte each (the low byte of UTF-16) or UTF-16LE.
void appendChars(std::string &out, const unsigned char *p, std::size_t count, bool wide)
{
    if (wide)
        out += utf16ToUtf8(std::string_view(reinterpret_cast<const char *>(p), count * 2), false);
    else
        for (std::size_t i = 0; i < count; ++i)
            appendUtf8(out, p[i]);
}

// The text of a STRING record and the CONTINUE records after it.
std::string readStringRecord(const Record &record, Records &records, int version)
{
    if (record.size < 2)
        damaged();
    std::size_t remaining = u16(record.data);
    if (version < 8) {
        if (record.size < 2 + remaining)
            damaged();
        return windows1252ToUtf8(std::string_view(reinterpret_cast<const char *>(record.data + 2), remaining));
    }
    std::string text;
    const unsigned char *p = record.data + 2;
    std::size_t left = record.size - 2;
    for (;;) {
        if (left < 1)
            damaged();
        bool wide = *p & 1;
        ++p, --left;
        std::size_t fits = std::min(remaining, wide ? left / 2 : left);
        appendChars(text, p, fits, wide);
        remaining -= fits;
        if (remaining == 0)
            return text;
        Record more;
        if (!records.next(more) || more.type != kContinue)
            damaged();
        p = more.data;
        left = more.size;
    }
}

std::string sheetName(const Record &record, int version)
{
    if (record.size < 8)
        return {};
    std::size_t count = record.data[6];
    if (version < 8) {
        count = std::min(count, record.size - 7);
        return windows1252ToUtf8(std::string_view(reinterpret_cast<const char *>(record.data + 7), count));
    }
    bool wide = record.data[7] & 1;
    count = std::min(count, (record.size - 8) / (wide ? 2 : 1));
    std::string name;
    appendChars(name, record.data + 8, count, wide);
    return name;
}

}  // namespace

BiffWorkbook scanBiff(std::string_view stream)
{
    BiffWorkbook book;
    Records records(stream, 0);
    Record record;
    if (!records.next(record) || record.type != kBof || record.size < 4)
        throw FormatError(ReadError::Reason::Unsupported,
                          "a pasta de trabalho é de uma versão do Excel anterior à 5.0, que não é suportada");
    std::uint16_t biffVersion = u16(record.data);
    book.version = biffVersion == 0x0600 ? 8 : 5;

    std::uint32_t sheetOffset = 0;
    // An Excel 97 workbook without the identifier of the engine that last
    // calculated it gets all its formulas recalculated when the spreadsheet
    // application opens it: the results it holds were written by some other
    // program, and generators write placeholders (an empty text, a 0).
    bool resultsCurrent = book.version < 8;
    while (records.next(record) && record.type != kEof) {
        if (record.type == kRecalcId && record.size >= 8)
            resultsCurrent = u32(record.data + 4) != 0;
        if (record.type == kFilePass) {
            book.encrypted = true;
            return book;
        }
        if (record.type == kBoundSheet && !book.hasWorksheet && record.size >= 6 && record.data[5] == 0) {
            book.hasWorksheet = true;
            sheetOffset = u32(record.data);
            book.firstWorksheetName = sheetName(record, book.version);
        }
    }
    if (!book.hasWorksheet)
        return book;

    Records sheet(stream, sheetOffset);
    if (!sheet.next(record) || record.type != kBof)
        damaged();
    while (sheet.next(record) && record.type != kEof) {
        if (record.type == kBoolErr && record.size >= 8) {
            BiffCell cell;
            cell.row = u16(record.data);
            cell.column = u16(record.data + 2);
            if (record.data[7]) {
                cell.kind = BiffCell::Kind::Error;
                cell.text = errorName(record.data[6]);
            } else {
                cell.kind = BiffCell::Kind::Boolean;
                cell.number = record.data[6] ? 1 : 0;
            }
            book.cells.push_back(std::move(cell));
        } else if (record.type == kFormula && record.size >= 16) {
            BiffCell cell;
            cell.row = u16(record.data);
            cell.column = u16(record.data + 2);
            const unsigned char *result = record.data + 6;
            if (u16(result + 6) != 0xFFFF) {
                std::memcpy(&cell.number, result, sizeof(double));
                cell.kind = BiffCell::Kind::Number;
            } else {
                switch (result[0]) {
                case 0: {  // text, in the STRING record that follows
                    Record next;
                    while (sheet.peek(next) && (next.type == kSharedFormula || next.type == kArray || next.type == kTable))
                        sheet.next(next);
                    if (sheet.peek(next) && next.type == kString) {
                        sheet.next(next);
                        cell.kind = BiffCell::Kind::Text;
                        cell.text = readStringRecord(next, sheet, book.version);
                    } else {
                        cell.kind = BiffCell::Kind::Unknown;
                    }
                    break;
                }
                case 1:
                    cell.kind = BiffCell::Kind::Boolean;
                    cell.number = result[2] ? 1 : 0;
                    break;
                case 2:
                    cell.kind = BiffCell::Kind::Error;
                    cell.text = errorName(result[2]);
                    break;
                case 3:
                    cell.kind = BiffCell::Kind::Text;
                    break;
                default:
                    cell.kind = BiffCell::Kind::Unknown;
                }
            }
            if (!resultsCurrent)
                cell.kind = BiffCell::Kind::Unknown;
            book.cells.push_back(std::move(cell));
        }
    }
    return book;
}

}  // namespace korva::spreadsheet
