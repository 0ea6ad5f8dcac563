/*
 * Recognizes a workbook's format from its first bytes, has the matching reader fill a
 * SheetBuilder, and answers lookups on the finished Sheet. readFirstSheet drives this through
 * readAnyFormat, which sends zip files on to readZipPackage. Readers report failures as
 * FormatError, without the file's name; readFirstSheet adds the path and throws ReadError. Lookups
 * take positions within the used range and translate them to 0-based sheet positions, relying on
 * cells_ and rows_ being sorted.
 */
#include "spreadsheet/sheet.h"

#include "spreadsheet/compound_file.h"
#include "spreadsheet/format_error.h"
#include "spreadsheet/number_text.h"
#include "spreadsheet/readers.h"
#include "spreadsheet/text_encoding.h"
#include "spreadsheet/zip_archive.h"

#include <algorithm>
#include <new>

namespace korva::spreadsheet {

// The base class is initialized before the members, so the message is composed before path and
// detail are moved from. It adds the final period; detail should come without one.
ReadError::ReadError(Reason reason, std::string path, std::string detail)
    : std::runtime_error("Não foi possível ler a planilha \"" + path + "\": " + detail + "."),
      reason_(reason), path_(std::move(path)), detail_(std::move(detail))
{
}

std::string Cell::display() const
{
    switch (kind) {
    case CellKind::Empty: return {};
    case CellKind::Number: return formatNumber(number);
    case CellKind::Boolean: return number != 0 ? "VERDADEIRO" : "FALSO";
    case CellKind::Text:
    case CellKind::Error: return std::string(text);
    }
    return {};
}

std::string cellAddress(int row, int column)
{
    std::string letters;
    // Column letters are base 26 without a zero, hence the c - 1. For 28, 27 % 26 gives 'B' and 27
    // / 26 leaves 1, which gives 'A' in front: "AB".
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

std::string Sheet::address(int row, int column) const
{
    // Both numbers are 1-based, so one is taken off. In a used range starting at C5, row 1 and
    // column 1 give "C5".
    return cellAddress(firstRow_ + row - 1, firstColumn_ + column - 1);
}

Cell Sheet::cell(int row, int column) const
{
    Cell result;
    if (row < 1 || column < 1 || row > rowCount_ || column > columnCount_)
        return result;
    // Stored cells are 0-based on the sheet: with firstRow_ 5, row 1 becomes 4.
    const auto r = static_cast<std::uint32_t>(firstRow_ - 1 + row - 1);
    const auto c = static_cast<std::uint32_t>(firstColumn_ - 1 + column - 1);
    // Two binary searches: first the row in rows_, then the column among that row's cells. A row
    // without cells has no entry and reads as empty.
    auto rowIt = std::lower_bound(rows_.begin(), rows_.end(), r,
                                  [](const RowStart &s, std::uint32_t value) { return s.row < value; });
    if (rowIt == rows_.end() || rowIt->row != r)
        return result;
    auto begin = cells_.begin() + rowIt->first;
    // A row's cells end where the next row's begin; the last row runs to the end of cells_.
    auto end = std::next(rowIt) == rows_.end() ? cells_.end() : cells_.begin() + std::next(rowIt)->first;
    auto it = std::lower_bound(begin, end, c, [](const Stored &s, std::uint32_t value) { return s.column < value; });
    if (it == end || it->column != c)
        return result;

    if (it->unknown != UnknownValue::No) {
        // The message gives both the sheet address and the position in the used range, which
        // differ unless the range starts at A1.
        std::string where = "a célula " + address(row, column) + " (linha " + std::to_string(row) + ", coluna " +
                            std::to_string(column) + " da área usada)";
        if (it->unknown == UnknownValue::Formula)
            throw ReadError(ReadError::Reason::UnknownValue, path_,
                            where + " tem uma fórmula cujo resultado não está gravado no arquivo; "
                                    "abra a planilha no programa de planilhas, salve-a e importe de novo");
        throw ReadError(ReadError::Reason::UnknownValue, path_, where + " tem um valor que não pôde ser lido");
    }
    result.kind = it->kind;
    result.number = it->number;
    result.numeric = it->numeric;
    if (it->text != kNoText) {
        const TextSpan &span = texts_[it->text];
        result.text = std::string_view(textArena_).substr(span.offset, span.size);
    }
    return result;
}

namespace {

// substr stops at the end of s, so a text shorter than the prefix simply does not match.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

void readZipPackage(InputFile &file, SheetBuilder &builder)
{
    ZipArchive zip(file);
    if (const ZipArchive::Entry *mimetype = zip.find("mimetype")) {
        std::string type = zip.readAll(*mimetype, 4096);
        // Matching the prefix also lets spreadsheet templates through, whose type has a suffix.
        // This test must precede the next one, whose shorter prefix fits spreadsheets too.
        if (startsWith(type, "application/vnd.oasis.opendocument.spreadsheet"))
            return readOds(zip, builder);
        if (startsWith(type, "application/vnd.oasis.opendocument"))
            throw FormatError(ReadError::Reason::NotAWorkbook, "o arquivo é um documento OpenDocument, mas não uma planilha");
    }
    if (zip.find("[Content_Types].xml"))
        return readXlsx(zip, builder);
    // Covers a package with no mimetype entry, or with one of another type.
    if (zip.find("content.xml"))
        return readOds(zip, builder);
    throw FormatError(ReadError::Reason::NotAWorkbook, "o arquivo é compactado (zip), mas não contém uma planilha");
}

// Control characters other than tab, line breaks and form feed rule out text. Bytes from 0x80 up
// pass, as they occur in UTF-8 and 8-bit encodings.
bool looksLikeText(std::string_view head)
{
    for (char ch : head) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            return false;
    }
    return true;
}

void readAnyFormat(InputFile &file, SheetBuilder &builder)
{
    if (file.size() == 0)
        throw FormatError(ReadError::Reason::NotAWorkbook, "o arquivo está vazio");
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), 64 * 1024)), '\0');
    file.readExactly(0, head.data(), head.size());

    // The second signature is that of a zip with no entries, which readZipPackage then refuses
    // with a fitting message.
    if (startsWith(head, "PK\x03\x04") || startsWith(head, std::string_view("PK\x05\x06", 4)))
        return readZipPackage(file, builder);
    if (hasCompoundFileSignature(head)) {
        CompoundFile compound(file);
        // A password-protected .xlsx is an encrypted package inside a compound file.
        if (compound.hasStream("EncryptedPackage"))
            throw FormatError(ReadError::Reason::Encrypted, "a pasta de trabalho está protegida por senha");
        return readXls(file, builder);
    }
    // Excel 2.x to 4.0 wrote bare BIFF records, without the compound file.
    if (head.size() >= 4 && head[0] == '\x09' &&
        (head[1] == '\x00' || head[1] == '\x02' || head[1] == '\x04') && head[2] != '\x00' && head[3] == '\x00' &&
        !looksLikeText(head.substr(0, 4)))
        throw FormatError(ReadError::Reason::Unsupported,
                          "a pasta de trabalho é de uma versão do Excel anterior à 5.0, que não é suportada");

    std::string_view text = head;
    if (startsWith(text, "\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // UTF-16 has zero bytes in ordinary text, which looksLikeText would reject, so the byte order
    // mark exempts it from that test.
    bool utf16 = startsWith(text, "\xFF\xFE") || startsWith(text, "\xFE\xFF");
    std::size_t first = text.find_first_not_of(" \t\r\n");
    // A head of nothing but whitespace gives an empty start, which matches none of the prefixes
    // below.
    std::string start = lowerAscii(text.substr(first == std::string_view::npos ? text.size() : first, 64));
    // Web exports often save HTML or XML tables under an .xls name.
    if (startsWith(start, "<?xml") || startsWith(start, "<html") || startsWith(start, "<!doctype") ||
        startsWith(start, "<table") || startsWith(start, "<meta"))
        throw FormatError(ReadError::Reason::Unsupported,
                          "o arquivo é uma página HTML ou um XML, não uma pasta de trabalho; "
                          "abra-o no programa de planilhas e salve-o como .xlsx");
    if (startsWith(start, "%pdf") || startsWith(start, "{\\rtf"))
        throw FormatError(ReadError::Reason::NotAWorkbook, "o arquivo não é uma planilha");
    if (!utf16 && !looksLikeText(text))
        throw FormatError(ReadError::Reason::NotAWorkbook, "o arquivo não é uma planilha nem um texto delimitado (CSV)");
    // Delimited text has no signature, so it comes last, after the other formats are ruled out.
    readCsv(file, builder);
}

}  // namespace

Sheet readFirstSheet(const std::string &path)
{
    // The order of the handlers matters: bad_alloc and ReadError are std::exceptions too, and the
    // last handler would report them as a damaged file.
    try {
        InputFile file(path);
        SheetBuilder builder;
        readAnyFormat(file, builder);
        return builder.finish(path);
    } catch (const FormatError &e) {
        throw ReadError(e.reason(), path, e.what());
    } catch (const std::bad_alloc &) {
        throw ReadError(ReadError::Reason::TooLarge, path, "falta memória para ler a planilha");
    } catch (const ReadError &) {
        throw;
    } catch (const std::exception &e) {
        throw ReadError(ReadError::Reason::Corrupt, path, std::string("o arquivo está danificado (") + e.what() + ")");
    }
}

}  // namespace korva::spreadsheet
