#pragma once
// The XML of workbook packages, streamed through expat: each part is fed
// piece by piece as it is inflated, and only the unfinished token stays in
// memory. Namespaces are resolved; UTF-8, UTF-16, ISO-8859-1 and
// Windows-1252 are read. A DTD is refused (no workbook part has one, and
// entity tricks live there), expat's guard against entity expansion is set all
// the same, and a single token of megabytes is refused.

#include "spreadsheet/zip_archive.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct XML_ParserStruct;

namespace korva::spreadsheet {

// A name split into namespace URI (empty when none) and local name.
struct XmlName {
    std::string_view ns;
    std::string_view local;

    bool is(std::string_view n, std::string_view l) const { return local == l && ns == n; }
};

struct XmlAttribute {
    XmlName name;
    std::string_view value;  // with references replaced
};

using XmlAttributes = std::span<const XmlAttribute>;

std::optional<std::string_view> findAttribute(XmlAttributes attributes, std::string_view ns, std::string_view local);

// Names and texts given to a handler live until it returns.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void startElement(const XmlName &name, XmlAttributes attributes) = 0;
    virtual void endElement(const XmlName &name) = 0;
    // Character data, in one or more pieces per run of text.
    virtual void characters(std::string_view text) = 0;

    // Ends the parse after the current event: the rest of the part is not needed.
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }

private:
    bool stopped_ = false;
};

class XmlParser {
public:
    // `partName` names the part in error messages.
    XmlParser(XmlHandler &handler, std::string partName);
    ~XmlParser();
    XmlParser(const XmlParser &) = delete;
    XmlParser &operator=(const XmlParser &) = delete;

    // Parses what the piece completes. Throws FormatError (Corrupt for
    // malformed XML or a DTD, TooLarge for a single tag or comment of
    // megabytes, Unsupported for an encoding we do not read); exceptions of
    // the handler pass through. Does nothing once the handler has stopped.
    void feed(std::string_view piece);
    // The end of the part: everything opened must have been closed.
    void finish();

private:
    struct Callbacks;
    void parse(const char *data, std::size_t size, bool last);
    [[noreturn]] void fail(const std::string &what) const;

    XmlHandler &handler_;
    std::string partName_;
    XML_ParserStruct *parser_;
    std::exception_ptr failure_;
    bool doctype_ = false;
    // Bytes given to the parser since it last reported anything: what one
    // unfinished tag, comment or declaration holds in memory.
    std::uint64_t sinceEvent_ = 0;
    std::vector<XmlAttribute> attributes_;
};

// Parses `entry` of the package with `handler`, inflating it to the end even
// after the handler stops, so that its checksum is always checked. A part
// over `limit` bytes is an error (TooLarge).
void parseXmlPart(ZipArchive &zip, const ZipArchive::Entry &entry, XmlHandler &handler, std::uint64_t limit);

}  // namespace korva::spreadsheet
