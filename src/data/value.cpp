#include "data/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "data/error.h"

namespace korva::data {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int &y, int &m, int &d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr std::int64_t kEpochOffset = 25569;  // 1899-12-30 .. 1970-01-01
constexpr std::int64_t kMsPerDay = 86400000;

bool validDate(int y, int m, int d)
{
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || y < 1 || y > 9999) return false;
    int max = len[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
    return d <= max;
}

bool digits(std::string_view s, std::size_t pos, std::size_t n, int &out)
{
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

DateTime DateTime::fromDate(int year, int month, int day)
{
    return fromParts(year, month, day, 0, 0, 0, 0);
}

DateTime DateTime::fromParts(int year, int month, int day, int hour, int minute, int second, int msec)
{
    if (!validDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59 || msec < 0 || msec > 999) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "invalid date %04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                      second);
        throw ConversionError(buf);
    }
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochOffset;
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    return DateTime{static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay};
}

DateTime DateTime::now()
{
    const std::time_t t = std::time(nullptr);
    const std::tm *lt = std::localtime(&t);
    return fromParts(lt->tm_year + 1900, lt->tm_mon + 1, lt->tm_mday, lt->tm_hour, lt->tm_min,
                     lt->tm_sec > 59 ? 59 : lt->tm_sec);
}

std::optional<DateTime> DateTime::parseIso(std::string_view s)
{
    s = trimmed(s);
    int y, mo, d, h = 0, mi = 0, se = 0, ms = 0;
    if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d))
        return std::nullopt;
    if (!validDate(y, mo, d)) return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || !digits(s, 11, 2, h) || s.size() < 16 || s[13] != ':' ||
            !digits(s, 14, 2, mi))
            return std::nullopt;
        std::size_t pos = 16;
        if (s.size() > pos) {
            if (s[pos] != ':' || !digits(s, pos + 1, 2, se)) return std::nullopt;
            pos += 3;
            if (s.size() > pos) {
                if (s[pos] != '.') return std::nullopt;
                ++pos;
                int frac = 0, n = 0;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                    if (n < 3) frac = frac * 10 + (s[pos] - '0'), ++n;
                    ++pos;
                }
                if (n == 0 || pos != s.size()) return std::nullopt;
                while (n < 3) frac *= 10, ++n;
                ms = frac;
            }
        }
        if (h > 23 || mi > 59 || se > 59) return std::nullopt;
    }
    return fromParts(y, mo, d, h, mi, se, ms);
}

void DateTime::toParts(int &year, int &month, int &day, int &hour, int &minute, int &second, int &msec) const
{
    double whole = std::floor(days);
    std::int64_t ms = std::llround((days - whole) * kMsPerDay);
    std::int64_t dayNumber = static_cast<std::int64_t>(whole);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++dayNumber;
    }
    civilFromDays(dayNumber - kEpochOffset, year, month, day);
    msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    second = static_cast<int>(ms % 60);
    ms /= 60;
    minute = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

bool DateTime::hasTime() const
{
    int y, mo, d, h, mi, s, ms;
    toParts(y, mo, d, h, mi, s, ms);
    return h || mi || s || ms;
}

DateTime DateTime::date() const
{
    int y, mo, d, h, mi, s, ms;
    toParts(y, mo, d, h, mi, s, ms);
    return fromDate(y, mo, d);
}

std::string DateTime::toIso() const
{
    int y, mo, d, h, mi, s, ms;
    toParts(y, mo, d, h, mi, s, ms);
    char buf[40];
    if (h || mi || s || ms)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
    return buf;
}

std::string formatNumber(double v)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return "0";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::optional<double> parseNumber(std::string_view text)
{
    std::string_view s = trimmed(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    // from_chars accepts "inf" and "nan"; a price or a code never is one.
    const char c = s.front() == '-' && s.size() > 1 ? s[1] : s.front();
    if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string Value::toText() const
{
    switch (type()) {
    case ValueType::Null: return {};
    case ValueType::Float: return formatNumber(std::get<double>(v_));
    case ValueType::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case ValueType::Text: return std::get<std::string>(v_);
    case ValueType::DateTime: return std::get<DateTime>(v_).toIso();
    case ValueType::Blob: {
        const Blob &b = std::get<Blob>(v_);
        return std::string(b.begin(), b.end());
    }
    }
    return {};
}

double Value::toFloat() const
{
    switch (type()) {
    case ValueType::Null: return 0;
    case ValueType::Float: return std::get<double>(v_);
    case ValueType::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case ValueType::Text: {
        const std::string &s = std::get<std::string>(v_);
        if (auto n = parseNumber(s)) return *n;
        throw ConversionError("'" + s + "' is not a valid floating point value");
    }
    case ValueType::DateTime: return std::get<DateTime>(v_).days;
    case ValueType::Blob: break;
    }
    throw ConversionError("a blob is not a number");
}

std::int64_t Value::toInteger() const
{
    if (type() == ValueType::Integer) return std::get<std::int64_t>(v_);
    const double d = toFloat();
    if (!(d > -9.2e18 && d < 9.2e18)) throw ConversionError("'" + toText() + "' is not a valid integer value");
    return std::llround(d);
}

DateTime Value::toDateTime() const
{
    switch (type()) {
    case ValueType::Null: return DateTime{};
    case ValueType::DateTime: return std::get<DateTime>(v_);
    case ValueType::Float:
    case ValueType::Integer: return DateTime{toFloat()};
    case ValueType::Text: {
        const std::string &s = std::get<std::string>(v_);
        if (auto d = DateTime::parseIso(s)) return *d;
        throw ConversionError("'" + s + "' is not a valid date and time");
    }
    case ValueType::Blob: break;
    }
    throw ConversionError("a blob is not a date");
}

Blob Value::toBlob() const
{
    if (type() == ValueType::Blob) return std::get<Blob>(v_);
    const std::string s = toText();
    return Blob(s.begin(), s.end());
}

bool Value::toBool() const
{
    switch (type()) {
    case ValueType::Null: return false;
    case ValueType::Text: {
        const std::string &s = std::get<std::string>(v_);
        if (auto n = parseNumber(s)) return *n != 0;
        std::string u;
        for (char c : s) u += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (u == "TRUE" || u == "T" || u == "S" || u == "Y") return true;
        if (u == "FALSE" || u == "F" || u == "N") return false;
        throw ConversionError("'" + s + "' is not a valid boolean value");
    }
    default: return toFloat() != 0;
    }
}

}  // namespace korva::data
