#include "spreadsheet/xml_stream.h"

#include "spreadsheet/format_error.h"
#include "spreadsheet/text_encoding.h"

// Debian's expat is built with DTD support; the entity-expansion guard is
// declared only when the header is told so.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <new>

namespace korva::spreadsheet {

namespace {

// Separates a namespace URI from the local name in the names expat gives.
constexpr char kNamespaceSeparator = '\x01';
// A tag, comment or declaration longer than this is no workbook's; without a
// bound, one unfinished tag would hold the whole part in memory.
constexpr std::uint64_t kMaxToken = 16 << 20;
// Expat's guard against entity expansion: no DTD gets through to it, but
// should one, its entities may not grow the input more than this.
constexpr float kMaxAmplification = 10.0f;
constexpr unsigned long long kAmplificationThreshold = 1 << 20;

XmlName splitName(const XML_Char *name)
{
    std::string_view full(name);
    const std::size_t at = full.rfind(kNamespaceSeparator);
    if (at == std::string_view::npos)
        return {{}, full};
    return {full.substr(0, at), full.substr(at + 1)};
}

// Windows-1252 is what Windows programs declare when they write no UTF-8;
// expat reads ISO-8859-1 itself, and asks for the rest.
int XMLCALL unknownEncoding(void *, const XML_Char *name, XML_Encoding *info)
{
    const std::string encoding = lowerAscii(name);
    if (encoding != "windows-1252" && encoding != "cp1252")
        return XML_STATUS_ERROR;
    for (int byte = 0; byte < 256; ++byte) {
        const std::string utf8 = windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
        char32_t code = 0;
        const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
        if (utf8.size() == 1)
            code = p[0];
        else if (utf8.size() == 2)
            code = (p[0] & 0x1F) << 6 | (p[1] & 0x3F);
        else
            code = (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        info->map[byte] = static_cast<int>(code);
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

}  // namespace

std::optional<std::string_view> findAttribute(XmlAttributes attributes, std::string_view ns, std::string_view local)
{
    for (const XmlAttribute &a : attributes)
        if (a.name.local == local && a.name.ns == ns)
            return a.value;
    return std::nullopt;
}

// Expat calls back through C; no exception may cross it. One thrown by the
// handler is kept, the parse stopped, and the exception thrown again once
// expat has returned.
struct XmlParser::Callbacks {
    template <typename Work>
    static void guarded(void *data, Work work)
    {
        auto *self = static_cast<XmlParser *>(data);
        self->sinceEvent_ = 0;
        if (self->failure_ || self->handler_.stopped())
            return;
        try {
            work(*self);
        } catch (...) {
            self->failure_ = std::current_exception();
        }
        if (self->failure_ || self->handler_.stopped())
            XML_StopParser(self->parser_, XML_FALSE);
    }

    static void XMLCALL start(void *data, const XML_Char *name, const XML_Char **attributes)
    {
        guarded(data, [&](XmlParser &self) {
            self.attributes_.clear();
            for (const XML_Char **a = attributes; *a; a += 2)
                self.attributes_.push_back({splitName(a[0]), a[1]});
            self.handler_.startElement(splitName(name), self.attributes_);
        });
    }
    static void XMLCALL end(void *data, const XML_Char *name)
    {
        guarded(data, [&](XmlParser &self) { self.handler_.endElement(splitName(name)); });
    }
    static void XMLCALL text(void *data, const XML_Char *text, int length)
    {
        guarded(data, [&](XmlParser &self) { self.handler_.characters(std::string_view(text, static_cast<std::size_t>(length))); });
    }
    static void XMLCALL other(void *data, const XML_Char *, const XML_Char *)
    {
        guarded(data, [](XmlParser &) {});
    }
    static void XMLCALL comment(void *data, const XML_Char *) { guarded(data, [](XmlParser &) {}); }
    static void XMLCALL doctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
    {
        auto *self = static_cast<XmlParser *>(data);
        self->doctype_ = true;
        XML_StopParser(self->parser_, XML_FALSE);
    }
};

XmlParser::XmlParser(XmlHandler &handler, std::string partName)
    : handler_(handler), partName_(std::move(partName)), parser_(XML_ParserCreateNS(nullptr, kNamespaceSeparator))
{
    if (!parser_)
        throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, Callbacks::start, Callbacks::end);
    XML_SetCharacterDataHandler(parser_, Callbacks::text);
    XML_SetProcessingInstructionHandler(parser_, Callbacks::other);
    XML_SetCommentHandler(parser_, Callbacks::comment);
    XML_SetStartDoctypeDeclHandler(parser_, Callbacks::doctype);
    XML_SetUnknownEncodingHandler(parser_, unknownEncoding, nullptr);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, kMaxAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, kAmplificationThreshold);
}

XmlParser::~XmlParser() { XML_ParserFree(parser_); }

void XmlParser::fail(const std::string &what) const
{
    corrupt("a parte \"" + partName_ + "\" não é um XML válido (" + what + ")");
}

void XmlParser::parse(const char *data, std::size_t size, bool last)
{
    if (handler_.stopped())
        return;
    sinceEvent_ += size;
    const XML_Status status = XML_Parse(parser_, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE);
    if (failure_)
        std::rethrow_exception(failure_);
    if (doctype_)
        corrupt("a parte \"" + partName_ + "\" declara um DTD, o que nenhuma planilha faz");
    if (status == XML_STATUS_ERROR && !handler_.stopped()) {
        const XML_Error code = XML_GetErrorCode(parser_);
        if (code == XML_ERROR_UNKNOWN_ENCODING || code == XML_ERROR_INCORRECT_ENCODING)
            throw FormatError(ReadError::Reason::Unsupported,
                              "a parte \"" + partName_ + "\" usa uma codificação de texto que não é suportada");
        if (code == XML_ERROR_NO_MEMORY)
            throw std::bad_alloc();
        if (last && (code == XML_ERROR_UNCLOSED_TOKEN || code == XML_ERROR_NO_ELEMENTS))
            corrupt("a parte \"" + partName_ + "\" está incompleta");
        fail(std::string(XML_ErrorString(code)) + ", linha " + std::to_string(XML_GetCurrentLineNumber(parser_)) +
             ", coluna " + std::to_string(XML_GetCurrentColumnNumber(parser_) + 1));
    }
    if (sinceEvent_ > kMaxToken)
        tooLarge("a parte \"" + partName_ + "\" tem um elemento XML de vários megabytes");
}

void XmlParser::feed(std::string_view piece)
{
    // Pieces are the inflater's buffers, far below what an int holds.
    parse(piece.data(), piece.size(), false);
}

void XmlParser::finish() { parse(nullptr, 0, true); }

void parseXmlPart(ZipArchive &zip, const ZipArchive::Entry &entry, XmlHandler &handler, std::uint64_t limit)
{
    XmlParser parser(handler, entry.name);
    // The rest of a part that the handler no longer needs is still inflated:
    // only its checksum, checked at the end, tells a damaged part from a
    // sound one, and a flipped digit in a price must not pass.
    zip.read(entry, [&](std::string_view piece) {
        parser.feed(piece);
        return true;
    }, limit);
    parser.finish();
}

}  // namespace korva::spreadsheet
