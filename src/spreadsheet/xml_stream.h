#pragma once
// A streaming XML parser for the parts of workbook packages. It is fed the
// part piece by piece as it is inflated, keeps only the unfinished tag in
// memory, and resolves namespaces. It reads what workbook producers write
// (UTF-8, UTF-16 or an 8-bit Latin encoding; elements, attributes, character
// and entity references, CDATA, comments, processing instructions) and
// refuses a DTD: no workbook part has one, and entity tricks live there.
//
// It exists for speed: a general parser spent two thirds of the time of
// reading a 100,000-row .ods, whose content.xml is over 50 MB.

#include "spreadsheet/zip_archive.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

    // Parses what the piece completes. Throws FormatError (Corrupt for
    // malformed XML, TooLarge for a single tag or comment of megabytes,
    // Unsupported for an encoding we do not read); exceptions of the handler
    // pass through. Does nothing once the handler has stopped.
    void feed(std::string_view piece);
    // The end of the part: everything opened must have been closed.
    void finish();

private:
    struct Binding {
        std::string prefix;
        std::string uri;
    };
    struct Open {
        std::size_t nameOffset;   // of its qualified name in names_
        std::size_t bindings;     // namespace bindings it declared
        std::string_view ns;
    };
    struct RawAttribute {
        std::string_view name;
        std::string_view value;
    };
    enum class Encoding { Unknown, Utf8, Latin, Utf16Le, Utf16Be };

    void append(std::string_view piece, bool last);
    void parse(bool last);
    bool parseText(bool last);
    bool parseMarkup(bool last);
    bool startTag(std::size_t end);
    void endTag(std::size_t end);
    void declaration(std::string_view text);
    std::string_view resolve(std::string_view prefix) const;
    void decode(std::string_view raw, bool attribute, std::string &out) const;
    void deliverText(std::string_view raw);
    [[noreturn]] void malformed(const std::string &what) const;

    XmlHandler &handler_;
    std::string partName_;
    Encoding encoding_ = Encoding::Unknown;
    bool encodingKnown_ = false;
    std::string head_;            // the first bytes, until the encoding is known
    std::string pendingBytes_;    // an incomplete UTF-16 unit or pair
    std::string buffer_;
    std::size_t position_ = 0;
    std::uint64_t consumed_ = 0;  // bytes dropped from the front of buffer_
    // Where the search for the end of the current unfinished token resumes.
    std::size_t resume_ = 0;
    char quote_ = 0;
    bool crPending_ = false;
    bool sawRoot_ = false;
    bool firstToken_ = true;
    std::deque<Binding> bindings_;
    std::vector<Open> open_;
    std::string names_;
    std::vector<RawAttribute> raw_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // of decoded values in decoded_
    std::vector<XmlAttribute> attributes_;
    std::string decoded_;
    std::string text_;
};

// Parses `entry` of the package with `handler`, inflating it to the end even
// after the handler stops, so that its checksum is always checked. A part
// over `limit` bytes is an error (TooLarge).
void parseXmlPart(ZipArchive &zip, const ZipArchive::Entry &entry, XmlHandler &handler, std::uint64_t limit);

}  // namespace korva::spreadsheet
