// Office Open XML workbooks (.xlsx, .xlsm), read straight from the package
// with a streaming XML parser: the sheet part of a big workbook inflates to
// hundreds of megabytes, and only the cells found in it are kept.

#include "spreadsheet/format_error.h"
#include "spreadsheet/number_format.h"
#include "spreadsheet/number_text.h"
#include "spreadsheet/readers.h"
#include "spreadsheet/text_encoding.h"
#include "spreadsheet/xml_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace korva::spreadsheet {

namespace {

// Transitional and strict flavours of the same vocabularies.
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kMainStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kDocumentRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kDocumentRelationshipsStrict = "http://purl.oclc.org/ooxml/officeDocument/relationships";

bool isMain(const XmlName &name, std::string_view local)
{
    return name.local == local && (name.ns == kMain || name.ns == kMainStrict);
}

std::optional<std::string_view> attribute(XmlAttributes attributes, std::string_view local)
{
    return findAttribute(attributes, std::string_view(), local);
}

unsigned unsignedValue(std::optional<std::string_view> text)
{
    unsigned value = 0;
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// ---- Package relationships -------------------------------------------------

struct Relationship {
    std::string id;
    std::string type;
    std::string target;  // part name, resolved against the source part
};

std::string directoryOf(std::string_view part)
{
    std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target is a URI relative to the source part's folder, or
// absolute from the package root (as some producers write every target).
std::string resolveTarget(std::string_view sourceDirectory, std::string_view target)
{
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '\\') {  // as some Windows tools write them
            decoded += '/';
            continue;
        }
        auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        if (target[i] == '%' && i + 2 < target.size() && hex(target[i + 1]) >= 0 && hex(target[i + 2]) >= 0) {
            decoded += static_cast<char>(hex(target[i + 1]) * 16 + hex(target[i + 2]));
            i += 2;
        } else {
            decoded += target[i];
        }
    }
    std::string path = !decoded.empty() && decoded.front() == '/' ? decoded.substr(1) : std::string(sourceDirectory) + decoded;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string result;
    for (const std::string &segment : segments) {
        if (!result.empty())
            result += '/';
        result += segment;
    }
    return result;
}

class RelationshipsHandler : public XmlHandler {
public:
    RelationshipsHandler(std::string sourceDirectory) : sourceDirectory_(std::move(sourceDirectory)) {}
    std::vector<Relationship> relationships;

    void startElement(const XmlName &name, XmlAttributes attributes) override
    {
        if (name.local != "Relationship" || name.ns != kPackageRelationships)
            return;
        const auto id = attribute(attributes, "Id");
        const auto type = attribute(attributes, "Type");
        const auto target = attribute(attributes, "Target");
        const auto mode = attribute(attributes, "TargetMode");
        if (!id || !type || !target || mode == "External")
            return;
        relationships.push_back({std::string(*id), std::string(*type), resolveTarget(sourceDirectory_, *target)});
    }
    void endElement(const XmlName &) override {}
    void characters(std::string_view) override {}

private:
    std::string sourceDirectory_;
};

std::vector<Relationship> readRelationships(ZipArchive &zip, std::string_view part)
{
    std::string directory = directoryOf(part);
    std::string file(part.substr(directory.size()));
    const ZipArchive::Entry *entry = zip.find(directory + "_rels/" + file + ".rels");
    if (!entry)
        return {};
    RelationshipsHandler handler(directory);
    parseXmlPart(zip, *entry, handler, kMaxPartBytes);
    return std::move(handler.relationships);
}

const Relationship *findByType(const std::vector<Relationship> &relationships, std::string_view typeSuffix)
{
    for (const Relationship &r : relationships)
        if (endsWith(r.type, typeSuffix))
            return &r;
    return nullptr;
}

// ---- Workbook ----------------------------------------------------------------

struct WorkbookInfo {
    std::vector<std::string> sheetIds;  // relationship ids, in the workbook's order
    bool date1904 = false;
    // The producer asks for every formula to be computed on opening: the
    // results it stored are placeholders (often 0) and must not be trusted.
    bool recalculateOnLoad = false;
};

bool xmlTrue(std::optional<std::string_view> value)
{
    return value == "1" || value == "true";
}

class WorkbookHandler : public XmlHandler {
public:
    WorkbookInfo info;
    bool isWorkbook = false;

    void startElement(const XmlName &name, XmlAttributes attributes) override
    {
        if (depth_++ == 0) {
            isWorkbook = isMain(name, "workbook");
            if (!isWorkbook)
                stop();
        } else if (isMain(name, "sheet")) {
            auto id = findAttribute(attributes, kDocumentRelationships, "id");
            if (!id)
                id = findAttribute(attributes, kDocumentRelationshipsStrict, "id");
            info.sheetIds.emplace_back(id.value_or(""));
        } else if (isMain(name, "workbookPr")) {
            info.date1904 = xmlTrue(attribute(attributes, "date1904"));
        } else if (isMain(name, "calcPr")) {
            info.recalculateOnLoad = xmlTrue(attribute(attributes, "fullCalcOnLoad"));
        }
    }
    void endElement(const XmlName &) override { --depth_; }
    void characters(std::string_view) override {}

private:
    int depth_ = 0;
};

// ---- Text of string items ----------------------------------------------------

// Characters that XML cannot carry are written as _xHHHH_ ("_x000D_").
std::string decodeEscapes(std::string text)
{
    if (text.find("_x") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned code = 0;
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
            std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16).ptr == text.data() + i + 6) {
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | code >> 6);
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | code >> 12);
                out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Gathers the text of a string item (<si> or <is>): its <t> runs, directly
// or inside rich-text runs <r>, but not the phonetic guides <rPh>.
class StringItemText {
public:
    void start(const XmlName &name)
    {
        if (isMain(name, "rPh"))
            ++phonetic_;
        else if (isMain(name, "t") && phonetic_ == 0)
            inText_ = true;
    }
    void end(const XmlName &name)
    {
        if (isMain(name, "rPh"))
            --phonetic_;
        else if (isMain(name, "t"))
            inText_ = false;
    }
    void characters(std::string_view piece)
    {
        if (inText_)
            appendCapped(text_, piece);
    }
    void reset()
    {
        text_.clear();
        inText_ = false;
        phonetic_ = 0;
    }
    std::string take() { return decodeEscapes(std::move(text_)); }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
    bool inText_ = false;
    int phonetic_ = 0;
};

// ---- Styles: which cells show dates (only needed for 1904 workbooks) ---------

class StylesHandler : public XmlHandler {
public:
    std::vector<bool> dateStyle;  // by cell style index

    void startElement(const XmlName &name, XmlAttributes attributes) override
    {
        if (isMain(name, "numFmt") && depthInCellXfs_ == 0) {
            const auto id = attribute(attributes, "numFmtId");
            const auto code = attribute(attributes, "formatCode");
            if (id && code)
                customDate_.emplace_back(unsignedValue(id), formatOfCode(*code) == ValueFormat::Date);
        } else if (isMain(name, "cellXfs")) {
            depthInCellXfs_ = 1;
        } else if (isMain(name, "xf") && depthInCellXfs_ == 1) {
            const unsigned format = unsignedValue(attribute(attributes, "numFmtId"));
            bool date = builtinFormat(format) == ValueFormat::Date;
            for (auto &[customId, customDate] : customDate_)
                if (customId == format)
                    date = customDate;
            dateStyle.push_back(date);
            depthInCellXfs_ = 2;
        }
    }
    void endElement(const XmlName &name) override
    {
        if (isMain(name, "cellXfs"))
            stop();
        else if (isMain(name, "xf") && depthInCellXfs_ == 2)
            depthInCellXfs_ = 1;
    }
    void characters(std::string_view) override {}

private:
    std::vector<std::pair<unsigned, bool>> customDate_;
    int depthInCellXfs_ = 0;
};

// ---- The worksheet -------------------------------------------------------------

// "AB12" into 0-based row and column.
bool parseCellReference(std::string_view ref, std::uint32_t &row, std::uint32_t &column)
{
    std::size_t i = 0;
    std::uint64_t col = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        col = col * 26 + static_cast<unsigned>((ref[i] | 0x20) - 'a' + 1);
        if (col > static_cast<std::uint64_t>(kMaxColumns))
            return false;
        ++i;
    }
    std::uint64_t r = 0;
    const std::size_t digits = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        r = r * 10 + static_cast<unsigned>(ref[i] - '0');
        if (r > static_cast<std::uint64_t>(kMaxRows))
            return false;
        ++i;
    }
    if (col == 0 || i == digits || r == 0 || i != ref.size())
        return false;
    row = static_cast<std::uint32_t>(r - 1);
    column = static_cast<std::uint32_t>(col - 1);
    return true;
}

bool parseRowNumber(std::string_view text, std::uint32_t &row)
{
    std::uint64_t r = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        r = r * 10 + static_cast<unsigned>(c - '0');
        if (r > static_cast<std::uint64_t>(kMaxRows))
            return false;
    }
    if (text.empty() || r == 0)
        return false;
    row = static_cast<std::uint32_t>(r - 1);
    return true;
}

std::optional<double> parseXmlNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// What `t` says a cell holds.
enum class CellType { Number, SharedString, FormulaString, InlineString, Boolean, Error, Date };

CellType cellType(std::string_view t)
{
    if (t.empty())
        return CellType::Number;
    switch (t[0]) {
    case 's': return t == "str" ? CellType::FormulaString : CellType::SharedString;
    case 'i': return CellType::InlineString;
    case 'b': return CellType::Boolean;
    case 'e': return CellType::Error;
    case 'd': return CellType::Date;
    default: return CellType::Number;
    }
}

class WorksheetHandler : public XmlHandler {
public:
    WorksheetHandler(SheetBuilder &sheet, const WorkbookInfo &workbook, const std::vector<bool> &dateStyle)
        : sheet_(sheet), workbook_(workbook), dateStyle_(dateStyle) {}

    void startElement(const XmlName &name, XmlAttributes attributes) override
    {
        if (!inSheetData_) {
            inSheetData_ = isMain(name, "sheetData");
            return;
        }
        if (inCell_) {
            if (inInline_)
                inline_.start(name);
            else if (isMain(name, "v")) {
                // Two values would be read as one ("1" and "2" as 12).
                if (hasValue_)
                    corrupt("a célula " + cellAddress(static_cast<int>(cellRow_) + 1, static_cast<int>(cellColumn_) + 1) +
                            " tem mais de um valor no arquivo");
                hasValue_ = true;
                inValue_ = true;
            } else if (isMain(name, "f"))
                hasFormula_ = true;
            else if (isMain(name, "is")) {
                inInline_ = true;
                hasInline_ = true;
            }
            return;
        }
        if (isMain(name, "c")) {
            startCell(attributes);
        } else if (isMain(name, "row")) {
            const auto r = attribute(attributes, "r");
            if (r) {
                if (!parseRowNumber(*r, row_))
                    corrupt("número de linha inválido \"" + std::string(*r) + "\" na planilha");
            } else {
                row_ = firstRow_ ? 0 : row_ + 1;
            }
            firstRow_ = false;
            nextColumn_ = 0;
        }
    }

    void endElement(const XmlName &name) override
    {
        if (!inSheetData_)
            return;
        if (inCell_) {
            if (inInline_) {
                if (isMain(name, "is"))
                    inInline_ = false;
                else
                    inline_.end(name);
            } else if (isMain(name, "v")) {
                inValue_ = false;
            } else if (isMain(name, "c")) {
                endCell();
            }
            return;
        }
        if (isMain(name, "sheetData"))
            stop();  // the rest (merges, layout) has no values
    }

    void characters(std::string_view text) override
    {
        if (inValue_)
            appendCapped(value_, text);
        else if (inInline_)
            inline_.characters(text);
    }

private:
    void startCell(XmlAttributes attributes)
    {
        inCell_ = true;
        hasValue_ = hasFormula_ = hasInline_ = inValue_ = inInline_ = false;
        value_.clear();
        inline_.reset();
        std::optional<std::string_view> ref, style;
        std::string_view type;
        for (const XmlAttribute &a : attributes) {
            if (a.name.ns.empty() && a.name.local.size() == 1) {  // r, t, s
                if (a.name.local[0] == 'r')
                    ref = a.value;
                else if (a.name.local[0] == 't')
                    type = a.value;
                else if (a.name.local[0] == 's')
                    style = a.value;
            }
        }
        if (ref) {
            if (!parseCellReference(*ref, cellRow_, cellColumn_))
                corrupt("referência de célula inválida \"" + std::string(*ref) + "\" na planilha");
        } else {
            if (firstRow_)
                row_ = 0;  // a cell outside any row element
            cellRow_ = row_;
            cellColumn_ = nextColumn_;
        }
        nextColumn_ = cellColumn_ + 1;
        type_ = cellType(type);
        style_ = unsignedValue(style);
    }

    void endCell()
    {
        inCell_ = false;
        const std::uint32_t r = cellRow_, c = cellColumn_;
        const bool textResult = type_ == CellType::FormulaString || type_ == CellType::InlineString;
        if (hasFormula_ && (workbook_.recalculateOnLoad || !hasValue_ || (value_.empty() && !textResult))) {
            sheet_.addUnknown(r, c, UnknownValue::Formula);
            return;
        }
        switch (type_) {
        case CellType::SharedString: {
            if (value_.empty())
                return;
            std::uint32_t index = 0;
            auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
            if (ec != std::errc() || end != value_.data() + value_.size())
                sheet_.addUnknown(r, c, UnknownValue::Unreadable);
            else
                sheet_.addPending(r, c, index);
            return;
        }
        case CellType::InlineString:
            if (!hasInline_ && !hasFormula_)
                return;
            if (hasInline_) {
                std::string text = inline_.take();
                if (!text.empty() || hasFormula_)
                    sheet_.addText(r, c, text);
            } else {
                sheet_.addText(r, c, decodeEscapes(value_));
            }
            return;
        case CellType::FormulaString:
            if (hasValue_ || hasFormula_)
                sheet_.addText(r, c, decodeEscapes(value_));
            return;
        case CellType::Boolean:
            if (!hasValue_)
                return;
            if (value_ == "1" || value_ == "true")
                sheet_.addBoolean(r, c, true);
            else if (value_ == "0" || value_ == "false")
                sheet_.addBoolean(r, c, false);
            else
                sheet_.addUnknown(r, c, UnknownValue::Unreadable);
            return;
        case CellType::Error:
            if (hasValue_)
                sheet_.addError(r, c, value_);
            return;
        case CellType::Date:
            if (value_.empty())
                return;
            if (std::optional<double> serial = serialFromIsoDateTime(value_))
                sheet_.addNumber(r, c, *serial);
            else if (std::optional<double> time = serialFromTime(value_))
                sheet_.addNumber(r, c, *time);
            else
                sheet_.addUnknown(r, c, UnknownValue::Unreadable);
            return;
        case CellType::Number:
            if (value_.empty())
                return;
            if (std::optional<double> number = parseXmlNumber(value_)) {
                // A 1904 workbook counts its dates from 1904-01-01; give them
                // the same serial number as any other workbook's dates.
                if (workbook_.date1904 && style_ < dateStyle_.size() && dateStyle_[style_])
                    *number += kDays1904;
                sheet_.addNumber(r, c, *number);
            } else {
                sheet_.addUnknown(r, c, UnknownValue::Unreadable);
            }
            return;
        }
    }

    SheetBuilder &sheet_;
    const WorkbookInfo &workbook_;
    const std::vector<bool> &dateStyle_;
    bool inSheetData_ = false;
    bool firstRow_ = true;
    std::uint32_t row_ = 0;
    std::uint32_t nextColumn_ = 0;
    // The cell being read.
    bool inCell_ = false;
    bool inValue_ = false, inInline_ = false;
    bool hasValue_ = false, hasFormula_ = false, hasInline_ = false;
    std::uint32_t cellRow_ = 0, cellColumn_ = 0;
    CellType type_ = CellType::Number;
    std::size_t style_ = 0;
    std::string value_;
    StringItemText inline_;
};

// Reads the shared strings that the sheet uses, and only those: the table is
// the whole workbook's and may be far larger than the first sheet.
class SharedStringsHandler : public XmlHandler {
public:
    explicit SharedStringsHandler(const std::vector<std::uint32_t> &wanted) : wanted_(wanted)
    {
        texts.reserve(wanted.size());
        if (wanted_.empty())
            stop();
    }
    std::vector<std::string> texts;

    void startElement(const XmlName &name, XmlAttributes) override
    {
        if (isMain(name, "si")) {
            inItem_ = true;
            keep_ = next_ < wanted_.size() && wanted_[next_] == index_;
            item_.reset();
        } else if (inItem_ && keep_) {
            item_.start(name);
        }
    }
    void endElement(const XmlName &name) override
    {
        if (isMain(name, "si")) {
            inItem_ = false;
            if (keep_) {
                texts.push_back(item_.take());
                if (++next_ == wanted_.size())
                    stop();
            }
            ++index_;
        } else if (inItem_ && keep_) {
            item_.end(name);
        }
    }
    void characters(std::string_view text) override
    {
        if (inItem_ && keep_)
            item_.characters(text);
    }

private:
    const std::vector<std::uint32_t> &wanted_;
    std::size_t next_ = 0;
    std::uint32_t index_ = 0;
    bool inItem_ = false, keep_ = false;
    StringItemText item_;
};

}  // namespace

void readXlsx(ZipArchive &zip, SheetBuilder &sheet)
{
    // The package's relationships name the workbook part, wherever it lies;
    // packages without them keep it in the usual place.
    std::string workbookPart = "xl/workbook.xml";
    const std::vector<Relationship> packageRelationships = readRelationships(zip, "");
    if (const Relationship *r = findByType(packageRelationships, "/officeDocument"))
        workbookPart = r->target;
    if (endsWith(lowerAscii(workbookPart), ".bin") || zip.find("xl/workbook.bin"))
        throw FormatError(ReadError::Reason::Unsupported,
                          "o formato binário do Excel (.xlsb) não é suportado; salve a planilha como .xlsx");
    const ZipArchive::Entry *workbookEntry = zip.find(workbookPart);
    if (!workbookEntry)
        throw FormatError(ReadError::Reason::NotAWorkbook, "o arquivo é um documento do Office, mas não uma planilha");

    WorkbookHandler workbook;
    parseXmlPart(zip, *workbookEntry, workbook, kMaxPartBytes);
    if (!workbook.isWorkbook)
        throw FormatError(ReadError::Reason::NotAWorkbook, "o arquivo é um documento do Office, mas não uma planilha");
    const std::vector<Relationship> relationships = readRelationships(zip, workbookPart);

    // The first worksheet; chart sheets are no worksheets.
    const Relationship *first = nullptr;
    for (const std::string &id : workbook.info.sheetIds) {
        for (const Relationship &r : relationships) {
            if (r.id == id && endsWith(r.type, "/worksheet")) {
                first = &r;
                break;
            }
        }
        if (first)
            break;
    }
    if (!first)
        throw FormatError(ReadError::Reason::NotAWorkbook, "a pasta de trabalho não tem nenhuma planilha");
    const ZipArchive::Entry *sheetEntry = zip.find(first->target);
    if (!sheetEntry)
        corrupt("falta no arquivo a parte \"" + first->target + "\" da primeira planilha");

    std::vector<bool> dateStyle;
    if (workbook.info.date1904) {
        if (const Relationship *styles = findByType(relationships, "/styles")) {
            if (const ZipArchive::Entry *entry = zip.find(styles->target)) {
                StylesHandler handler;
                parseXmlPart(zip, *entry, handler, kMaxPartBytes);
                dateStyle = std::move(handler.dateStyle);
            }
        }
    }

    WorksheetHandler worksheet(sheet, workbook.info, dateStyle);
    parseXmlPart(zip, *sheetEntry, worksheet, kMaxPartBytes);

    const std::vector<std::uint32_t> keys = sheet.pendingKeys();
    if (keys.empty())
        return;
    const ZipArchive::Entry *stringsEntry = nullptr;
    if (const Relationship *strings = findByType(relationships, "/sharedStrings"))
        stringsEntry = zip.find(strings->target);
    if (!stringsEntry)
        stringsEntry = zip.find(directoryOf(workbookPart) + "sharedStrings.xml");
    if (!stringsEntry)
        corrupt("a planilha usa textos compartilhados, mas falta a tabela deles no arquivo");
    SharedStringsHandler strings(keys);
    parseXmlPart(zip, *stringsEntry, strings, kMaxPartBytes);
    if (strings.texts.size() != keys.size())
        corrupt("a planilha usa um texto compartilhado que não existe na tabela de textos");
    sheet.resolvePending(keys, strings.texts);
}

}  // namespace korva::spreadsheet
