// The XML layer of the package readers over expat. Every document is also
// fed in pieces of 1, 2, 3 and 7 bytes: the parts arrive as the inflater
// hands them over, and tags, references, line ends and UTF-16 pairs get cut.

#include "spreadsheet/format_error.h"
#include "spreadsheet/xml_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace korva::spreadsheet {
namespace {

// Writes the events as text: <{ns}name {ns}attribute=value> text </{ns}name>
class Transcript : public XmlHandler {
public:
    // Holds only what has been flushed; character data still pending is missing until the next tag
    // or a call to flush.
    std::string text;

    void startElement(const XmlName &name, XmlAttributes attributes) override
    {
        // Text collected so far belongs before this tag, so it must go out first or the transcript
        // would lose the order of events.
        flush();
        text += "<" + qualified(name);
        for (const XmlAttribute &a : attributes)
            text += " " + qualified(a.name) + "=" + std::string(a.value);
        // An empty element has no form of its own here: "<b/>" is expected as a start and an end
        // event, giving "<b></b>".
        text += ">";
    }
    void endElement(const XmlName &name) override
    {
        flush();
        text += "</" + qualified(name) + ">";
    }
    // Only collects, because one run of text may arrive in several calls depending on where the
    // input was cut. Writing brackets here would make the transcript vary with the piece size.
    void characters(std::string_view piece) override { pending_ += piece; }
    // Writes the collected text as one bracketed run, or nothing when there is none, so no empty
    // "[]" appears. Comments and instructions raise no event here, which is why "t<?pi x?>u" is
    // expected as "[tu]".
    void flush()
    {
        if (!pending_.empty())
            text += "[" + pending_ + "]";
        pending_.clear();
    }

private:
    static std::string qualified(const XmlName &name)
    {
        return name.ns.empty() ? std::string(name.local) : "{" + std::string(name.ns) + "}" + std::string(name.local);
    }
    std::string pending_;
};

// Runs a whole document through a fresh parser and returns its transcript. pieceSize must not be
// zero, since the loop would then never advance. A FormatError from feed or finish passes to the
// caller, and the partial transcript is lost.
std::string parse(std::string_view document, std::size_t pieceSize)
{
    Transcript handler;
    XmlParser parser(handler, "teste.xml");
    // substr shortens the last piece by itself: 8 bytes in pieces of 3 go in as 3, 3 and 2.
    for (std::size_t at = 0; at < document.size(); at += pieceSize)
        parser.feed(document.substr(at, pieceSize));
    parser.finish();
    // Text still pending after the last tag would otherwise vanish from the result unnoticed.
    handler.flush();
    return handler.text;
}

TEST(XmlParser, GivesTheSameEventsHoweverTheDocumentIsCut)
{
    struct Case {
        const char *name;
        // A std::string rather than a char pointer, because the UTF-16 documents contain zero
        // bytes. Those cases pass their length explicitly, and it must be updated with the
        // literal: 2 bytes of mark, 6 for "<a>", 2 for é, 2 for "=", 4 for the surrogate pair D83D
        // DE00 (U+1F600) and 8 for "</a>" make 24.
        std::string document;
        std::string events;
    };
    const Case cases[] = {
        {"elements, attributes, text", "<a x=\"1\" y='2'>oi<b/>tchau</a>", "<a x=1 y=2>[oi]<b></b>[tchau]</a>"},
        {"spaces inside tags", "<a  x = \"1\"\n  ></a  >", "<a x=1></a>"},
        {"'>' inside a value", "<a f=\"x>y\" g='\"'/>", "<a f=x>y g=\"></a>"},
        {"namespaces: default, prefixed, scoped, xml",
         "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:c p:at=\"v\" at=\"w\" xml:space=\"preserve\"><c xmlns=\"urn:e\"/>"
         "<p:c xmlns:p=\"urn:q\"/></p:c><d/></r>",
         "<{urn:d}r><{urn:p}c {urn:p}at=v at=w {http://www.w3.org/XML/1998/namespace}space=preserve><{urn:e}c></{urn:e}c>"
         "<{urn:q}c></{urn:q}c></{urn:p}c><{urn:d}d></{urn:d}d></{urn:d}r>"},
        {"references", "<a v=\"&lt;&amp;&#65;&#x42;&quot;&apos;\">&lt;x&gt; &#233;&#x1F600; &apos;&amp;</a>",
         "<a v=<&AB\"'>[<x> é😀 '&]</a>"},
        {"CDATA", "<a>1<![CDATA[<b>&amp;]]]]>2</a>", "<a>[1<b>&amp;]]2]</a>"},
        {"declaration, comments, instructions",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<!-- antes --><a><!-- <b> -->t<?pi x?>u</a>\n<!---->",
         "<a>[tu]</a>"},
        {"line ends", "<a v=\"a\tb\r\nc\nd\">x\r\ny\rz\r</a>", "<a v=a b c d>[x\ny\nz\n]</a>"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF<a>é</a>", "<a>[é]</a>"},
        {"Latin-1 declared", "<?xml version='1.0' encoding='ISO-8859-1'?><a v='\xE7'>\xE9</a>", "<a v=ç>[é]</a>"},
        {"UTF-16 with byte order mark", std::string("\xFF\xFE<\0a\0>\0\xE9\0=\0\x3D\xD8\x00\xDE<\0/\0a\0>\0", 24),
         "<a>[é=😀]</a>"},
        {"UTF-16 big-endian without mark", std::string("\0<\0a\0/\0>", 8), "<a></a>"},
        {"smallest document", "<a/>", "<a></a>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The uncut document comes first, so a failure here points at the parsing itself and one
        // only in the loop below at the handling of cuts.
        EXPECT_EQ(parse(c.document, c.document.size()), c.events);
        for (std::size_t size : {1, 2, 3, 7}) {
            SCOPED_TRACE("pieces of " + std::to_string(size));
            EXPECT_EQ(parse(c.document, size), c.events);
        }
    }
}

TEST(XmlParser, RefusesWhatIsNoWellFormedDocument)
{
    struct Case {
        const char *name;
        std::string document;
        ReadError::Reason reason;
    };
    const Case cases[] = {
        {"end tag of another element", "<a><b></a></b>", ReadError::Reason::Corrupt},
        {"element left open", "<a><b></b>", ReadError::Reason::Corrupt},
        {"cut in a tag", "<a><b x=\"1", ReadError::Reason::Corrupt},
        {"no element at all", "  ", ReadError::Reason::Corrupt},
        {"end tag without start", "</a>", ReadError::Reason::Corrupt},
        {"two roots", "<a/><b/>", ReadError::Reason::Corrupt},
        {"text outside the root", "<a/>x", ReadError::Reason::Corrupt},
        {"undeclared prefix", "<p:a/>", ReadError::Reason::Corrupt},
        {"unknown entity", "<a>&nbsp;</a>", ReadError::Reason::Corrupt},
        {"reference without ';'", "<a>&amp b</a>", ReadError::Reason::Corrupt},
        {"reference to no character", "<a>&#0;</a>", ReadError::Reason::Corrupt},
        {"reference to a surrogate", "<a v='&#xD800;'/>", ReadError::Reason::Corrupt},
        {"value without quotes", "<a x=1/>", ReadError::Reason::Corrupt},
        {"'<' in a tag", "<a <b/>", ReadError::Reason::Corrupt},
        {"DTD", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", ReadError::Reason::Corrupt},
        {"billion laughs",
         "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"ha\">"
         "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\"><!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
         "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\"><!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">"
         "<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\"><!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">"
         "<!ENTITY l7 \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\"><!ENTITY l8 \"&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;\">"
         "<!ENTITY l9 \"&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;\">]><l>&l9;</l>",
         ReadError::Reason::Corrupt},
        {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", ReadError::Reason::Corrupt},
        {"unknown encoding", "<?xml version='1.0' encoding='EBCDIC-CP-US'?><a/>", ReadError::Reason::Unsupported},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Whole and byte by byte: the reason reported must not depend on whether the error shows
        // up within one piece or across several.
        for (std::size_t size : {c.document.size(), std::size_t(1)}) {
            try {
                const std::string events = parse(c.document, size);
                // Reached only when parse returned normally. It records the failure without
                // leaving the loop, so the remaining cases still run.
                ADD_FAILURE() << "accepted, giving " << events;
            } catch (const FormatError &e) {
                EXPECT_EQ(e.reason(), c.reason) << e.what();
                // The message must carry the name given to the XmlParser constructor, so that a
                // user can tell which part is broken.
                EXPECT_NE(std::string(e.what()).find("teste.xml"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(XmlParser, StopsWhenTheHandlerHasWhatItNeeds)
{
    class FirstElement : public Transcript {
    public:
        void startElement(const XmlName &name, XmlAttributes attributes) override
        {
            // Recorded before stopping, so the element that triggers the stop is itself in the
            // transcript.
            Transcript::startElement(name, attributes);
            if (name.local == "b")
                stop();
        }
    } handler;
    XmlParser parser(handler, "teste.xml");
    parser.feed("<a><b/><c/>");
    // Malformed on purpose: after the stop, neither this piece nor the still open "a" at finish
    // may raise an error.
    parser.feed("this is no longer <<XML");
    parser.finish();
    // No "</b>" although "<b/>" was complete in the first piece: after stop, not even the end
    // event of the same tag is delivered, nor the start of "c".
    EXPECT_EQ(handler.text, "<a><b>");
}

}  // namespace
}  // namespace korva::spreadsheet
