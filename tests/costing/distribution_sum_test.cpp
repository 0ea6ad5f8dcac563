/*
 * Two tables drive the tests here. The first gives addsUpTo plain doubles and a target and expects
 * yes, no or no answer. The second gives unitsOffTarget lines of several units and expects the
 * names of the units whose shares miss the target. Both loops run every row even after a failure,
 * and the trace prints the row's text to tell which one failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "costing/distribution_sum.h"

using namespace korva;
using costing::UnitShare;
using data::Value;

namespace {

// Neither value has a decimal form to add, so the rows that use them expect a plain false, not an
// empty result.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// An empty expected means the sum could not be decided exactly, which is a different answer from
// false.
struct SumCase {
    const char *what;
    std::vector<double> values;
    double target;
    std::optional<bool> expected;
};

// Each case names what it catches; the binary sum of several of them misses
// the target, which is what the decimal sum is for.
const SumCase kSums[] = {
    {"thirds of a hundred", {33.33, 33.33, 33.34}, 100, true},
    {"binary drift: 10 + 58.02 + 31.98", {10, 58.02, 31.98}, 100, true},
    {"binary drift: 0.1 + 0.2", {0.1, 0.2}, 0.3, true},
    {"one hundredth short", {50, 49.99}, 100, false},
    {"one hundredth over", {50, 50.01}, 100, false},
    {"a difference far below the cents", {33.333333, 33.333333, 33.333334}, 100, true},
    {"a difference of one millionth", {33.333333, 33.333333, 33.333333}, 100, false},
    {"negative shares", {-10, 110}, 100, true},
    {"small numbers written with an exponent", {1e-5, 2e-5}, 3e-5, true},
    {"large numbers written with an exponent", {1e20, 1e20}, 2e20, true},
    {"nothing adds up to zero", {}, 0, true},
    {"nothing is not a hundred", {}, 100, false},
    {"a zero target with shares", {0, 0}, 0, true},
    {"a share that is not a number", {kNaN, 100}, 100, false},
    {"an infinite share", {kInf}, 100, false},
    {"an infinite target", {100}, kInf, false},
    {"too many orders of magnitude apart", {1e30, 1e-30}, 1e30, std::nullopt},
};

TEST(DistributionSum, AddsUpExactlyInDecimal)
{
    for (const SumCase &c : kSums) {
        SCOPED_TRACE(c.what);
        // Two optionals are compared, so an empty result does not pass for false: 1e30 with 1e-30
        // must come back empty.
        EXPECT_EQ(costing::addsUpTo(c.values, c.target), c.expected);
    }
}

// The off list holds unit names, not ids, and its order counts because the vectors are compared
// element by element.
struct UnitsCase {
    const char *what;
    std::vector<UnitShare> shares;
    Value target;
    std::vector<std::string> off;
};

// In the last row the exact sum gives no answer. As doubles, 1e30 + 1e-30 is 1e30 again, so unit 1
// meets the target, while unit 2 has only 1e-30 and is named.
const UnitsCase kUnits[] = {
    {"no lines", {}, Value(100.0), {}},
    {"one unit, exact in decimal only",
     {{1, "Chapecó", Value(10.0)}, {1, "Chapecó", Value(58.02)}, {1, "Chapecó", Value(31.98)}},
     Value(100.0),
     {}},
    {"the second unit short",
     {{1, "Chapecó", Value(100.0)}, {2, "Concórdia", Value(60.0)}, {2, "Concórdia", Value(39.99)}},
     Value(100.0),
     {"Concórdia"}},
    {"both off, in the order the units first appear",
     {{2, "Concórdia", Value(50.0)}, {1, "Chapecó", Value(50.0)}, {2, "Concórdia", Value(1.0)}},
     Value(100.0),
     {"Concórdia", "Chapecó"}},
    {"a unit's lines apart from each other still add up",
     {{1, "Chapecó", Value(50.0)}, {2, "Concórdia", Value(100.0)}, {1, "Chapecó", Value(50.0)}},
     Value(100.0),
     {}},
    {"a unit is named as its first line names it",
     {{1, "Chapecó", Value(40.0)}, {1, "outro nome", Value(40.0)}},
     Value(100.0),
     {"Chapecó"}},
    {"a null share counts as nothing",
     {{1, "Chapecó", Value(100.0)}, {1, "Chapecó", Value()}},
     Value(100.0),
     {}},
    {"a unit with only null shares is off a hundred", {{1, "Chapecó", Value()}}, Value(100.0), {"Chapecó"}},
    {"a null target is zero", {{1, "Chapecó", Value()}, {2, "Concórdia", Value(10.0)}}, Value(), {"Concórdia"}},
    {"an integer target", {{1, "Chapecó", Value(33.33)}, {1, "Chapecó", Value(66.67)}}, Value(100), {}},
    {"too far apart to add exactly: the plain sum decides",
     {{1, "Chapecó", Value(1e30)}, {1, "Chapecó", Value(1e-30)}, {2, "Concórdia", Value(1e-30)}},
     Value(1e30),
     {"Concórdia"}},
};

TEST(DistributionSum, NamesTheUnitsOffTarget)
{
    for (const UnitsCase &c : kUnits) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(costing::unitsOffTarget(c.shares, c.target), c.off);
    }
}

}  // namespace
