#pragma once
// The rule an allocation group's distribution must meet: for each unit, the
// percentages of its cost objects add up exactly to the group's percentage.

#include <optional>
#include <string>
#include <vector>

#include "data/value.h"

namespace korva::costing {

// Whether the values add up exactly to the target, each taken as the shortest
// decimal text that reads back as the same number (what the user typed, or
// the server's decimal); nullopt when the decimals span too many orders of
// magnitude to be added exactly, false when one is not a finite number.
std::optional<bool> addsUpTo(const std::vector<double> &values, double target);

// The units whose distribution does not add up to the group's percentage,
// named in the order given; empty when every unit adds up exactly. Sums are
// taken in decimal (each value as the shortest text that reads back as the
// same number), so 10 + 58.02 + 31.98 is exactly 100.
struct UnitShare {
    double unit = 0;
    std::string name;
    data::Value value;  // null counts as nothing
};
std::vector<std::string> unitsOffTarget(const std::vector<UnitShare> &shares, const data::Value &target);

}  // namespace korva::costing
