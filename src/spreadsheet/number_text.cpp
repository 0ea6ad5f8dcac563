/*
 * Converts between text and the numbers a spreadsheet stores: decimal numbers, and dates and times
 * as days with a fraction. The parsers trim the text, then take it apart from the front through a
 * string_view that shrinks as parts are consumed. They return nullopt for text that does not fit,
 * so a caller can go on treating it as text. Nothing here depends on the locale, and decimal comma
 * and decimal point are both accepted.
 */
#include "spreadsheet/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace korva::spreadsheet {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s)
{
    // ASCII white space and the no-break space (U+00A0), which spreadsheet
    // applications put around numbers formatted as text.
    for (;;) {
        if (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r')))
            s.remove_prefix(1);
        else if (s.size() >= 2 && s[0] == '\xC2' && s[1] == '\xA0')
            s.remove_prefix(2);
        else
            break;
    }
    for (;;) {
        if (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r')))
            s.remove_suffix(1);
        else if (s.size() >= 2 && s[s.size() - 2] == '\xC2' && s.back() == '\xA0')
            s.remove_suffix(2);
        else
            break;
    }
    return s;
}

// Checks that `digits` (between separators) are thousand groups: the first
// 1 to 3 digits, every later one exactly 3.
bool validGroups(std::string_view integral, char groupSeparator)
{
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        std::size_t sep = integral.find(groupSeparator, start);
        std::size_t len = (sep == std::string_view::npos ? integral.size() : sep) - start;
        // "1.234.567" has lengths 1, 3, 3 and passes; "12.34.567" fails at its second group. An
        // empty group fails too, so a separator at either end is refused.
        if (first ? (len < 1 || len > 3) : len != 3)
            return false;
        if (sep == std::string_view::npos)
            return true;
        first = false;
        start = sep + 1;
    }
}

// Days from 1970-01-01 in the Gregorian calendar, negative before it. The caller must pass a valid
// month and day.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end: January 1970 belongs to
    // 1969.
    y -= m <= 2;
    // Rounds down for negative years as well, so that yoe stays within 0 to 399. An era of 400
    // years has 146097 days.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// Reads exactly `width` digits (or 1..width when width is negative).
bool readInt(std::string_view &s, int width, int &out)
{
    std::size_t n = 0;
    std::size_t maxLen = static_cast<std::size_t>(width < 0 ? -width : width);
    while (n < s.size() && n < maxLen && isDigit(s[n]))
        ++n;
    // On failure s and out are left as they were. Digits beyond the width stay in s for the
    // caller's next step to refuse.
    if (n == 0 || (width > 0 && n != maxLen))
        return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i)
        out = out * 10 + (s[i] - '0');
    s.remove_prefix(n);
    return true;
}

bool consume(std::string_view &s, char c)
{
    if (s.empty() || s.front() != c)
        return false;
    s.remove_prefix(1);
    return true;
}

// "HH:MM[:SS[.fff]]" at the start of s, as a fraction of a day.
std::optional<double> readTimeOfDay(std::string_view &s)
{
    int h = 0, m = 0, sec = 0;
    if (!readInt(s, 2, h) || !consume(s, ':') || !readInt(s, 2, m))
        return std::nullopt;
    double fraction = 0;
    if (consume(s, ':')) {
        if (!readInt(s, 2, sec))
            return std::nullopt;
        if (consume(s, '.') || consume(s, ',')) {
            double scale = 0.1;
            std::size_t n = 0;
            while (n < s.size() && isDigit(s[n])) {
                fraction += (s[n] - '0') * scale;
                scale /= 10;
                ++n;
            }
            if (n == 0)
                return std::nullopt;
            s.remove_prefix(n);
        }
    }
    // "24:00" is let through as the end of the day and gives 1.0; second 60 allows for a leap
    // second.
    if (h > 24 || m > 59 || sec > 60)
        return std::nullopt;
    return ((h * 60.0 + m) * 60.0 + sec + fraction) / 86400.0;
}

}  // namespace

// Works out the role of each separator, rewrites the number with a plain '.' and no groups, and
// leaves the conversion to from_chars: "-1.234,56" becomes "1234.56" and the sign is put back at
// the end.
std::optional<double> parseNumber(std::string_view text)
{
    std::string_view s = trimmed(text);
    // Longer than any number a spreadsheet writes; saves work on long texts.
    if (s.empty() || s.size() > 400)
        return std::nullopt;

    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }

    std::string_view mantissa = s;
    std::string_view exponent;
    if (std::size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
        mantissa = s.substr(0, e);
        exponent = s.substr(e + 1);
        // Must be refused here, because below an empty exponent means that there was none.
        if (exponent.empty())
            return std::nullopt;
    }

    std::size_t dots = 0, commas = 0;
    for (char c : mantissa) {
        if (c == '.')
            ++dots;
        else if (c == ',')
            ++commas;
        else if (!isDigit(c))
            return std::nullopt;
    }

    char decimal = 0, group = 0;
    if (dots && commas) {
        // With both kinds present, the last one is the decimal separator and may occur only once:
        // "1.234,5" is 1234.5, and "1,234.567.890" is refused.
        decimal = mantissa.find_last_of(".,") == mantissa.rfind('.') ? '.' : ',';
        group = decimal == '.' ? ',' : '.';
        if ((decimal == '.' ? dots : commas) != 1)
            return std::nullopt;
    } else if (dots == 1 || commas == 1) {
        // A lone separator is read as decimal, so "1.234" is a little over one and not 1234.
        decimal = dots ? '.' : ',';
    } else if (dots > 1 || commas > 1) {
        // A repeated separator can only be grouping: "1.234.567" is 1234567.
        group = dots ? '.' : ',';
    }

    std::string_view integral = mantissa;
    std::string_view fractional;
    if (decimal) {
        std::size_t at = mantissa.find(decimal);
        integral = mantissa.substr(0, at);
        fractional = mantissa.substr(at + 1);
    }
    if (group) {
        if (!validGroups(integral, group))
            return std::nullopt;
    }
    // Catches a sign or a separator alone, and an exponent without a mantissa such as "e5".
    if (integral.empty() && fractional.empty())
        return std::nullopt;
    if (!exponent.empty() && group && !decimal)
        return std::nullopt;

    std::string normal;
    normal.reserve(s.size() + 2);
    for (char c : integral)
        if (c != group)
            normal += c;
    // ",5" becomes "0.5".
    if (normal.empty())
        normal += '0';
    if (!fractional.empty()) {
        normal += '.';
        normal += fractional;
    }
    if (!exponent.empty()) {
        normal += 'e';
        std::string_view ex = exponent;
        // from_chars accepts the minus sign here; the plus is optional and is dropped.
        if (ex.front() == '+')
            ex.remove_prefix(1);
        else if (ex.front() == '-') {
            normal += '-';
            ex.remove_prefix(1);
        }
        if (ex.empty())
            return std::nullopt;
        for (char c : ex) {
            if (!isDigit(c))
                return std::nullopt;
            normal += c;
        }
    }

    double value = 0;
    auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // An overflow such as "1e999" gives nullopt, not infinity.
    if (ec != std::errc() || end != normal.data() + normal.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

double serialFromDate(int year, int month, int day)
{
    // Day 0 is 1899-12-30, which makes 1900-03-01 day 61, as in the 1900 date system, and
    // 1970-01-01 day 25569.
    static const std::int64_t epoch = daysFromCivil(1899, 12, 30);
    return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - epoch);
}

// Date with an optional time: "2024-01-15T12:00:00" gives 45306.5. A zone offset is not applied to
// the result.
std::optional<double> serialFromIsoDateTime(std::string_view text)
{
    std::string_view s = trimmed(text);
    bool negativeYear = consume(s, '-');
    int year = 0, month = 0, day = 0;
    if (!readInt(s, -6, year) || !consume(s, '-') || !readInt(s, 2, month) || !consume(s, '-') || !readInt(s, 2, day))
        return std::nullopt;
    if (negativeYear)
        year = -year;
    // The month is tested first because daysInMonth uses it as an array index.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    double serial = serialFromDate(year, month, day);
    if (s.empty())
        return serial;
    if (!consume(s, 'T') && !consume(s, ' '))
        return std::nullopt;
    std::optional<double> time = readTimeOfDay(s);
    if (!time)
        return std::nullopt;
    // A time zone may follow; the sheet shows local wall-clock time.
    if (!s.empty() && s != "Z" && s.front() != '+' && s.front() != '-')
        return std::nullopt;
    return serial + *time;
}

std::optional<double> serialFromTime(std::string_view text)
{
    std::string_view s = trimmed(text);
    std::optional<double> time = readTimeOfDay(s);
    // Anything left after the time is refused, a time zone included.
    if (!time || !s.empty())
        return std::nullopt;
    return time;
}

// Adds up the fields in seconds and divides by the length of a day: "P1DT12H" is 86400 + 43200
// seconds, so 1.5.
std::optional<double> daysFromIsoDuration(std::string_view text)
{
    std::string_view s = trimmed(text);
    bool negative = consume(s, '-');
    if (!consume(s, 'P') || s.empty())
        return std::nullopt;
    double seconds = 0;
    bool inTime = false, any = false;
    while (!s.empty()) {
        // From here on M means minutes; before the T it would be months, which are refused.
        if (consume(s, 'T')) {
            inTime = true;
            continue;
        }
        std::size_t n = 0;
        while (n < s.size() && (isDigit(s[n]) || s[n] == '.' || s[n] == ','))
            ++n;
        // Refuses a unit without a number, a number without a unit, and overlong numbers.
        if (n == 0 || n == s.size() || n > 30)
            return std::nullopt;
        std::string number(s.substr(0, n));
        for (char &c : number)
            if (c == ',')
                c = '.';
        double v = 0;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        // A second separator, as in "1.2.3", stops from_chars early and is caught by the end test.
        if (ec != std::errc() || end != number.data() + number.size())
            return std::nullopt;
        char unit = s[n];
        s.remove_prefix(n + 1);
        if (!inTime && unit == 'D')
            seconds += v * 86400;
        else if (!inTime && unit == 'W')
            seconds += v * 7 * 86400;
        else if (inTime && unit == 'H')
            seconds += v * 3600;
        else if (inTime && unit == 'M')
            seconds += v * 60;
        else if (inTime && unit == 'S')
            seconds += v;
        else
            return std::nullopt;  // years and months have no fixed length
        any = true;
    }
    // "PT" alone names no amount and is no duration.
    if (!any || !std::isfinite(seconds))
        return std::nullopt;
    return (negative ? -seconds : seconds) / 86400.0;
}

std::string formatNumber(double value)
{
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.1 stays "0.1". It adds no closing zero, hence the string is built up to end.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return "?";
    return std::string(buffer, end);
}

}  // namespace korva::spreadsheet
