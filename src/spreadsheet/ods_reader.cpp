// OpenDocument spreadsheets (.ods), read from content.xml with a streaming
// parser. Repeated rows and cells are counted, not expanded: the office suite
// ends every row with an empty cell repeated to the last column and the sheet
// with a million empty rows, and expanding them made a 100,000-row file take
// seconds and hundreds of megabytes. Repeats that hold values are real data
// and are copied.

#include "spreadsheet/format_error.h"
#include "spreadsheet/number_text.h"
#include "spreadsheet/readers.h"
#include "spreadsheet/xml_stream.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace korva::spreadsheet {

namespace {

// Elements and attributes are matched by namespace URI, not by prefix, since a document may bind
// any prefix to these names.
constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kDrawing = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
// An extension namespace of LibreOffice. It is consulted for one thing: the value-type "error"
// that marks a cell holding an error value.
constexpr std::string_view kCalcExtension = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr std::string_view kManifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

// The ceiling for row_ and column_. A single repeat count is at most 2^40, so adding one to a
// position already at this ceiling still fits in 64 bits.
constexpr std::uint64_t kBeyondTheSheet = 1ull << 48;

// A repeat count: a whole number from 1; nullopt for anything else.
std::optional<std::uint64_t> repeatCount(std::string_view text)
{
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The digits must fill the whole text, so "3x" and "2.5" are refused, and so is "0": an
    // element that is present occurs at least once.
    if (text.empty() || text.front() == '-' || end != text.data() + text.size() || n == 0)
        return std::nullopt;
    // Past this, every count is beyond the sheet's end all the same.
    return ec == std::errc() ? std::min<std::uint64_t>(n, 1ull << 40) : 1ull << 40;
}

// A row or cell repeated a negative or unreadable number of times would put
// every cell after it somewhere else: the file is refused, naming the place.
template <typename Where>
std::uint64_t requiredRepeat(std::optional<std::string_view> text, Where where)
{
    // A missing attribute means the element stands for itself alone.
    if (!text)
        return 1;
    if (std::optional<std::uint64_t> n = repeatCount(*text))
        return *n;
    // The place is built by calling where() here, so a valid file never pays for composing it. The
    // call must not return, as there is no count to give back.
    corrupt(where() + " diz que se repete \"" + std::string(*text) + "\" vezes, o que não é uma contagem");
}

// Reads the number of an office:value attribute. It is strict where parseNumber is lenient: '.' is
// the decimal separator, so "12,5" stops at the comma and gives nullopt.
std::optional<double> parseValue(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    std::string_view s = *text;
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    // std::from_chars takes a leading '-' but not a '+'.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // std::from_chars also accepts "inf" and "nan", which the isfinite test turns away.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Follows the parser through three nested states: outside the table, in the table, in a cell. A
// cell's attributes arrive at its start and its paragraphs later, so startCell and startInCell
// only collect, and endCell hands the result to the builder. Row and column positions advance when
// an element ends, which keeps them pointing at the current one while it is read.
class ContentHandler : public XmlHandler {
public:
    explicit ContentHandler(SheetBuilder &sheet) : sheet_(sheet) {}
    bool sawTable() const { return sawTable_; }

    void startElement(const XmlName &name, XmlAttributes attributes) override
    {
        // Raised before anything else here and lowered last in endElement, so that an element sees
        // the same depth_ at its start and at its end. The comparisons with tableDepth_,
        // cellDepth_ and skipDepth_ depend on this.
        ++depth_;
        if (!inTable_) {
            if (name.is(kOffice, "spreadsheet"))
                inSpreadsheet_ = true;
            else if (inSpreadsheet_ && name.is(kTable, "table")) {
                inTable_ = sawTable_ = true;
                tableDepth_ = depth_;
            }
            return;
        }
        if (inCell_) {
            startInCell(name, attributes);
            return;
        }
        // Other elements are passed over but their children still come through here, so rows
        // inside a row group or a header block are found like the rest.
        if (name.ns != kTable)
            return;
        if (name.local == "table-row") {
            rowRepeat_ = requiredRepeat(findAttribute(attributes, kTable, "number-rows-repeated"),
                                        [&] { return "a linha " + std::to_string(row_ + 1); });
            column_ = 0;
            // A covered cell lies under a merged one but still takes up its column; leaving it out
            // would shift the cells to its right.
            rowHasCells_ = false;
        } else if (name.local == "table-cell" || name.local == "covered-table-cell") {
            startCell(attributes);
        }
    }

    void endElement(const XmlName &name) override
    {
        if (inCell_) {
            if (depth_ == cellDepth_)
                endCell();
            else
                endInCell(name);
        } else if (inTable_) {
            // The depth identifies the table's own end tag, whatever other elements close inside
            // it.
            if (depth_ == tableDepth_) {
                stop();  // only the first sheet is wanted
            } else if (name.is(kTable, "table-row")) {
                // The cells went into the first of the repeated rows, so one copy fewer is asked
                // for. With row_ 4 and a repeat of 3, row 4 is copied twice and row_ moves on to
                // 7. The cap keeps the count within 32 bits.
                if (rowHasCells_ && rowRepeat_ > 1)
                    sheet_.repeatLastRow(rowIndex(), static_cast<std::uint32_t>(std::min<std::uint64_t>(rowRepeat_ - 1, kMaxRows)));
                row_ = std::min(row_ + rowRepeat_, kBeyondTheSheet);
            }
        }
        --depth_;
    }

    void characters(std::string_view text) override
    {
        // Text may arrive in several pieces, hence the appending. What lies outside a paragraph,
        // such as indentation between tags, is not content.
        if (inParagraph_ && skipDepth_ == 0 && wantText_)
            appendCapped(text_, text);
    }

private:
    // The cell being read, as the spreadsheet application names it.
    std::string placeName() const
    {
        // Tested before the casts to int, since the positions can go far beyond what an int holds.
        if (row_ >= static_cast<std::uint64_t>(kMaxRows) || column_ >= static_cast<std::uint64_t>(kMaxColumns))
            return "fora da planilha";
        return cellAddress(static_cast<int>(row_) + 1, static_cast<int>(column_) + 1);
    }

    // The current row as the builder takes it, 0-based. It is called only when there is something
    // to store or copy, so empty rows may run past the limit without an error.
    std::uint32_t rowIndex() const
    {
        if (row_ >= static_cast<std::uint64_t>(kMaxRows))
            tooLarge("a planilha passa de " + std::to_string(kMaxRows) + " linhas");
        return static_cast<std::uint32_t>(row_);
    }

    void startCell(XmlAttributes attributes)
    {
        inCell_ = true;
        cellDepth_ = depth_;
        columnRepeat_ = 1;
        // Attributes may come in any order, so the value can precede its type. They are gathered
        // first and interpreted after the loop.
        std::optional<std::string_view> valueType, value, dateValue, timeValue, booleanValue;
        hasStringValue_ = hasFormula_ = isError_ = false;
        text_.clear();
        paragraphs_ = 0;
        inParagraph_ = false;
        skipDepth_ = 0;
        for (const XmlAttribute &a : attributes) {
            const XmlName &n = a.name;
            if (n.ns == kOffice) {
                if (n.local == "value-type")
                    valueType = a.value;
                else if (n.local == "value")
                    value = a.value;
                else if (n.local == "date-value")
                    dateValue = a.value;
                else if (n.local == "time-value")
                    timeValue = a.value;
                else if (n.local == "boolean-value")
                    booleanValue = a.value;
                else if (n.local == "string-value") {
                    // A string-value is the cell's full text; for a string cell the paragraphs are
                    // then ignored, or the text would be there twice.
                    hasStringValue_ = true;
                    appendCapped(text_, a.value);
                }
            } else if (n.ns == kTable) {
                if (n.local == "number-columns-repeated")
                    columnRepeat_ = requiredRepeat(a.value, [&] { return "a célula " + placeName(); });
                else if (n.local == "formula")
                    hasFormula_ = true;
            } else if (n.ns == kCalcExtension && n.local == "value-type") {
                isError_ = a.value == "error";
            }
        }
        // The attributes are gone after this call; keep what is needed.
        number_.reset();
        // A value that cannot be read leaves number_ empty while kind_ is still set, which endCell
        // reports as unknown instead of storing 0. As examples, the date "1900-01-01" gives 2 and
        // the time "PT12H00M00S" gives 0.5.
        if (valueType) {
            std::string_view type = *valueType;
            if (type == "float" || type == "percentage" || type == "currency")
                number_ = parseValue(value);
            else if (type == "date")
                number_ = dateValue ? serialFromIsoDateTime(*dateValue) : std::nullopt;
            else if (type == "time")
                number_ = timeValue ? daysFromIsoDuration(*timeValue) : std::nullopt;
            else if (type == "boolean" && booleanValue == "true")
                number_ = 1;
            else if (type == "boolean" && booleanValue == "false")
                number_ = 0;
            // A type not known here also ends up as Number without a number, and so as an unknown
            // value, not as an empty cell.
            kind_ = type == "string" ? Kind::String : type == "boolean" ? Kind::Boolean : Kind::Number;
        } else {
            kind_ = Kind::None;
        }
        // The error mark outranks the office type, so that the cell is stored as an error and not
        // as ordinary text or a number.
        if (isError_)
            kind_ = Kind::Error;
        // The paragraphs only matter where they are the value.
        wantText_ = (kind_ == Kind::String && !hasStringValue_) || kind_ == Kind::None || kind_ == Kind::Error;
    }

    void startInCell(const XmlName &name, XmlAttributes attributes)
    {
        if (skipDepth_ > 0)
            return;
        // Comments and shapes anchored to the cell are no part of its value.
        if (name.is(kOffice, "annotation") || name.ns == kDrawing) {
            // Remembers the outermost skipped element. Nested ones return above without changing
            // it, and 0 can mean "not skipping" because depths start at 1.
            skipDepth_ = depth_;
            return;
        }
        if (name.ns != kText)
            return;
        // Only a paragraph directly under the cell opens the text; spans inside it are deeper and
        // just contribute their characters.
        if (!inParagraph_ && depth_ == cellDepth_ + 1 && (name.local == "p" || name.local == "h")) {
            // The separator goes before every paragraph but the first: "a" and "b" give "a\nb".
            if (paragraphs_++ > 0 && wantText_)
                appendCapped(text_, "\n");
            inParagraph_ = true;
        } else if (inParagraph_ && wantText_) {
            if (name.local == "s") {
                // OpenDocument collapses runs of spaces, so further ones are written as an element
                // with a count. A bad count is taken as 1 here, since it alters only spacing and
                // moves no cell.
                const auto c = findAttribute(attributes, kText, "c");
                const std::uint64_t count = c ? repeatCount(*c).value_or(1) : 1;
                // The size test ends the loop soon after the text limit, however large the count
                // is.
                for (std::uint64_t i = 0; i < count && text_.size() <= kMaxCellTextBytes; ++i)
                    text_ += ' ';
            } else if (name.local == "tab") {
                appendCapped(text_, "\t");
            } else if (name.local == "line-break") {
                appendCapped(text_, "\n");
            }
        }
    }

    void endInCell(const XmlName &name)
    {
        if (skipDepth_ > 0) {
            if (depth_ == skipDepth_)
                skipDepth_ = 0;
            return;
        }
        // With the cell at depth 6 its paragraph is at 7; the end of a span at 8 must leave the
        // paragraph open.
        if (inParagraph_ && depth_ == cellDepth_ + 1 && name.ns == kText)
            inParagraph_ = false;
    }

    // Stores the finished cell according to kind_, then its repeats. The column is saved first
    // because column_ moves on whether or not anything is stored.
    void endCell()
    {
        inCell_ = false;
        const std::uint64_t column = column_;
        // Saturates far beyond the last column, so that no count of repeats
        // can wrap around to a real one.
        column_ = std::min(column_ + columnRepeat_, kBeyondTheSheet);

        // Compared again after the switch, to learn whether this cell stored anything.
        const std::size_t before = sheet_.cellCount();
        // Checks the limits only in the branches that store, so the empty filler cells at the end
        // of a row never trip them.
        auto at = [&](std::uint32_t &r, std::uint32_t &c) {
            r = rowIndex();
            if (column >= static_cast<std::uint64_t>(kMaxColumns))
                tooLarge("a planilha passa de " + std::to_string(kMaxColumns) + " colunas");
            c = static_cast<std::uint32_t>(column);
        };
        std::uint32_t r = 0, c = 0;
        switch (kind_) {
        case Kind::None:
            // A formula without a value type has no recorded result. It must not pass for an empty
            // cell.
            if (hasFormula_) {
                at(r, c);
                sheet_.addUnknown(r, c, UnknownValue::Formula);
            } else if (!text_.empty()) {
                at(r, c);
                sheet_.addText(r, c, text_);
            }
            break;
        case Kind::Error:
            at(r, c);
            sheet_.addError(r, c, text_);
            break;
        case Kind::String:
            at(r, c);
            sheet_.addText(r, c, text_);
            break;
        case Kind::Boolean:
        case Kind::Number:
            at(r, c);
            if (!number_)
                sheet_.addUnknown(r, c, hasFormula_ ? UnknownValue::Formula : UnknownValue::Unreadable);
            else if (kind_ == Kind::Boolean)
                sheet_.addBoolean(r, c, *number_ != 0);
            else
                sheet_.addNumber(r, c, *number_);
            break;
        }
        if (sheet_.cellCount() == before)
            return;  // an empty cell, however often repeated, only moves the column
        rowHasCells_ = true;
        // The cell itself is already stored: a repeat of 3 asks for 2 more copies.
        if (columnRepeat_ > 1)
            sheet_.repeatLastCell(static_cast<std::uint32_t>(std::min<std::uint64_t>(columnRepeat_ - 1, kMaxColumns)));
    }

    // None is a cell without a value type: empty, plain text, or a formula with no result.
    enum class Kind { None, Number, Boolean, String, Error };

    SheetBuilder &sheet_;
    int depth_ = 0;
    bool inSpreadsheet_ = false;
    bool inTable_ = false, sawTable_ = false;
    int tableDepth_ = 0;
    // Positions are 0-based and 64 bits wide, so that large repeats can be added before any limit
    // is checked.
    std::uint64_t row_ = 0;
    std::uint64_t rowRepeat_ = 1;
    std::uint64_t column_ = 0;
    bool rowHasCells_ = false;
    // The cell being read.
    bool inCell_ = false;
    int cellDepth_ = 0;
    std::uint64_t columnRepeat_ = 1;
    bool hasStringValue_ = false, hasFormula_ = false, isError_ = false;
    Kind kind_ = Kind::None;
    std::optional<double> number_;
    bool wantText_ = false;
    std::string text_;
    int paragraphs_ = 0;
    bool inParagraph_ = false;
    int skipDepth_ = 0;
};

// Looks for a single encryption-data element. One encrypted entry is enough to refuse the package,
// so parsing stops there.
class ManifestHandler : public XmlHandler {
public:
    bool encrypted = false;
    void startElement(const XmlName &name, XmlAttributes) override
    {
        if (name.is(kManifest, "encryption-data")) {
            encrypted = true;
            stop();
        }
    }
    void endElement(const XmlName &) override {}
    void characters(std::string_view) override {}
};

}  // namespace

void readOds(ZipArchive &zip, SheetBuilder &sheet)
{
    // The manifest is examined first because an encrypted content.xml is not readable XML and
    // would look like a damaged file. A package without a manifest is still read.
    if (const ZipArchive::Entry *manifest = zip.find("META-INF/manifest.xml")) {
        ManifestHandler handler;
        parseXmlPart(zip, *manifest, handler, kMaxPartBytes);
        if (handler.encrypted)
            throw FormatError(ReadError::Reason::Encrypted, "a planilha está protegida por senha");
    }
    const ZipArchive::Entry *content = zip.find("content.xml");
    if (!content)
        corrupt("falta no arquivo a parte \"content.xml\"");
    ContentHandler handler(sheet);
    parseXmlPart(zip, *content, handler, kMaxPartBytes);
    if (!handler.sawTable())
        throw FormatError(ReadError::Reason::NotAWorkbook, "o documento não tem nenhuma planilha");
}

}  // namespace korva::spreadsheet
