#include "data/value.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "data/chunk_pool.h"
#include "data/digits.h"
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
    if (s.size() < 10 || !digitsAt(s, 0, 4, y) || s[4] != '-' || !digitsAt(s, 5, 2, mo) || s[7] != '-' ||
        !digitsAt(s, 8, 2, d))
        return std::nullopt;
    if (!validDate(y, mo, d)) return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || !digitsAt(s, 11, 2, h) || s.size() < 16 || s[13] != ':' ||
            !digitsAt(s, 14, 2, mi))
            return std::nullopt;
        std::size_t pos = 16;
        if (s.size() > pos) {
            if (s[pos] != ':' || !digitsAt(s, pos + 1, 2, se)) return std::nullopt;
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

std::string_view TextArena::storeElsewhere(std::string_view text)
{
    if (text.empty()) return {};
    if (text.size() > chunks::kBytes / 4) {
        auto &big = large_.emplace_back(std::make_unique_for_overwrite<char[]>(text.size()));
        std::memcpy(big.get(), text.data(), text.size());
        return {big.get(), text.size()};
    }
    // The rest of the current chunk stays unused: it is smaller than this
    // text, so at most a quarter of a chunk.
    next_ = static_cast<char *>(chunks::take());
    pooled_.push_back(next_);
    left_ = chunks::kBytes;
    return store(text);
}

void TextArena::clear()
{
    for (char *c : pooled_) chunks::give(c);
    pooled_.clear();
    large_.clear();
    next_ = nullptr;
    left_ = 0;
}

Value::Value(const Blob &v)
{
    setHeap(kBlob, reinterpret_cast<const char *>(v.data()), v.size());
}

void Value::setText(std::string_view v)
{
    if (v.size() <= 14) {
        std::memcpy(bytes_, v.data(), v.size());
        bytes_[14] = static_cast<unsigned char>(v.size());
        tag_ = kSmallText;
    } else {
        setHeap(kHeapText, v.data(), v.size());
    }
}

void Value::setHeap(unsigned char tag, const char *p, std::size_t n)
{
    auto *h = static_cast<Heap *>(::operator new(offsetof(Heap, data) + n + 1));
    h->size = n;
    if (n) std::memcpy(h->data, p, n);
    h->data[n] = 0;
    setPod(tag, h);
}

void Value::copyStored(const Value &o)
{
    if (o.tag_ == kBlob)
        setHeap(kBlob, o.heap()->data, o.heap()->size);
    else
        setText(*o.text());
}

void Value::moveBorrowed(const Value &o) noexcept
{
    // Never carry a pointer into a dataset's storage out of it.
    try {
        copyStored(o);
    } catch (...) {
        tag_ = kNull;
    }
}

std::string_view Value::blobBytes() const
{
    if (tag_ != kBlob) return {};
    return {heap()->data, heap()->size};
}

bool operator==(const Value &a, const Value &b)
{
    const ValueType t = a.type();
    if (t != b.type()) return false;
    switch (t) {
    case ValueType::Null: return true;
    case ValueType::Float:
    case ValueType::DateTime: return a.pod<double>() == b.pod<double>();
    case ValueType::Integer: return a.pod<std::int64_t>() == b.pod<std::int64_t>();
    case ValueType::Text: return *a.text() == *b.text();
    case ValueType::Blob: return a.blobBytes() == b.blobBytes();
    }
    return false;
}

std::string Value::toText() const
{
    switch (type()) {
    case ValueType::Null: return {};
    case ValueType::Float: return formatNumber(pod<double>());
    case ValueType::Integer: return std::to_string(pod<std::int64_t>());
    case ValueType::Text: return std::string(*text());
    case ValueType::DateTime: return DateTime{pod<double>()}.toIso();
    case ValueType::Blob: return std::string(blobBytes());
    }
    return {};
}

double Value::convertToFloat() const
{
    switch (type()) {
    case ValueType::Null: return 0;
    case ValueType::Float: return pod<double>();
    case ValueType::Integer: return static_cast<double>(pod<std::int64_t>());
    case ValueType::Text: {
        const std::string_view s = *text();
        if (auto n = parseNumber(s)) return *n;
        throw ConversionError("'" + std::string(s) + "' is not a valid floating point value");
    }
    case ValueType::DateTime: return pod<double>();
    case ValueType::Blob: break;
    }
    throw ConversionError("a blob is not a number");
}

std::int64_t Value::toInteger() const
{
    if (type() == ValueType::Integer) return pod<std::int64_t>();
    const double d = toFloat();
    if (!(d > -9.2e18 && d < 9.2e18)) throw ConversionError("'" + toText() + "' is not a valid integer value");
    return std::llround(d);
}

DateTime Value::toDateTime() const
{
    switch (type()) {
    case ValueType::Null: return DateTime{};
    case ValueType::DateTime:
    case ValueType::Float:
    case ValueType::Integer: return DateTime{toFloat()};
    case ValueType::Text: {
        const std::string_view s = *text();
        if (auto d = DateTime::parseIso(s)) return *d;
        throw ConversionError("'" + std::string(s) + "' is not a valid date and time");
    }
    case ValueType::Blob: break;
    }
    throw ConversionError("a blob is not a date");
}

Blob Value::toBlob() const
{
    const std::string_view b = type() == ValueType::Blob ? blobBytes() : std::string_view();
    if (type() == ValueType::Blob) return Blob(b.begin(), b.end());
    const std::string s = toText();
    return Blob(s.begin(), s.end());
}

bool Value::toBool() const
{
    switch (type()) {
    case ValueType::Null: return false;
    case ValueType::Text: {
        const std::string_view s = *text();
        if (auto n = parseNumber(s)) return *n != 0;
        const std::string u = [&] {
            std::string r;
            for (char c : s) r += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            return r;
        }();
        if (u == "TRUE" || u == "T" || u == "S" || u == "Y") return true;
        if (u == "FALSE" || u == "F" || u == "N") return false;
        throw ConversionError("'" + std::string(s) + "' is not a valid boolean value");
    }
    default: return toFloat() != 0;
    }
}

}  // namespace korva::data
