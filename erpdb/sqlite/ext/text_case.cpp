/*
 * Changes the case of UTF-8 text one code point at a time: each sequence is decoded, mapped
 * through fixed ranges for Latin, Greek and Cyrillic, and encoded again if it changed. One code
 * point gives exactly one, so a letter whose other case needs two, such as U+00DF, stays as it is.
 * Malformed bytes pass through untouched instead of failing. There is no shared state and no
 * locale.
 */
#include "erpdb/sqlite/ext/text_case.h"

namespace korva::erpdb {

namespace {

// Latin Extended-A pairs: upper case at the even code point in these ranges...
bool evenUpperRange(char32_t c)
{
    // U+0130, U+0131, U+0138, U+0149, U+0178 and U+017F fall in neither set of ranges, so the
    // callers map them singly or leave them alone.
    return (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
}
// ...and at the odd one in these.
bool oddUpperRange(char32_t c) { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }

// Decodes one well-formed sequence at s[i]; returns its length, 0 when malformed.
std::size_t decode(std::string_view s, std::size_t i, char32_t &cp)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and pass
    // as ASCII.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t len = 0;
    char32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        // The lead byte gives its low bits: C3 A7 starts with 3, then (3 << 6) | 0x27 makes 0xE7.
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 would decode to 0, below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

void encode(char32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

template <class Map>
std::string transform(std::string_view s, Map map)
{
    std::string out;
    // Enough for both maps: no mapped letter encodes longer than its source, and a few shrink, as
    // U+0131 to I.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t len = decode(s, i, cp);
        if (len == 0) {
            // Only one byte is skipped, so in C3 41 the A is still decoded and mapped.
            out += s[i++];
            continue;
        }
        const char32_t mapped = map(cp);
        if (mapped == cp)
            out.append(s.substr(i, len));
        else
            encode(mapped, out);
        i += len;
    }
    return out;
}

}  // namespace

char32_t upperCodePoint(char32_t c)
{
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    // Subtracting 0x20 here would give U+00DF, another lower-case letter.
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;  // micro sign
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131) return 'I';
        if (c == 0x17F) return 'S';
        if (evenUpperRange(c)) return (c & 1) ? c - 1 : c;
        if (oddUpperRange(c)) return (c & 1) ? c : c - 1;
        return c;
    }
    // Final sigma shares its capital with U+03C3, so lowering that capital does not bring it back.
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

char32_t lowerCodePoint(char32_t c)
{
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130) return 'i';
        if (evenUpperRange(c)) return (c & 1) ? c : c + 1;
        if (oddUpperRange(c)) return (c & 1) ? c + 1 : c;
        return c;
    }
    // U+03A2 is unassigned, the gap opposite final sigma.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

std::string utf8Upper(std::string_view s) { return transform(s, upperCodePoint); }
std::string utf8Lower(std::string_view s) { return transform(s, lowerCodePoint); }

}  // namespace korva::erpdb
