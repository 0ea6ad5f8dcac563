// Excel 5 to 2003 workbooks (.xls): the first worksheet's cells, read from the
// BIFF5 and BIFF8 records of the workbook stream. Only the cells that hold
// data are kept, so memory follows them, not the sheet's grid; shared strings
// are read at the end, and only those the sheet uses.

#include "spreadsheet/biff_records.h"
#include "spreadsheet/compound_file.h"
#include "spreadsheet/format_error.h"
#include "spreadsheet/number_format.h"
#include "spreadsheet/readers.h"
#include "spreadsheet/text_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace korva::spreadsheet {

namespace {

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kMulBlank = 0x00BE;
constexpr std::uint16_t kRichString = 0x00D6;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kRecalcId = 0x01C1;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kBof = 0x0809;
// Records that may stand between a formula and the STRING with its text.
constexpr std::uint16_t kSharedFormula = 0x04BC;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kTable = 0x0236;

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

// An RK value: a 30-bit integer or the upper 30 bits of a double, either
// possibly in hundredths.
double rkValue(std::uint32_t rk)
{
    double value = 0;
    if (rk & 0x02) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100 : value;
}

class Workbook {
public:
    Workbook(std::string_view stream, SheetBuilder &sheet) : stream_(stream), sheet_(sheet) {}

    void read()
    {
        readGlobals();
        readSheet();
        readSharedStrings();
    }

private:
    void readGlobals()
    {
        BiffRecords records(stream_, 0);
        BiffRecord record;
        if (!records.next(record) || record.type != kBof || record.size < 4)
            throw FormatError(ReadError::Reason::Unsupported,
                              "a pasta de trabalho é de uma versão do Excel anterior à 5.0, que não é suportada");
        const std::uint16_t version = biff16(record.data);
        biff8_ = version == 0x0600 || (version != 0x0500 && record.size >= 16);
        // An Excel 97 workbook without the identifier of the engine that last
        // calculated it gets all its formulas recalculated when the
        // spreadsheet application opens it: the results it holds were written
        // by some other program, and generators write placeholders (an empty
        // text, a 0).
        resultsCurrent_ = !biff8_;
        codePage_ = biff8_ ? 1200 : 1252;

        std::vector<std::pair<std::uint16_t, ValueFormat>> formats;
        std::vector<std::uint16_t> xfFormats;
        bool hasWorksheet = false;
        while (records.next(record) && record.type != kEof) {
            switch (record.type) {
            case kFilePass:
                throw FormatError(ReadError::Reason::Encrypted, "a pasta de trabalho está protegida por senha");
            case kRecalcId:
                if (record.size >= 8)
                    resultsCurrent_ = biff32(record.data + 4) != 0;
                break;
            case kCodePage:
                if (record.size >= 2)
                    codePage_ = biff16(record.data);
                break;
            case kDateMode:
                if (record.size >= 2)
                    date1904_ = biff16(record.data) != 0;
                break;
            case kFormat:
                if (record.size >= 3)
                    formats.emplace_back(biff16(record.data), formatOfCode(formatCode(record, records)));
                break;
            case kXf:
                if (record.size >= 4)
                    xfFormats.push_back(biff16(record.data + 2));
                break;
            case kBoundSheet:
                if (!hasWorksheet && record.size >= 6 && record.data[5] == 0) {
                    hasWorksheet = true;
                    sheetOffset_ = biff32(record.data);
                }
                break;
            case kSst:
                sstOffset_ = static_cast<std::size_t>(record.data - 4 - reinterpret_cast<const unsigned char *>(stream_.data()));
                hasSst_ = true;
                break;
            default:
                break;
            }
        }
        if (!hasWorksheet)
            throw FormatError(ReadError::Reason::NotAWorkbook, "a pasta de trabalho não tem nenhuma planilha");
        if (!date1904_)
            return;  // only dates of 1904 workbooks change
        xfDate_.reserve(xfFormats.size());
        for (std::uint16_t format : xfFormats) {
            ValueFormat kind = builtinFormat(format);
            for (const auto &[id, custom] : formats)
                if (id == format)
                    kind = custom;
            xfDate_.push_back(kind == ValueFormat::Date);
        }
    }

    std::string formatCode(const BiffRecord &record, BiffRecords &records)
    {
        std::string code;
        if (biff8_) {
            BiffRecords rest = records;
            BiffReader reader(record, rest, 2);
            reader.unicodeString(false, &code);
        } else {
            const std::size_t length = std::min<std::size_t>(record.data[2], record.size - 3);
            code.assign(reinterpret_cast<const char *>(record.data + 3), length);
        }
        return code;
    }

    // Text of Excel 95 and earlier, in the workbook's code page.
    std::string bytesText(const unsigned char *p, std::size_t n) const
    {
        std::string_view bytes(reinterpret_cast<const char *>(p), n);
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return std::string(bytes);
        if (std::optional<std::string> text = codePageToUtf8(bytes, codePage_))
            return std::move(*text);
        throw FormatError(ReadError::Reason::Unsupported, "a pasta de trabalho usa uma codificação de texto não suportada "
                                                          "(página de código " + std::to_string(codePage_) + ")");
    }

    // LABEL, RSTRING and STRING: the text after `skip` bytes of the record.
    std::string recordText(const BiffRecord &record, BiffRecords &records, std::size_t skip)
    {
        std::string text;
        if (biff8_) {
            BiffReader reader(record, records, skip);
            const std::size_t count = reader.u16();
            reader.characters(count, (reader.u8() & 0x01) != 0, &text);
            return text;
        }
        if (record.size < skip + 2)
            biffDamaged();
        const std::size_t length = std::min<std::size_t>(biff16(record.data + skip), record.size - skip - 2);
        return bytesText(record.data + skip + 2, length);
    }

    void addNumber(std::uint32_t row, std::uint32_t column, std::uint16_t xf, double value)
    {
        if (!std::isfinite(value)) {
            sheet_.addUnknown(row, column, UnknownValue::Unreadable);
            return;
        }
        // A 1904 workbook counts its dates from 1904-01-01; give them the same
        // serial number as any other workbook's dates.
        if (date1904_ && xf < xfDate_.size() && xfDate_[xf])
            value += kDays1904;
        sheet_.addNumber(row, column, value);
    }

    void readSheet()
    {
        if (sheetOffset_ >= stream_.size())
            biffDamaged();
        BiffRecords records(stream_, sheetOffset_);
        BiffRecord record;
        if (!records.next(record) || record.type != kBof)
            biffDamaged();
        // Charts drawn on the sheet are substreams of their own inside it.
        int depth = 1;
        while (records.next(record)) {
            if (record.type == kBof) {
                ++depth;
                continue;
            }
            if (record.type == kEof && --depth == 0)
                break;
            if (depth > 1 || record.size < 6)
                continue;
            const std::uint32_t row = biff16(record.data), column = biff16(record.data + 2);
            const std::uint16_t xf = biff16(record.data + 4);
            switch (record.type) {
            case kNumber:
                if (record.size >= 14) {
                    double value = 0;
                    std::memcpy(&value, record.data + 6, sizeof value);
                    addNumber(row, column, xf, value);
                }
                break;
            case kRk:
                if (record.size >= 10)
                    addNumber(row, column, xf, rkValue(biff32(record.data + 6)));
                break;
            case kMulRk:
                for (std::size_t at = 4; at + 6 <= record.size - 2; at += 6)
                    addNumber(row, column + static_cast<std::uint32_t>((at - 4) / 6), biff16(record.data + at),
                              rkValue(biff32(record.data + at + 2)));
                break;
            case kLabel:
            case kRichString: {
                std::string text = recordText(record, records, 6);
                if (!text.empty())
                    sheet_.addText(row, column, text);
                break;
            }
            case kLabelSst:
                if (record.size >= 10)
                    sheet_.addPending(row, column, biff32(record.data + 6));
                break;
            case kBoolErr:
                if (record.size >= 8) {
                    if (record.data[7])
                        sheet_.addError(row, column, errorName(record.data[6]));
                    else
                        sheet_.addBoolean(row, column, record.data[6] != 0);
                }
                break;
            case kBlank:
            case kMulBlank:
                break;  // formatted, but empty: no data
            case kFormula:
                if (record.size >= 14)
                    readFormula(record, records, row, column, xf);
                break;
            default:
                break;
            }
        }
    }

    void readFormula(const BiffRecord &record, BiffRecords &records, std::uint32_t row, std::uint32_t column,
                     std::uint16_t xf)
    {
        const unsigned char *result = record.data + 6;
        if (!resultsCurrent_) {
            sheet_.addUnknown(row, column, UnknownValue::Formula);
            return;
        }
        if (biff16(result + 6) != 0xFFFF) {
            double value = 0;
            std::memcpy(&value, result, sizeof value);
            addNumber(row, column, xf, value);
            return;
        }
        switch (result[0]) {
        case 0: {  // text, in the STRING record that follows
            BiffRecord next;
            while (records.peek(next) && (next.type == kSharedFormula || next.type == kArray || next.type == kTable))
                records.next(next);
            if (records.peek(next) && next.type == kString) {
                records.next(next);
                sheet_.addText(row, column, recordText(next, records, 0));
            } else {
                sheet_.addUnknown(row, column, UnknownValue::Formula);
            }
            break;
        }
        case 1:
            sheet_.addBoolean(row, column, result[2] != 0);
            break;
        case 2:
            sheet_.addError(row, column, errorName(result[2]));
            break;
        case 3:
            sheet_.addText(row, column, "");
            break;
        default:
            sheet_.addUnknown(row, column, UnknownValue::Formula);
        }
    }

    void readSharedStrings()
    {
        const std::vector<std::uint32_t> keys = sheet_.pendingKeys();
        if (keys.empty())
            return;
        if (!hasSst_)
            corrupt("a planilha usa textos compartilhados, mas falta a tabela deles no arquivo");
        BiffRecords records(stream_, sstOffset_);
        BiffRecord record;
        records.next(record);
        BiffReader reader(record, records, 8);  // after the counts, which are not to be trusted
        std::vector<std::string> texts;
        texts.reserve(keys.size());
        for (std::uint32_t index = 0; texts.size() < keys.size(); ++index) {
            if (reader.atEnd())
                corrupt("a planilha usa um texto compartilhado que não existe na tabela de textos");
            const bool wanted = keys[texts.size()] == index;
            std::string text;
            reader.unicodeString(false, wanted ? &text : nullptr);
            if (wanted)
                texts.push_back(std::move(text));
        }
        sheet_.resolvePending(keys, texts);
    }

    std::string_view stream_;
    SheetBuilder &sheet_;
    bool biff8_ = true;
    bool resultsCurrent_ = false;
    unsigned codePage_ = 1200;
    bool date1904_ = false;
    std::vector<bool> xfDate_;  // by cell style, for 1904 workbooks only
    std::size_t sheetOffset_ = 0;
    bool hasSst_ = false;
    std::size_t sstOffset_ = 0;
};

}  // namespace

void readXls(InputFile &file, SheetBuilder &sheet)
{
    CompoundFile compound(file);
    const char *streamName = compound.hasStream("Workbook") ? "Workbook" : compound.hasStream("Book") ? "Book" : nullptr;
    if (!streamName)
        throw FormatError(ReadError::Reason::NotAWorkbook, "o arquivo é um documento do Office, mas não uma pasta de trabalho");
    const std::string stream = compound.readStream(streamName, kMaxPartBytes);
    Workbook(stream, sheet).read();
}

}  // namespace korva::spreadsheet
