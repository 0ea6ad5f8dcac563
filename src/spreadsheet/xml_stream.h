#pragma once
// Streams an XML part of a zip package through expat, so that memory stays
// the size of one element, never the size of the part.

#include "spreadsheet/zip_archive.h"

#include <cstdint>
#include <string_view>

namespace korva::spreadsheet {

// An element or attribute name split into namespace URI and local name.
struct XmlName {
    std::string_view ns;
    std::string_view local;

    bool is(std::string_view n, std::string_view l) const { return local == l && ns == n; }
};

XmlName splitXmlName(const char *expanded);

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // attributes: name, value, name, value, ..., null; names as splitXmlName reads them.
    virtual void startElement(const XmlName &name, const char **attributes) = 0;
    virtual void endElement(const XmlName &name) = 0;
    virtual void characters(std::string_view text) = 0;

    // Ends the parse after the current event: the rest of the part is not needed.
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }

private:
    bool stopped_ = false;
};

// The value of the attribute (namespace, local name), or null.
const char *findAttribute(const char **attributes, std::string_view ns, std::string_view local);

// Parses `entry` as XML. Throws FormatError: Corrupt for a malformed part or
// one that declares a DTD (no workbook part has one, and entity tricks live
// there), TooLarge for a part over `limit` bytes or a single tag of
// megabytes. Exceptions thrown by the handler pass through.
void parseXmlPart(ZipArchive &zip, const ZipArchive::Entry &entry, XmlHandler &handler, std::uint64_t limit);

}  // namespace korva::spreadsheet
