#pragma once
// Number masks as the ERP's screens write them ("#,##0.00", "#,0.000 /Kg",
// "Total:,0"), rendered without any GUI library so they can be checked as a table.
//
// A mask has up to three sections separated by ';': positive, negative, zero.
// '0' is a required digit, '#' an optional one, the first '.' the decimal point,
// a ',' before the decimal point switches thousands grouping on; text in single
// or double quotes and every other character are kept as written. Values are
// shown as stored: a " %" suffix does not multiply by 100.

#include <optional>
#include <string>
#include <string_view>

namespace korva::widgets {

// The separators of a locale, as UTF-8 text.
struct NumberSymbols {
    std::string group = ".";
    std::string decimal = ",";
    std::string minus = "-";
};

// `value` shown through `mask`. An empty mask gives the shortest exact form
// (up to 15 significant digits) with the locale's decimal separator.
std::string formatNumberMask(double value, std::string_view mask, const NumberSymbols &symbols);

// The same mask in a spreadsheet's number-format notation, so that an
// exported number shows as on the screen ("#,0.000 /Kg" gives
// `#,##0.000" /Kg"`); empty for an empty mask (the spreadsheet's General).
std::string spreadsheetNumberFormat(std::string_view mask);

// The plain editing form of a number: no grouping, locale decimal separator,
// no exponent, up to 15 significant digits ("1234,5").
std::string formatPlainNumber(double value, const NumberSymbols &symbols);

// Reads a number typed by the user: an optional sign, digits with the locale's
// group separators only between well-formed groups of three, the locale's
// decimal separator. Surrounding blanks are ignored; nullopt when the text is
// anything else (an empty text included).
std::optional<double> parseLocaleNumber(std::string_view text, const NumberSymbols &symbols);

}  // namespace korva::widgets
