// Excel 97-2003 workbooks (.xls) through libfreexl, completed from the
// records it skips: libfreexl returns formula cells as empty and error cells
// as small integers, so those come from biff_records instead.

#include "spreadsheet/biff_records.h"
#include "spreadsheet/compound_file.h"
#include "spreadsheet/format_error.h"
#include "spreadsheet/number_text.h"
#include "spreadsheet/readers.h"

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korva::spreadsheet {

namespace {

struct FreexlCloser {
    void operator()(const void *handle) const { freexl_close(handle); }
};
using FreexlHandle = std::unique_ptr<const void, FreexlCloser>;

[[noreturn]] void freexlFailed(int rc)
{
    switch (rc) {
    case FREEXL_INSUFFICIENT_MEMORY:
        tooLarge("falta memória para abrir a pasta de trabalho");
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        throw FormatError(ReadError::Reason::Unsupported, "a pasta de trabalho é de uma versão do Excel que não é suportada");
    case FREEXL_UNSUPPORTED_CHARSET:
        throw FormatError(ReadError::Reason::Unsupported, "a pasta de trabalho usa uma codificação de texto não suportada");
    default:
        corrupt("a pasta de trabalho está danificada (código " + std::to_string(rc) + " do leitor .xls)");
    }
}

std::uint64_t key(std::uint32_t row, std::uint32_t column) { return std::uint64_t(row) << 32 | column; }

}  // namespace

void readXls(const std::string &path, InputFile &file, SheetBuilder &sheet)
{
    CompoundFile compound(file);
    const char *streamName = compound.hasStream("Workbook") ? "Workbook" : compound.hasStream("Book") ? "Book" : nullptr;
    if (!streamName)
        throw FormatError(ReadError::Reason::NotAWorkbook, "o arquivo é um documento do Office, mas não uma pasta de trabalho");
    const BiffWorkbook book = scanBiff(compound.readStream(streamName, kMaxPartBytes));
    if (book.encrypted)
        throw FormatError(ReadError::Reason::Encrypted, "a pasta de trabalho está protegida por senha");
    if (!book.hasWorksheet)
        throw FormatError(ReadError::Reason::NotAWorkbook, "a pasta de trabalho não tem nenhuma planilha");

    const void *raw = nullptr;
    int rc = freexl_open(path.c_str(), &raw);
    FreexlHandle handle(raw);
    if (rc != FREEXL_OK)
        freexlFailed(rc);
    unsigned int password = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        throw FormatError(ReadError::Reason::Encrypted, "a pasta de trabalho está protegida por senha");

    // libfreexl numbers its sheets its own way; find ours by name.
    unsigned int count = 0;
    freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &count);
    int index = -1;
    for (unsigned int i = 0; i < count && i <= 0xFFFF && index < 0; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(raw, static_cast<unsigned short>(i), &name) == FREEXL_OK && name &&
            book.firstWorksheetName == name)
            index = static_cast<int>(i);
    }
    if (index < 0 && count > 0)
        index = 0;
    if (index < 0)
        throw FormatError(ReadError::Reason::NotAWorkbook, "a pasta de trabalho não tem nenhuma planilha");
    if ((rc = freexl_select_active_worksheet(raw, static_cast<unsigned short>(index))) != FREEXL_OK)
        freexlFailed(rc);

    std::vector<std::uint64_t> fromRecords;
    fromRecords.reserve(book.cells.size());
    for (const BiffCell &cell : book.cells)
        fromRecords.push_back(key(cell.row, cell.column));
    std::sort(fromRecords.begin(), fromRecords.end());

    unsigned int rows = 0;
    unsigned short columns = 0;
    if ((rc = freexl_worksheet_dimensions(raw, &rows, &columns)) != FREEXL_OK)
        freexlFailed(rc);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(raw, r, c, &value) != FREEXL_OK || value.type == FREEXL_CELL_NULL)
                continue;
            if (std::binary_search(fromRecords.begin(), fromRecords.end(), key(r, c)))
                continue;
            switch (value.type) {
            case FREEXL_CELL_INT:
                sheet.addNumber(r, c, value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                if (std::isfinite(value.value.double_value))
                    sheet.addNumber(r, c, value.value.double_value);
                else
                    sheet.addUnknown(r, c, UnknownValue::Unreadable);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                if (value.value.text_value && *value.value.text_value)
                    sheet.addText(r, c, value.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                // libfreexl turns date cells into text; give back the serial number.
                const char *text = value.value.text_value ? value.value.text_value : "";
                std::optional<double> serial =
                    value.type == FREEXL_CELL_TIME ? serialFromTime(text) : serialFromIsoDateTime(text);
                if (serial)
                    sheet.addNumber(r, c, *serial);
                else
                    sheet.addUnknown(r, c, UnknownValue::Unreadable);
                break;
            }
            default:
                sheet.addUnknown(r, c, UnknownValue::Unreadable);
            }
        }
    }

    for (const BiffCell &cell : book.cells) {
        switch (cell.kind) {
        case BiffCell::Kind::Number:
            if (std::isfinite(cell.number))
                sheet.addNumber(cell.row, cell.column, cell.number);
            else
                sheet.addUnknown(cell.row, cell.column, UnknownValue::Unreadable);
            break;
        case BiffCell::Kind::Text:
            sheet.addText(cell.row, cell.column, cell.text);
            break;
        case BiffCell::Kind::Boolean:
            sheet.addBoolean(cell.row, cell.column, cell.number != 0);
            break;
        case BiffCell::Kind::Error:
            sheet.addError(cell.row, cell.column, cell.text);
            break;
        case BiffCell::Kind::Unknown:
            sheet.addUnknown(cell.row, cell.column, UnknownValue::Formula);
            break;
        }
    }
}

}  // namespace korva::spreadsheet
