#pragma once
// Conversions between the texts found in workbooks and numbers.

#include <optional>
#include <string>
#include <string_view>

namespace korva::spreadsheet {

// The number that a text cell stands for, or nullopt when it is not one.
// Spaces around it are ignored. Either '.' or ',' may be the decimal
// separator, so that "12.5" and "12,5" both give 12.5: price lists arrive
// from Brazilian and from foreign teams alike. When both occur, the last one
// is the decimal separator and the other groups thousands ("1.234,56",
// "1,234.56"); a separator that occurs more than once groups thousands
// ("1.234.567"). A single separator is always decimal: "1.234" is 1.234.
// Anything else (currency signs, percent, dates) is not a number.
std::optional<double> parseNumber(std::string_view text);

// Days since 1899-12-30, the serial day number of the spreadsheet
// applications; the fraction is the time of day.
double serialFromDate(int year, int month, int day);

// "YYYY-MM-DD", optionally followed by 'T' or ' ' and "HH:MM[:SS[.fff]]" and a
// time zone, which is ignored. nullopt when the text is none of them.
std::optional<double> serialFromIsoDateTime(std::string_view text);

// "HH:MM:SS" as a fraction of a day.
std::optional<double> serialFromTime(std::string_view text);

// An ISO 8601 duration ("PT12H30M00S", "-P1DT2H") in days.
std::optional<double> daysFromIsoDuration(std::string_view text);

// The shortest text that reads back as the same number ("59.9", "1001").
std::string formatNumber(double value);

}  // namespace korva::spreadsheet
