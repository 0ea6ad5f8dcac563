#include "spreadsheet/xml_stream.h"

#include "spreadsheet/format_error.h"
#include "spreadsheet/text_encoding.h"

#include <algorithm>
#include <cstring>

namespace korva::spreadsheet {

namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// A tag, comment or declaration longer than this is no workbook's; without a
// bound, one unfinished tag would hold the whole part in memory.
constexpr std::size_t kMaxToken = 16 << 20;

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

bool nameEnds(char c) { return isSpace(c) || c == '/' || c == '>' || c == '='; }

}  // namespace

std::optional<std::string_view> findAttribute(XmlAttributes attributes, std::string_view ns, std::string_view local)
{
    for (const XmlAttribute &a : attributes)
        if (a.name.local == local && a.name.ns == ns)
            return a.value;
    return std::nullopt;
}

XmlParser::XmlParser(XmlHandler &handler, std::string partName) : handler_(handler), partName_(std::move(partName))
{
}

void XmlParser::malformed(const std::string &what) const
{
    corrupt("a parte \"" + partName_ + "\" não é um XML válido (" + what + ", posição " +
            std::to_string(consumed_ + position_) + ")");
}

void XmlParser::append(std::string_view piece, bool last)
{
    if (encoding_ == Encoding::Unknown && !encodingKnown_) {
        // The byte order mark, or the first characters, tell UTF-16 apart;
        // they may come a byte at a time.
        head_.append(piece);
        if (head_.size() < 4 && !last)
            return;
        encodingKnown_ = true;
        std::string_view h = head_;
        if (h.substr(0, 3) == "\xEF\xBB\xBF") {
            h.remove_prefix(3);
        } else if (h.substr(0, 2) == "\xFF\xFE" || h.substr(0, 2) == std::string_view("<\0", 2)) {
            encoding_ = Encoding::Utf16Le;
            if (h[0] != '<')
                h.remove_prefix(2);
        } else if (h.substr(0, 2) == "\xFE\xFF" || h.substr(0, 2) == std::string_view("\0<", 2)) {
            encoding_ = Encoding::Utf16Be;
            if (h[0] != '\0')
                h.remove_prefix(2);
        }
        std::string first(h);
        head_.clear();
        head_.shrink_to_fit();
        return append(first, last);
    }
    switch (encoding_) {
    case Encoding::Unknown:
    case Encoding::Utf8:
        buffer_.append(piece);
        break;
    case Encoding::Latin:
        buffer_ += windows1252ToUtf8(piece);
        break;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        std::string bytes = pendingBytes_;
        bytes.append(piece);
        std::size_t usable = bytes.size() & ~std::size_t(1);
        // A high surrogate waits for its pair.
        if (usable >= 2 && !last) {
            const auto *end = reinterpret_cast<const unsigned char *>(bytes.data() + usable - 2);
            unsigned unit = encoding_ == Encoding::Utf16Le ? (end[1] << 8 | end[0]) : (end[0] << 8 | end[1]);
            if (unit >= 0xD800 && unit <= 0xDBFF)
                usable -= 2;
        }
        buffer_ += utf16ToUtf8(std::string_view(bytes).substr(0, usable), encoding_ == Encoding::Utf16Be);
        pendingBytes_ = bytes.substr(usable);
        break;
    }
    }
}

void XmlParser::feed(std::string_view piece)
{
    if (handler_.stopped())
        return;
    append(piece, false);
    parse(false);
}

void XmlParser::finish()
{
    if (handler_.stopped())
        return;
    append(std::string_view(), true);
    parse(true);
    if (handler_.stopped())
        return;
    if (!open_.empty() || !sawRoot_)
        corrupt("a parte \"" + partName_ + "\" está incompleta");
}

void XmlParser::parse(bool last)
{
    while (position_ < buffer_.size() && !handler_.stopped()) {
        bool complete = buffer_[position_] == '<' ? parseMarkup(last) : parseText(last);
        if (!complete)
            break;
    }
    if (last && position_ < buffer_.size() && !handler_.stopped())
        malformed("o texto termina no meio de uma marcação");
    // Keeps only the unfinished token.
    if (position_ > 0) {
        buffer_.erase(0, position_);
        consumed_ += position_;
        position_ = 0;
    }
}

bool XmlParser::parseText(bool last)
{
    const char *start = buffer_.data() + position_;
    const char *end = buffer_.data() + buffer_.size();
    const char *lt = static_cast<const char *>(std::memchr(start, '<', static_cast<std::size_t>(end - start)));
    const char *stop = lt ? lt : end;
    if (!lt && !last) {
        // A reference cut by the end of the piece waits for the rest.
        const char *amp = nullptr;
        for (const char *p = stop; p > start && stop - p < 16; --p) {
            if (p[-1] == ';')
                break;
            if (p[-1] == '&') {
                amp = p - 1;
                break;
            }
        }
        if (amp)
            stop = amp;
        if (stop == start)
            return false;
    }
    deliverText(std::string_view(start, static_cast<std::size_t>(stop - start)));
    position_ += static_cast<std::size_t>(stop - start);
    return true;
}

void XmlParser::deliverText(std::string_view raw)
{
    if (open_.empty()) {
        // Outside the root only white space may stand.
        for (char c : raw)
            if (!isSpace(c))
                malformed("texto fora do elemento raiz");
        return;
    }
    if (raw.find_first_of("&\r") == std::string_view::npos && !(crPending_ && raw.front() == '\n')) {
        crPending_ = false;
        handler_.characters(raw);
        return;
    }
    text_.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\n' && crPending_ && i == 0) {
            crPending_ = false;
            continue;
        }
        crPending_ = false;
        if (c == '\r') {
            // Line ends are read as LF, whatever the file wrote.
            text_ += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            else if (i + 1 == raw.size())
                crPending_ = true;
        } else if (c == '&') {
            std::size_t semicolon = raw.find(';', i);
            if (semicolon == std::string_view::npos || semicolon - i > 12)
                malformed("referência de caractere sem ';'");
            decode(raw.substr(i, semicolon - i + 1), false, text_);
            i = semicolon;
        } else {
            text_ += c;
        }
    }
    if (!text_.empty())
        handler_.characters(text_);
}

// Replaces character and entity references; in attribute values, also turns
// white space into spaces, as XML requires.
void XmlParser::decode(std::string_view raw, bool attribute, std::string &out) const
{
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '&') {
            if (attribute && (c == '\t' || c == '\n' || c == '\r')) {
                out += ' ';
                if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
                    ++i;
            } else {
                out += c;
            }
            continue;
        }
        std::size_t semicolon = raw.find(';', i);
        if (semicolon == std::string_view::npos)
            malformed("referência de caractere sem ';'");
        std::string_view name = raw.substr(i + 1, semicolon - i - 1);
        i = semicolon;
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8)
                malformed("referência de caractere inválida");
            char32_t code = 0;
            for (char d : digits) {
                int v = d >= '0' && d <= '9' ? d - '0'
                        : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                        : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                      : -1;
                if (v < 0)
                    malformed("referência de caractere inválida");
                code = code * (hex ? 16 : 10) + static_cast<char32_t>(v);
            }
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                malformed("referência a um caractere que não existe");
            appendUtf8(out, code);
        } else {
            malformed("entidade desconhecida \"&" + std::string(name) + ";\"");
        }
    }
}

bool XmlParser::parseMarkup(bool last)
{
    const std::size_t available = buffer_.size() - position_;
    auto incomplete = [&] {
        if (available > kMaxToken)
            tooLarge("a parte \"" + partName_ + "\" tem um elemento XML de vários megabytes");
        if (last)
            malformed("o texto termina no meio de uma marcação");
        return false;
    };
    // Finds `terminator` after the token's start, resuming where the last
    // attempt on this token left off.
    auto findEnd = [&](std::string_view opening, std::string_view terminator) -> std::size_t {
        std::size_t from = position_ + std::max(opening.size(), resume_);
        std::size_t at = buffer_.find(terminator, from);
        if (at == std::string::npos) {
            resume_ = available >= terminator.size() ? available - terminator.size() + 1 : 0;
            return std::string::npos;
        }
        resume_ = 0;
        return at;
    };

    if (available < 2)
        return incomplete();
    crPending_ = false;
    const char next = buffer_[position_ + 1];
    if (next == '!') {
        if (available < 4)
            return incomplete();
        std::string_view head(buffer_.data() + position_, std::min<std::size_t>(available, 9));
        if (head.substr(0, 4) == "<!--") {
            std::size_t end = findEnd("<!--", "-->");
            if (end == std::string::npos)
                return incomplete();
            position_ = end + 3;
        } else if (head.size() < 9) {
            return incomplete();
        } else if (head == "<![CDATA[") {
            std::size_t end = findEnd("<![CDATA[", "]]>");
            if (end == std::string::npos)
                return incomplete();
            if (open_.empty())
                malformed("CDATA fora do elemento raiz");
            handler_.characters(std::string_view(buffer_).substr(position_ + 9, end - position_ - 9));
            position_ = end + 3;
        } else if (lowerAscii(head).substr(0, 9) == "<!doctype") {
            corrupt("a parte \"" + partName_ + "\" declara um DTD, o que nenhuma planilha faz");
        } else {
            malformed("marcação desconhecida");
        }
        firstToken_ = false;
        return true;
    }
    if (next == '?') {
        std::size_t end = findEnd("<?", "?>");
        if (end == std::string::npos)
            return incomplete();
        std::string_view text(buffer_.data() + position_, end - position_ + 2);
        if (firstToken_ && text.substr(0, 6) == "<?xml ")
            declaration(text);
        position_ = end + 2;
        firstToken_ = false;
        return true;
    }

    // A tag ends at the first '>' outside quotes.
    std::size_t at = position_ + std::max<std::size_t>(1, resume_);
    char quote = resume_ ? quote_ : 0;
    const char *data = buffer_.data();
    const std::size_t size = buffer_.size();
    while (at < size) {
        if (quote) {
            const void *close = std::memchr(data + at, quote, size - at);
            if (!close) {
                at = size;
                break;
            }
            at = static_cast<std::size_t>(static_cast<const char *>(close) - data) + 1;
            quote = 0;
            continue;
        }
        char c = data[at];
        if (c == '>')
            break;
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '<')
            malformed("'<' dentro de uma marcação");
        ++at;
    }
    if (at >= size) {
        resume_ = at - position_;
        quote_ = quote;
        return incomplete();
    }
    resume_ = 0;
    quote_ = 0;
    firstToken_ = false;
    if (next == '/')
        endTag(at);
    else
        startTag(at);
    return true;
}

void XmlParser::declaration(std::string_view text)
{
    std::size_t at = text.find("encoding");
    if (at == std::string_view::npos)
        return;
    std::size_t open = text.find_first_of("\"'", at);
    if (open == std::string_view::npos)
        return;
    std::size_t close = text.find(text[open], open + 1);
    if (close == std::string_view::npos)
        return;
    const std::string name = lowerAscii(text.substr(open + 1, close - open - 1));
    if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") {
        if (encoding_ == Encoding::Unknown)
            encoding_ = Encoding::Utf8;
    } else if (name == "utf-16" || name == "utf-16le" || name == "utf-16be") {
        if (encoding_ != Encoding::Utf16Le && encoding_ != Encoding::Utf16Be)
            malformed("declara UTF-16, mas não está em UTF-16");
    } else if (name == "iso-8859-1" || name == "latin1" || name == "latin-1" || name == "windows-1252" ||
               name == "cp1252" || name == "iso-8859-15") {
        if (encoding_ == Encoding::Unknown) {
            // What follows the declaration, already in the buffer, is converted too.
            const std::size_t rest = position_ + text.size();
            buffer_ = buffer_.substr(0, rest) + windows1252ToUtf8(std::string_view(buffer_).substr(rest));
            encoding_ = Encoding::Latin;
        }
    } else {
        throw FormatError(ReadError::Reason::Unsupported,
                          "a parte \"" + partName_ + "\" usa a codificação de texto \"" + name + "\", que não é suportada");
    }
}

std::string_view XmlParser::resolve(std::string_view prefix) const
{
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
        if (it->prefix == prefix)
            return it->uri;
    if (prefix.empty())
        return {};
    if (prefix == "xml")
        return kXmlNamespace;
    malformed("prefixo de espaço de nomes não declarado \"" + std::string(prefix) + "\"");
}

bool XmlParser::startTag(std::size_t end)
{
    const char *data = buffer_.data();
    std::size_t at = position_ + 1;
    bool selfClosing = end > position_ + 1 && data[end - 1] == '/';
    std::size_t limit = selfClosing ? end - 1 : end;

    std::size_t nameStart = at;
    while (at < limit && !nameEnds(data[at]))
        ++at;
    std::string_view qname(data + nameStart, at - nameStart);
    if (qname.empty())
        malformed("marcação sem nome");
    if (open_.empty() && sawRoot_)
        malformed("mais de um elemento raiz");

    raw_.clear();
    while (true) {
        while (at < limit && isSpace(data[at]))
            ++at;
        if (at >= limit)
            break;
        std::size_t attributeStart = at;
        while (at < limit && !nameEnds(data[at]))
            ++at;
        std::string_view name(data + attributeStart, at - attributeStart);
        while (at < limit && isSpace(data[at]))
            ++at;
        if (name.empty() || at >= limit || data[at] != '=')
            malformed("atributo sem valor");
        ++at;
        while (at < limit && isSpace(data[at]))
            ++at;
        if (at >= limit || (data[at] != '"' && data[at] != '\''))
            malformed("valor de atributo sem aspas");
        const char quote = data[at];
        const void *close = std::memchr(data + at + 1, quote, limit - at - 1);
        if (!close)
            malformed("valor de atributo sem aspas de fechamento");
        std::size_t valueEnd = static_cast<std::size_t>(static_cast<const char *>(close) - data);
        raw_.push_back({name, std::string_view(data + at + 1, valueEnd - at - 1)});
        at = valueEnd + 1;
        if (at < limit && !isSpace(data[at]))
            malformed("atributos sem espaço entre eles");
    }

    // Namespace declarations first: they apply to the element's own name.
    std::size_t declared = 0;
    decoded_.clear();
    for (const RawAttribute &a : raw_) {
        if (a.name == "xmlns" || a.name.substr(0, 6) == "xmlns:") {
            std::string uri;
            decode(a.value, true, uri);
            bindings_.push_back({std::string(a.name.size() > 5 ? a.name.substr(6) : std::string_view()), std::move(uri)});
            ++declared;
        }
    }
    auto split = [&](std::string_view name, bool attribute) -> XmlName {
        std::size_t colon = name.find(':');
        if (colon == std::string_view::npos)
            return {attribute ? std::string_view() : resolve({}), name};
        return {resolve(name.substr(0, colon)), name.substr(colon + 1)};
    };

    // Decoded values go to one buffer that stops growing before the views
    // into it are made.
    spans_.clear();
    for (const RawAttribute &a : raw_) {
        if (a.value.find_first_of("&\t\n\r") == std::string_view::npos) {
            spans_.emplace_back(std::string::npos, 0);
            continue;
        }
        std::size_t from = decoded_.size();
        decode(a.value, true, decoded_);
        spans_.emplace_back(from, decoded_.size() - from);
    }
    attributes_.clear();
    for (std::size_t i = 0; i < raw_.size(); ++i) {
        const RawAttribute &a = raw_[i];
        if (a.name == "xmlns" || a.name.substr(0, 6) == "xmlns:")
            continue;
        std::string_view value = spans_[i].first == std::string::npos
                                     ? a.value
                                     : std::string_view(decoded_).substr(spans_[i].first, spans_[i].second);
        attributes_.push_back({split(a.name, true), value});
    }

    const XmlName name = split(qname, false);
    open_.push_back({names_.size(), declared, name.ns});
    names_.append(qname);
    sawRoot_ = true;
    position_ = end + 1;
    handler_.startElement(name, attributes_);
    if (selfClosing && !handler_.stopped()) {
        handler_.endElement(name);
        names_.resize(open_.back().nameOffset);
        for (std::size_t i = 0; i < open_.back().bindings; ++i)
            bindings_.pop_back();
        open_.pop_back();
    }
    return true;
}

void XmlParser::endTag(std::size_t end)
{
    std::string_view qname(buffer_.data() + position_ + 2, end - position_ - 2);
    while (!qname.empty() && isSpace(qname.back()))
        qname.remove_suffix(1);
    if (open_.empty())
        malformed("fechamento sem abertura");
    const Open top = open_.back();
    if (std::string_view(names_).substr(top.nameOffset) != qname)
        malformed("fechamento de \"" + std::string(qname) + "\" não corresponde à abertura");
    std::size_t colon = qname.find(':');
    std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    position_ = end + 1;
    handler_.endElement({top.ns, local});
    names_.resize(top.nameOffset);
    for (std::size_t i = 0; i < top.bindings; ++i)
        bindings_.pop_back();
    open_.pop_back();
}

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
