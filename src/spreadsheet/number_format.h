#pragma once
// What a cell's number format says its number is. Only dates are moved when a
// workbook counts its days from 1904: a time of day or a duration is a number
// of days and stays as it is.

#include <string_view>

namespace korva::spreadsheet {

enum class ValueFormat { Number, Date, Duration };

// A format code as the spreadsheet application writes it ("dd/mm/yyyy",
// "[h]:mm", "#,##0.00"); only its first section decides.
ValueFormat formatOfCode(std::string_view code);
// The formats that have a number instead of a code (14 is a short date).
ValueFormat builtinFormat(unsigned id);

// Days between the 1900 and the 1904 date systems.
inline constexpr double kDays1904 = 1462;

}  // namespace korva::spreadsheet
