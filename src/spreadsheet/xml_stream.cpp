#include "spreadsheet/xml_stream.h"

#include "spreadsheet/format_error.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>

namespace korva::spreadsheet {

namespace {

constexpr char kSeparator = ' ';  // cannot occur in a namespace URI or a name
// Expat holds a whole tag in memory before it reports it; a tag longer than
// this is no workbook's and would otherwise grow without bound.
constexpr std::int64_t kMaxUnreportedBytes = 16 << 20;

struct ParseState {
    XML_Parser parser = nullptr;
    XmlHandler *handler = nullptr;
    std::exception_ptr error;
    std::int64_t lastEvent = 0;

    template <typename F>
    void guarded(F &&f)
    {
        if (error)
            return;
        lastEvent = XML_GetCurrentByteIndex(parser);
        try {
            f();
        } catch (...) {
            error = std::current_exception();
            XML_StopParser(parser, XML_FALSE);
            return;
        }
        if (handler->stopped())
            XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **attributes)
{
    auto *state = static_cast<ParseState *>(data);
    state->guarded([&] { state->handler->startElement(splitXmlName(name), attributes); });
}

void XMLCALL onEnd(void *data, const XML_Char *name)
{
    auto *state = static_cast<ParseState *>(data);
    state->guarded([&] { state->handler->endElement(splitXmlName(name)); });
}

void XMLCALL onCharacters(void *data, const XML_Char *text, int length)
{
    auto *state = static_cast<ParseState *>(data);
    state->guarded([&] { state->handler->characters(std::string_view(text, static_cast<std::size_t>(length))); });
}

void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    auto *state = static_cast<ParseState *>(data);
    state->guarded([] { corrupt("uma parte XML declara um DTD, o que nenhuma planilha faz"); });
}

}  // namespace

XmlName splitXmlName(const char *expanded)
{
    std::string_view s(expanded);
    std::size_t at = s.rfind(kSeparator);
    if (at == std::string_view::npos)
        return {std::string_view(), s};
    return {s.substr(0, at), s.substr(at + 1)};
}

const char *findAttribute(const char **attributes, std::string_view ns, std::string_view local)
{
    for (const char **a = attributes; *a; a += 2) {
        XmlName name = splitXmlName(*a);
        if (name.local == local && name.ns == ns)
            return a[1];
    }
    return nullptr;
}

void parseXmlPart(ZipArchive &zip, const ZipArchive::Entry &entry, XmlHandler &handler, std::uint64_t limit)
{
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
        XML_ParserCreateNS(nullptr, kSeparator), XML_ParserFree);
    if (!parser)
        throw std::bad_alloc();
    ParseState state;
    state.parser = parser.get();
    state.handler = &handler;
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onCharacters);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);

    std::int64_t fed = 0;
    bool done = false;
    auto feed = [&](std::string_view piece, bool last) {
        // Pieces are at most a few hundred kilobytes, far below INT_MAX.
        if (XML_Parse(parser.get(), piece.data(), static_cast<int>(piece.size()), last) != XML_STATUS_OK) {
            if (state.error)
                std::rethrow_exception(state.error);
            if (handler.stopped() && XML_GetErrorCode(parser.get()) == XML_ERROR_ABORTED) {
                done = true;
                return;
            }
            corrupt("a parte \"" + entry.name + "\" não é um XML válido (" +
                    XML_ErrorString(XML_GetErrorCode(parser.get())) + ", linha " +
                    std::to_string(XML_GetCurrentLineNumber(parser.get())) + ")");
        }
        fed += static_cast<std::int64_t>(piece.size());
        if (fed - state.lastEvent > kMaxUnreportedBytes)
            tooLarge("a parte \"" + entry.name + "\" tem um elemento XML de vários megabytes");
    };
    // The rest of a part that the handler no longer needs is still inflated:
    // only its checksum, checked at the end, tells a damaged part from a
    // sound one, and a flipped digit in a price must not pass.
    zip.read(entry, [&](std::string_view piece) {
        if (!done)
            feed(piece, false);
        return true;
    }, limit);
    if (!done)
        feed(std::string_view(), true);
}

}  // namespace korva::spreadsheet
