/*
 * Turns a double into masked text, a mask into a spreadsheet format, and typed text back into a
 * double. Display works on decimal digits rather than on the double: toDecimal splits the value
 * into digit strings, roundTo cuts them to the places the mask allows, and render lays them over
 * the tokens of a parsed section. The section has to be chosen before rounding, since its
 * placeholders set the number of decimals. The spreadsheet path shares splitSections and
 * parseSection, so both outputs read a mask by the same rules. Functions pass everything by
 * argument and keep no state between calls.
 */
#include "widgets/display_format.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace korva::widgets {

namespace {

// A non-negative number as decimal digits: `whole` without leading zeros (empty
// for zero), `frac` the digits after the point.
struct Decimal {
    std::string whole;
    std::string frac;
};

// 15 significant digits: what a double holds reliably, so binary noise such as
// 0.30000000000000004 never reaches the screen.
Decimal toDecimal(double v)
{
    Decimal d;
    if (v == 0) return d;
    char buf[64];
    // One digit before the point and 14 after it make the 15 significant digits; the exponent then
    // says where the point belongs.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars accepts a minus but no leading plus, so a '+' after the 'e' is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // 1234.5 arrives as digits "12345" with exponent 3, so four digits are whole and "5" is the
    // fraction. 1200 arrives as "12" and gets its two zeros back.
    if (exponent >= 0) {
        const auto wholeLen = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= wholeLen) {
            d.whole = digits + std::string(wholeLen - digits.size(), '0');
        } else {
            d.whole = digits.substr(0, wholeLen);
            d.frac = digits.substr(wholeLen);
        }
    } else {
        // 0.05 has digits "5" and exponent -2: one zero goes in front, giving the fraction "05",
        // and `whole` stays empty.
        d.frac = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return d;
}

// Rounds half away from zero to `places` decimals, on the decimal digits.
void roundTo(Decimal &d, std::size_t places)
{
    // A shorter fraction is left as it is; render pads it to the mask's places.
    if (d.frac.size() <= places) return;
    const bool up = d.frac[places] >= '5';
    d.frac.resize(places);
    if (!up) return;
    // The carry runs leftwards through the nines. 9.995 to two places: "99" becomes "00", the
    // whole "9" becomes "0", and a leading '1' is put in front, giving 10.00. 1.005 gives 1.01,
    // although its binary value lies slightly below the half.
    for (std::size_t i = d.frac.size(); i-- > 0;) {
        if (d.frac[i] != '9') {
            ++d.frac[i];
            return;
        }
        d.frac[i] = '0';
    }
    for (std::size_t i = d.whole.size(); i-- > 0;) {
        if (d.whole[i] != '9') {
            ++d.whole[i];
            return;
        }
        d.whole[i] = '0';
    }
    // Reached when every remaining digit was a nine, or when there was none: 0.999 to two places
    // has an empty whole part, which becomes "1".
    d.whole.insert(d.whole.begin(), '1');
}

// Empty digit strings count as zero, which is how toDecimal returns 0.
bool isZero(const Decimal &d)
{
    for (char c : d.whole)
        if (c != '0') return false;
    for (char c : d.frac)
        if (c != '0') return false;
    return true;
}

struct Token {
    enum Kind { Required, Optional, Point, Comma, Literal } kind;
    std::string text;  // literals only
};

// For "#,##0.00" the counts are wholePlaces 4, wholeRequired 1, fracPlaces 2 and fracRequired 2. A
// '#' between required digits counts as required too: "0.0#0" has fracRequired 3.
struct Section {
    std::vector<Token> tokens;
    int wholePlaces = 0;     // digit placeholders before the point
    int wholeRequired = 0;   // from the first '0' before the point to the point
    int fracPlaces = 0;      // digit placeholders after the point
    int fracRequired = 0;    // up to the last '0' after the point
    bool grouping = false;
};

// The parts are views into `mask` and must not outlive its text. There is at least one part, even
// for an empty mask, so callers may read parts[0] unchecked. A ';' inside quotes does not split.
std::vector<std::string_view> splitSections(std::string_view mask)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            parts.push_back(mask.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(mask.substr(start));
    return parts;
}

Section parseSection(std::string_view s)
{
    Section sec;
    bool afterPoint = false;
    // Neighbouring text is merged into one token, so a multi-byte UTF-8 character, which arrives
    // byte by byte, ends up whole again.
    auto literal = [&](std::string_view t) {
        if (t.empty()) return;
        if (!sec.tokens.empty() && sec.tokens.back().kind == Token::Literal)
            sec.tokens.back().text += t;
        else
            sec.tokens.push_back({Token::Literal, std::string(t)});
    };
    int firstRequired = -1;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = s.find(c, i + 1);
            // An unclosed quote takes the rest of the section as text.
            const std::size_t stop = end == std::string_view::npos ? s.size() : end;
            literal(s.substr(i + 1, stop - i - 1));
            i = stop;
        } else if (c == '0' || c == '#') {
            sec.tokens.push_back({c == '0' ? Token::Required : Token::Optional, {}});
            if (afterPoint) {
                ++sec.fracPlaces;
                if (c == '0') sec.fracRequired = sec.fracPlaces;
            } else {
                if (c == '0' && firstRequired < 0) firstRequired = sec.wholePlaces;
                ++sec.wholePlaces;
            }
        } else if (c == '.') {
            // Only the first point counts; later ones are dropped.
            if (!afterPoint) sec.tokens.push_back({Token::Point, {}});
            afterPoint = true;
        } else if (c == ',') {
            // A comma leaves no token: it sets the flag wherever it stands before the point, and
            // after the point it is dropped.
            if (!afterPoint) sec.grouping = true;
        } else {
            literal(s.substr(i, 1));
        }
    }
    if (firstRequired >= 0) sec.wholeRequired = sec.wholePlaces - firstRequired;
    return sec;
}

std::string render(const Section &sec, Decimal d, bool negative, const NumberSymbols &sym)
{
    std::string whole = d.whole;
    if (static_cast<int>(whole.size()) < sec.wholeRequired)
        whole.insert(0, static_cast<std::size_t>(sec.wholeRequired) - whole.size(), '0');
    std::string frac = d.frac;
    // Pads to all the places, then drops zeros down to the required ones: 1.5 through "0.0##" goes
    // from "5" to "500" and back to "5".
    frac.resize(static_cast<std::size_t>(sec.fracPlaces), '0');
    while (static_cast<int>(frac.size()) > sec.fracRequired && frac.back() == '0') frac.pop_back();

    std::string out;
    bool signPending = negative;
    // The minus waits for the first digit or the decimal point, so it follows leading text: -5
    // through "Total:,0" gives "Total:-5".
    auto sign = [&] {
        if (signPending) out += sym.minus;
        signPending = false;
    };
    const int len = static_cast<int>(whole.size());
    auto emitDigit = [&](int i) {
        sign();
        // Counts from the right: with seven digits a separator goes before positions 1 and 4, as
        // in 1.234.567. Padding zeros are grouped as well.
        if (sec.grouping && i > 0 && (len - i) % 3 == 0) out += sym.group;
        out += whole[static_cast<std::size_t>(i)];
    };
    int wholeSeen = 0, fracSeen = 0;
    bool afterPoint = false;
    for (const Token &t : sec.tokens) {
        switch (t.kind) {
        case Token::Literal: out += t.text; break;
        case Token::Comma: break;
        case Token::Point:
            afterPoint = true;
            // Without fraction digits the point disappears too: 5 through "0.##" is "5".
            if (!frac.empty()) {
                sign();
                out += sym.decimal;
            }
            break;
        case Token::Required:
        case Token::Optional:
            if (afterPoint) {
                if (fracSeen < static_cast<int>(frac.size())) out += frac[static_cast<std::size_t>(fracSeen)];
                ++fracSeen;
            } else {
                // Digits are right-aligned on the placeholders; the first one also
                // takes every digit that has no placeholder of its own.
                const int k = wholeSeen++;
                // With four placeholders, "12" has j = k - 2, so the first two print nothing.
                // "1234567" prints positions 0 to 3 at the first placeholder and one digit at each
                // of the other three.
                const int j = k - (sec.wholePlaces - len);
                if (k == 0 && len > sec.wholePlaces) {
                    for (int i = 0; i <= len - sec.wholePlaces; ++i) emitDigit(i);
                } else if (j >= 0) {
                    emitDigit(j);
                }
            }
            break;
        }
    }
    // A section made of text alone has no placeholders and gets no minus.
    if (signPending && (sec.wholePlaces + sec.fracPlaces) > 0) out.insert(0, sym.minus);
    return out;
}

// Text kept as written: quoted, with a quote of its own escaped.
void appendLiteral(std::string &out, std::string_view text)
{
    bool open = false;
    for (char c : text) {
        if (c == '"') {
            // The quoted run is closed before the escaped quote and reopened by the next
            // character: a"b becomes "a"\""b".
            if (open) out += '"';
            open = false;
            out += "\\\"";
            continue;
        }
        if (!open) out += '"';
        open = true;
        out += c;
    }
    if (open) out += '"';
}

// The digits are rebuilt from the section's counts, not copied from the mask: "#,0" has two whole
// places, one of them required, and is widened to "#,##0".
std::string sectionFormat(const Section &sec)
{
    std::string digits(static_cast<std::size_t>(sec.wholePlaces - sec.wholeRequired), '#');
    digits.append(static_cast<std::size_t>(sec.wholeRequired), '0');
    if (sec.grouping) {
        // A spreadsheet groups only with a comma among the whole digits.
        while (digits.size() < 4) digits.insert(0, "#");
        digits.insert(digits.size() - 3, ",");
    }
    if (sec.fracPlaces > 0) {
        digits += '.';
        digits.append(static_cast<std::size_t>(sec.fracRequired), '0');
        digits.append(static_cast<std::size_t>(sec.fracPlaces - sec.fracRequired), '#');
    }
    // Text before the first digit leads; all other text follows the number.
    std::string before, after;
    bool number = false;
    for (const Token &t : sec.tokens) {
        if (t.kind != Token::Literal)
            number = true;
        else
            appendLiteral(number ? after : before, t.text);
    }
    return before + digits + after;
}

}  // namespace

std::string spreadsheetNumberFormat(std::string_view mask)
{
    const std::vector<std::string_view> parts = splitSections(mask);
    if (parts[0].empty()) return {};
    const std::string positive = sectionFormat(parseSection(parts[0]));
    std::string out = positive;
    // Sections after the third are ignored, as they are in formatNumberMask.
    for (std::size_t i = 1; i < parts.size() && i < 3; ++i) {
        // An empty section shows the value as the positive one does; in a
        // spreadsheet it would hide it.
        out += ';';
        out += parts[i].empty() ? (i == 1 ? "-" + positive : positive) : sectionFormat(parseSection(parts[i]));
    }
    return out;
}

std::string formatPlainNumber(double value, const NumberSymbols &symbols)
{
    // NaN and infinity have no digits or exponent for toDecimal to split, so they are answered
    // first.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? symbols.minus + "INF" : "INF";
    Decimal d = toDecimal(std::fabs(value));
    while (!d.frac.empty() && d.frac.back() == '0') d.frac.pop_back();
    std::string out;
    if (value < 0 && !isZero(d)) out += symbols.minus;
    // Values below 1 have an empty whole part; the zero makes 0.5 read "0,5".
    out += d.whole.empty() ? "0" : d.whole;
    if (!d.frac.empty()) out += symbols.decimal + d.frac;
    return out;
}

std::string formatNumberMask(double value, std::string_view mask, const NumberSymbols &symbols)
{
    if (mask.empty() || std::isnan(value) || std::isinf(value)) return formatPlainNumber(value, symbols);
    const std::vector<std::string_view> parts = splitSections(mask);
    if (parts[0].empty()) return formatPlainNumber(value, symbols);
    const bool hasNegative = parts.size() > 1 && !parts[1].empty();
    const bool hasZero = parts.size() > 2 && !parts[2].empty();

    const bool negative = value < 0;
    Section sec = parseSection(negative && hasNegative ? parts[1] : parts[0]);
    Decimal d = toDecimal(std::fabs(value));
    roundTo(d, static_cast<std::size_t>(sec.fracPlaces));
    if (isZero(d)) {
        // A value that rounds to nothing is zero: no minus sign, and the zero
        // section when the mask has one.
        if (hasZero) return render(parseSection(parts[2]), Decimal{}, false, symbols);
        // -0.001 through "0.00;(0.00)" has rounded to zero, so it drops the parentheses and uses
        // the positive section.
        if (negative && hasNegative) sec = parseSection(parts[0]);
        return render(sec, Decimal{}, false, symbols);
    }
    // A negative section expresses the sign itself: -5 through "0.00;(0.00)" gives "(5,00)", while
    // through "0.00" alone it gives "-5,00".
    return render(sec, d, negative && !hasNegative, symbols);
}

std::optional<double> parseLocaleNumber(std::string_view text, const NumberSymbols &symbols)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    // Collects the number in the form from_chars reads: an optional '-', digits without
    // separators, and '.' as the point.
    std::string plain;
    // The locale's own minus may be another character than the ASCII one; both are accepted.
    if (text.starts_with(symbols.minus)) {
        plain += '-';
        text.remove_prefix(symbols.minus.size());
    } else if (text.starts_with("-") || text.starts_with("+")) {
        if (text[0] == '-') plain += '-';
        text.remove_prefix(1);
    }
    bool anyDigit = false;
    int groupDigits = 0;     // digits since the last group separator
    bool grouped = false;
    bool inFraction = false;
    while (!text.empty()) {
        const char c = text[0];
        if (c >= '0' && c <= '9') {
            plain += c;
            anyDigit = true;
            ++groupDigits;
            if (grouped && !inFraction && groupDigits > 3) return std::nullopt;
            text.remove_prefix(1);
        } else if (!inFraction && !symbols.decimal.empty() && text.starts_with(symbols.decimal)) {
            // The last group must be complete when the fraction starts: "1.23,5" is refused.
            if (grouped && groupDigits != 3) return std::nullopt;
            plain += '.';
            inFraction = true;
            text.remove_prefix(symbols.decimal.size());
        } else if (!inFraction && !symbols.group.empty() && text.starts_with(symbols.group)) {
            // "1.234" is a thousand and more; "1.5" or "12.34" in a locale whose
            // group separator is '.' is a slip, not a number.
            if (groupDigits == 0 || (grouped && groupDigits != 3) || (!grouped && groupDigits > 3)) return std::nullopt;
            grouped = true;
            groupDigits = 0;
            text.remove_prefix(symbols.group.size());
        } else {
            // Inside the fraction neither separator is accepted, so a second decimal or a later
            // group separator ends here.
            return std::nullopt;
        }
    }
    if (!anyDigit) return std::nullopt;
    // Without a fraction the last group is checked at the end of the text; this is where "12.34"
    // fails when '.' groups.
    if (grouped && !inFraction && groupDigits != 3) return std::nullopt;
    const std::size_t lead = plain[0] == '-' ? 1 : 0;
    // ",5" becomes "0.5" and "-,5" becomes "-0.5"; the digit check above guarantees a character at
    // `lead`.
    if (plain[lead] == '.') plain.insert(lead, "0");
    double v = 0;
    // from_chars, unlike strtod, ignores the process locale that Qt sets up.
    std::from_chars(plain.data(), plain.data() + plain.size(), v);
    return v;
}

}  // namespace korva::widgets
