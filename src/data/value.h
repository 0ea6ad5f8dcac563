#pragma once
// Values as the data layer carries them: null, floating-point number, integer,
// text (UTF-8), date-time or blob.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korva::data {

// A local date and time counted in days since 1899-12-30 00:00, the fraction
// being the time of day; differences of date-times are differences in days.
struct DateTime {
    double days = 0;

    static DateTime fromDate(int year, int month, int day);
    static DateTime fromParts(int year, int month, int day, int hour, int minute, int second, int msec = 0);
    static DateTime now();  // the local clock
    // "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (also with 'T'); nullopt when it is none of them.
    static std::optional<DateTime> parseIso(std::string_view text);

    void toParts(int &year, int &month, int &day, int &hour, int &minute, int &second, int &msec) const;
    bool hasTime() const;
    DateTime date() const;  // the same day at 00:00
    // "YYYY-MM-DD" when there is no time of day, "YYYY-MM-DD HH:MM:SS" otherwise.
    std::string toIso() const;

    friend bool operator==(DateTime a, DateTime b) { return a.days == b.days; }
    friend auto operator<=>(DateTime a, DateTime b) { return a.days <=> b.days; }
};

using Blob = std::vector<unsigned char>;

enum class ValueType { Null, Float, Integer, Text, DateTime, Blob };

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(double v) : v_(v) {}
    Value(std::int64_t v) : v_(v) {}
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char *v) : v_(std::string(v)) {}
    Value(DateTime v) : v_(v) {}
    Value(Blob v) : v_(std::move(v)) {}

    ValueType type() const { return static_cast<ValueType>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    // Conversions. Null gives empty text, 0 or the zero date; text that is no
    // number (or no date) throws ConversionError.
    std::string toText() const;
    double toFloat() const;
    std::int64_t toInteger() const;
    DateTime toDateTime() const;
    Blob toBlob() const;
    bool toBool() const;

    const std::string *text() const { return std::get_if<std::string>(&v_); }

    friend bool operator==(const Value &a, const Value &b) = default;

private:
    std::variant<std::monostate, double, std::int64_t, std::string, DateTime, Blob> v_;
};

// Number formatting without exponent or trailing zeros ("12", "0.5", "-3.25").
std::string formatNumber(double v);
// A number read from text: optional blanks, sign, digits, '.' and digits, exponent.
std::optional<double> parseNumber(std::string_view text);

}  // namespace korva::data
