// The XML layer of the package readers (expat fed in pieces as the inflater
// hands them over, names split into namespace and local name, handler
// exceptions carried across expat, a stop honoured) against plain expat fed
// the whole input at once. Where plain expat reads a document, the layer must
// give the same elements, attributes and text however the input is cut, and
// where it refuses one, the layer must refuse it too; the only differences
// allowed are the layer's own rules: a DTD is refused, Windows-1252 is read.
// A handler that stops at some element must see exactly the events before it.

#include "spreadsheet/format_error.h"
#include "spreadsheet/xml_stream.h"

#include <expat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace korva::spreadsheet;

std::string qualified(std::string_view ns, std::string_view local)
{
    return ns.empty() ? std::string(local) : "{" + std::string(ns) + "}" + std::string(local);
}

class Transcript : public XmlHandler {
public:
    std::string text;
    std::string pending;
    void flush()
    {
        if (!pending.empty())
            text += "[" + pending + "]";
        pending.clear();
    }
    void startElement(const XmlName &name, XmlAttributes attributes) override
    {
        flush();
        text += "<" + qualified(name.ns, name.local);
        for (const XmlAttribute &a : attributes)
            text += " " + qualified(a.name.ns, a.name.local) + "=" + std::string(a.value);
        text += ">";
    }
    void endElement(const XmlName &name) override
    {
        flush();
        text += "</" + qualified(name.ns, name.local) + ">";
    }
    void characters(std::string_view piece) override { pending += piece; }
};

std::string expanded(const char *name)
{
    std::string_view s(name);
    std::size_t at = s.rfind('\x01');
    return at == std::string_view::npos ? std::string(s) : qualified(s.substr(0, at), s.substr(at + 1));
}

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **attributes)
{
    auto *t = static_cast<Transcript *>(data);
    t->flush();
    t->text += "<" + expanded(name);
    for (const XML_Char **a = attributes; *a; a += 2)
        t->text += " " + expanded(a[0]) + "=" + a[1];
    t->text += ">";
}

void XMLCALL onEnd(void *data, const XML_Char *name)
{
    auto *t = static_cast<Transcript *>(data);
    t->flush();
    t->text += "</" + expanded(name) + ">";
}

void XMLCALL onText(void *data, const XML_Char *text, int length)
{
    static_cast<Transcript *>(data)->pending.append(text, static_cast<std::size_t>(length));
}

bool expatReads(std::string_view input, std::string &events)
{
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    Transcript transcript;
    XML_SetUserData(parser, &transcript);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    const bool ok = XML_Parse(parser, input.data(), static_cast<int>(input.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    transcript.flush();
    events = transcript.text;
    return ok;
}

// Stops after the n-th element has started.
class Stopping : public Transcript {
public:
    explicit Stopping(int n) : left_(n) {}
    void startElement(const XmlName &name, XmlAttributes attributes) override
    {
        Transcript::startElement(name, attributes);
        if (--left_ == 0)
            stop();
    }

private:
    int left_;
};

// The layer's transcript, or nullopt when it refused the input.
bool layerReads(std::string_view input, std::size_t piece, Transcript &transcript)
{
    try {
        XmlParser parser(transcript, "fuzz.xml");
        for (std::size_t at = 0; at < input.size(); at += piece)
            parser.feed(input.substr(at, piece));
        parser.finish();
        transcript.flush();
        return true;
    } catch (const FormatError &) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses how the rest is cut into pieces.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);

    Transcript ours;
    const bool oursOk = layerReads(input, piece, ours);
    std::string theirs;
    const bool theirsOk = expatReads(input, theirs);

    const bool dtd = input.find("<!DOCTYPE") != std::string_view::npos;
    const bool ownEncoding = input.find("1252") != std::string_view::npos;
    if (dtd || ownEncoding)
        return 0;
    if (oursOk != theirsOk || (oursOk && ours.text != theirs))
        std::abort();
    if (oursOk) {
        // A stop ends the events where the handler asked.
        Stopping stopping(2);
        if (!layerReads(input, piece, stopping) || theirs.compare(0, stopping.text.size(), stopping.text) != 0)
            std::abort();
    }
    return 0;
}
