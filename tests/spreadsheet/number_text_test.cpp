/*
 * Checks the conversions between text and numbers that spreadsheet cells need: decimal numbers in
 * several notations, dates, times and durations as day counts, and numbers back to text. Each test
 * calls the functions directly and shares no state with the others. Input that cannot be converted
 * has to give an empty optional, so the tables hold refused texts beside accepted ones.
 */
#include "spreadsheet/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace korva::spreadsheet {
namespace {

TEST(ParseNumber, ReadsTheNumbersThatTextCellsHold)
{
    struct Case {
        const char *text;
        // nullopt means that the text must be refused, which is not the same as reading it as
        // zero.
        std::optional<double> expected;
    };
    // With both separators present the last one is the decimal: 1.234,56 and 1,234.56 are both
    // 1234.56. A separator that repeats has to split groups of three digits, so 1.234.567 is a
    // number and 12,34,56 is not.
    const Case cases[] = {
        {"1001", 1001},
        {"007", 7},
        {"-12", -12},
        {"+3", 3},
        {"12.5", 12.5},
        {"12,5", 12.5},
        {"  45,50  ", 45.5},
        {"\xC2\xA0" "45,50\xC2\xA0", 45.5},  // no-break spaces
        {"\t3\r\n", 3},
        {",5", 0.5},
        {"5.", 5},
        {"1.234,56", 1234.56},
        {"1,234.56", 1234.56},
        {"1.234.567", 1234567},
        {"1,234,567.5", 1234567.5},
        {"1.234", 1.234},  // a single separator is always decimal
        {"1,5E3", 1500},
        {"2.5e-3", 0.0025},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Picanha", std::nullopt},
        {"R$ 12,50", std::nullopt},
        {"10%", std::nullopt},
        {"15/01/2024", std::nullopt},
        {"1 234", std::nullopt},
        {"1.2.3", std::nullopt},        // not thousand groups
        {"1.234,5.6", std::nullopt},
        {"12,34,56", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1e999", std::nullopt},        // beyond double
        {"12abc", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        std::optional<double> got = parseNumber(c.text);
        // Has to stop the test on a mismatch, because the comparison below dereferences both
        // values.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

TEST(DateSerials, CountDaysFrom1899December30)
{
    EXPECT_EQ(serialFromDate(1899, 12, 30), 0);
    EXPECT_EQ(serialFromDate(1900, 3, 1), 61);  // the spreadsheet applications' serial since March 1900
    EXPECT_EQ(serialFromDate(2024, 1, 15), 45306);
    // The leap day is 16 days of January and 29 of February after the 15th: 45306 + 45.
    EXPECT_EQ(serialFromDate(2024, 2, 29), 45351);

    EXPECT_EQ(serialFromIsoDateTime("2024-01-15"), 45306);
    EXPECT_DOUBLE_EQ(*serialFromIsoDateTime("2024-01-15T18:00:00"), 45306.75);
    EXPECT_DOUBLE_EQ(*serialFromIsoDateTime("2024-01-15 06:00"), 45306.25);
    // Half a second adds 0.5 / 86400 of a day, and the Z at the end shifts nothing.
    EXPECT_DOUBLE_EQ(*serialFromIsoDateTime("2024-01-15T12:00:00.5Z"), 45306.5 + 0.5 / 86400);
    // The form is right here, but 2023 has no 29 February.
    EXPECT_FALSE(serialFromIsoDateTime("2023-02-29"));
    EXPECT_FALSE(serialFromIsoDateTime("2024-13-01"));
    EXPECT_FALSE(serialFromIsoDateTime("15/01/2024"));
    EXPECT_FALSE(serialFromIsoDateTime("2024-01-15T25:00"));

    EXPECT_DOUBLE_EQ(*serialFromTime("12:30:00"), 12.5 / 24);
    EXPECT_FALSE(serialFromTime("12h30"));

    EXPECT_DOUBLE_EQ(*daysFromIsoDuration("PT12H30M00S"), 12.5 / 24);
    // The sign covers the whole duration: -(1 + 6 / 24).
    EXPECT_DOUBLE_EQ(*daysFromIsoDuration("-P1DT6H"), -1.25);
    EXPECT_DOUBLE_EQ(*daysFromIsoDuration("PT0.5S"), 0.5 / 86400);
    EXPECT_FALSE(daysFromIsoDuration("P1M"));  // months have no fixed length
    EXPECT_FALSE(daysFromIsoDuration("PT"));
    EXPECT_FALSE(daysFromIsoDuration("12:30"));
}

TEST(FormatNumber, WritesTheShortestTextThatReadsBack)
{
    EXPECT_EQ(formatNumber(59.9), "59.9");
    EXPECT_EQ(formatNumber(1001), "1001");
    EXPECT_EQ(formatNumber(-0.25), "-0.25");
    // The sum is not the double nearest to 0.3, so a text rounded to fewer digits would read back
    // as another number.
    EXPECT_EQ(parseNumber(formatNumber(0.1 + 0.2)), 0.1 + 0.2);
}

}  // namespace
}  // namespace korva::spreadsheet
