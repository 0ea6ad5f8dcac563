/*
 * Checks the text conversions for numbers and dates: masks turned into screen text and into
 * spreadsheet formats, the plain form used for editing, and the way back from typed text to
 * values. The number tests work from tables of input and expected result, with the separators
 * passed in explicitly. The tests on typed values call functions that are given no separators and
 * expect the Brazilian form from them.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "data/value.h"
#include "widgets/display_format.h"
#include "widgets/locale_format.h"

using namespace korva::widgets;
using korva::data::DateTime;
using korva::data::FieldType;
using korva::data::Value;

namespace {

// The first symbol separates the thousands and the second marks the decimals.
const NumberSymbols kPtBr{".", ",", "-"};
const NumberSymbols kEnUs{",", ".", "-"};

struct MaskCase {
    const char *mask;
    double value;
    const char *expected;
};

}  // namespace

TEST(DisplayMask, RendersMasksInBrazilianPortuguese)
{
    // Rounding is expected on the decimal digits as written: 1.005 is held in binary slightly
    // below that number, so rounding the binary value would give 1,00 instead of 1,01. A value
    // that rounds to zero loses its sign, as -0.004 does. With an empty negative section the first
    // section serves with a minus sign, and without a zero section zero uses the first one.
    const MaskCase cases[] = {
        // The masks of the costing windows.
        {"#,##0.00", 1234.5, "1.234,50"},
        {"#,##0.00 %", 12.5, "12,50 %"},
        {"#,0.000 /Kg", 0.5, "0,500 /Kg"},
        {"Total:,0", 1234, "Total:1.234"},
        {"#,##0.000 / Kg", 3.25, "3,250 / Kg"},
        {"#,0.00 %", 100, "100,00 %"},
        {"#,0.000", 1234567.25, "1.234.567,250"},
        // Sign, zero, rounding and carry.
        {"#,##0.00", -1234.5, "-1.234,50"},
        {"#,##0.00 %", -0.5, "-0,50 %"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", -0.004, "0,00"},
        {"0.00", 1.005, "1,01"},
        {"0.00", 2.675, "2,68"},
        {"#,##0.00", 999.999, "1.000,00"},
        {"#,##0", 999999.5, "1.000.000"},
        // Optional digits and grouping placement.
        {"#.##", 0.5, ",5"},
        {"0.##", 2, "2"},
        {"0.##", 2.5, "2,5"},
        {"0.0#", 2.5, "2,5"},
        {"#,##0", 12, "12"},
        {"000", 7, "007"},
        {"#", 0, ""},
        // Sections: positive;negative;zero.
        {"0.00;(0.00);zero", -3, "(3,00)"},
        {"0.00;(0.00);zero", 0, "zero"},
        {"0.00;(0.00);zero", 4, "4,00"},
        {"0.00;;zero", -3, "-3,00"},
        {"0.00;(0.00)", 0, "0,00"},
        // Literals: quoted, between digits, the whole mask empty.
        {"'R$ '#,##0.00", 1000, "R$ 1.000,00"},
        {"\"#\"0", 5, "#5"},
        {"00-00", 1234, "12-34"},
        {"", 1234.5, "1234,5"},
        {"", 0.1 + 0.2, "0,3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatNumberMask(c.value, c.mask, kPtBr), c.expected) << "mask \"" << c.mask << "\" of " << c.value;
}

TEST(DisplayMask, FollowsTheLocaleSeparators)
{
    // A comma in the mask asks for grouping and a dot for decimals, whichever symbols are printed
    // in their place.
    EXPECT_EQ(formatNumberMask(1234.5, "#,##0.00", kEnUs), "1,234.50");
    EXPECT_EQ(formatNumberMask(1234, "Total:,0", kEnUs), "Total:1,234");
    EXPECT_EQ(formatPlainNumber(-1234.25, kEnUs), "-1234.25");
}

// An exported number shows in the spreadsheet as on the screen: the same
// digits and grouping, text kept as text (a " %" never multiplies by 100).
TEST(DisplayMask, SpreadsheetFormatsShowTheNumberAsTheScreenDoes)
{
    // A quote mark inside a literal cannot stand within the quotes, so the text a"b closes them,
    // adds an escaped quote and opens them again. The empty middle section is written out as -0.00
    // because a spreadsheet shows nothing for an empty section.
    const std::pair<const char *, const char *> cases[] = {
        {"#,##0.00", "#,##0.00"},
        {"#,##0.00 %", "#,##0.00\" %\""},
        {"#,0.000 /Kg", "#,##0.000\" /Kg\""},
        {"Total:,0", "\"Total:\"#,##0"},
        {"0.##", "0.##"},
        {"#.##", "#.##"},
        {"000", "000"},
        {"'R$ '#,##0.00", "\"R$ \"#,##0.00"},
        {"0 'a\"b'", "0\" a\"\\\"\"b\""},
        // Sections; an empty one shows the value as the positive one would.
        {"0.00;(0.00);zero", "0.00;\"(\"0.00\")\";\"zero\""},
        {"0.00;;zero", "0.00;-0.00;\"zero\""},
        {"", ""},
    };
    for (const auto &[mask, format] : cases) EXPECT_EQ(spreadsheetNumberFormat(mask), format) << "mask " << mask;
}

TEST(DisplayMask, PlainEditingForm)
{
    EXPECT_EQ(formatPlainNumber(1234.5, kPtBr), "1234,5");
    EXPECT_EQ(formatPlainNumber(-0.25, kPtBr), "-0,25");
    EXPECT_EQ(formatPlainNumber(0, kPtBr), "0");
    // Large numbers are written out in full, without an exponent or grouping.
    EXPECT_EQ(formatPlainNumber(1e20, kPtBr), "100000000000000000000");
    // Fifteen significant digits are kept.
    EXPECT_EQ(formatPlainNumber(1.0 / 3, kPtBr), "0,333333333333333");
}

TEST(DisplayMask, ReadsTypedNumbers)
{
    // Grouping dots must be followed by groups of exactly three digits, so "1.5" fails instead of
    // turning into 15. Spaces around the number are ignored, but one inside it is refused.
    const struct {
        const char *text;
        std::optional<double> value;
    } cases[] = {
        {"1.234,5", 1234.5}, {"1234,5", 1234.5},   {"-0,5", -0.5},  {",5", 0.5},
        {" 7 ", 7},          {"1.234.567", 1234567}, {"+3", 3},      {"0", 0},
        // Slips that must not become another number.
        {"1.5", std::nullopt}, {"12.34", std::nullopt}, {"1.2345", std::nullopt}, {"1,2,3", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt},      {"-", std::nullopt},      {"1.234,5,6", std::nullopt},
        {".234", std::nullopt}, {"12 34", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(parseLocaleNumber(c.text, kPtBr), c.value) << '"' << c.text << '"';
}

TEST(LocaleFormat, DatesAndTypedValues)
{
    // A date at midnight shows without its time.
    EXPECT_EQ(formatDateTime(DateTime::fromDate(2024, 1, 31)), "31/01/2024");
    EXPECT_EQ(formatDateTime(DateTime::fromParts(2024, 3, 5, 14, 7, 9)), "05/03/2024 14:07:09");
    EXPECT_EQ(displayText(Value(DateTime::fromDate(2024, 2, 29))), "29/02/2024");
    EXPECT_EQ(displayText(Value(1234.5), "#,##0.00"), "1.234,50");
    EXPECT_EQ(displayText(Value()), "");
    EXPECT_EQ(editText(Value(1234.5)), "1234,5");

    EXPECT_EQ(parseDate("5/3/2024"), DateTime::fromDate(2024, 3, 5));
    EXPECT_EQ(parseDate("29/02/2024"), DateTime::fromDate(2024, 2, 29));
    // The day comes first, so 12/13/2024 fails on month 13, and a two-digit year is refused.
    for (const char *bad : {"31/02/2024", "29/02/2023", "00/01/2024", "12/13/2024", "2024-01-31", "31/01/24"})
        EXPECT_THROW(parseDate(bad), InputError) << bad;

    EXPECT_EQ(parseInput("1.234,5", FieldType::Float), Value(1234.5));
    // Blank input gives the empty Value instead of an error.
    EXPECT_EQ(parseInput("  ", FieldType::Float), Value());
    EXPECT_EQ(parseInput("31/01/2024", FieldType::DateTime), Value(DateTime::fromDate(2024, 1, 31)));
    EXPECT_EQ(parseInput("Lombo", FieldType::Text), Value("Lombo"));
    EXPECT_THROW(parseInput("1.5", FieldType::Float), InputError);
    // "2,5" is a well-formed number, yet an Integer field refuses it instead of cutting it to 2.
    EXPECT_THROW(parseInput("2,5", FieldType::Integer), InputError);
    try {
        parseInput("doze", FieldType::Float);
    } catch (const InputError &e) {
        EXPECT_STREQ(e.what(), "'doze' não é um número válido.");
    }
}
