#include "costing/distribution_sum.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korva::costing {

using data::Value;

namespace {

// value = mantissa × 10^exponent
struct Decimal {
    __int128 mantissa = 0;
    int exponent = 0;
};

// The shortest decimal text that reads back as the same double is what the
// user typed (or the server's decimal), so sums of it carry no binary drift.
std::optional<Decimal> toDecimal(double v)
{
    if (!std::isfinite(v)) return std::nullopt;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    if (r.ec != std::errc()) return std::nullopt;
    Decimal d;
    bool negative = false;
    const char *p = buf;
    if (p < r.ptr && *p == '-') {
        negative = true;
        ++p;
    }
    bool fraction = false;
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        d.mantissa = d.mantissa * 10 + (*p - '0');
        if (fraction) --d.exponent;
    }
    if (p < r.ptr && *p == 'e') {
        int e = 0;
        const char *start = p + 1;
        if (start < r.ptr && *start == '+') ++start;
        std::from_chars(start, r.ptr, e);
        d.exponent += e;
    }
    if (negative) d.mantissa = -d.mantissa;
    return d;
}

bool scaleTo(const Decimal &d, int exponent, __int128 &out)
{
    __int128 m = d.mantissa;
    for (int e = d.exponent; e > exponent; --e)
        if (__builtin_mul_overflow(m, static_cast<__int128>(10), &m)) return false;
    out = m;
    return true;
}

}  // namespace

// Whether the values add up exactly to the target; nullopt when the decimals
// span too many orders of magnitude to be added exactly.
std::optional<bool> addsUpTo(const std::vector<double> &values, double target)
{
    std::vector<Decimal> ds;
    for (double v : values) {
        const std::optional<Decimal> d = toDecimal(v);
        if (!d) return false;
        ds.push_back(*d);
    }
    const std::optional<Decimal> t = toDecimal(target);
    if (!t) return false;
    int exponent = t->exponent;
    for (const Decimal &d : ds) exponent = std::min(exponent, d.exponent);
    __int128 sum = 0;
    for (const Decimal &d : ds) {
        __int128 m;
        if (!scaleTo(d, exponent, m) || __builtin_add_overflow(sum, m, &sum)) return std::nullopt;
    }
    __int128 goal;
    if (!scaleTo(*t, exponent, goal)) return std::nullopt;
    return sum == goal;
}

std::vector<std::string> unitsOffTarget(const std::vector<UnitShare> &shares, const Value &target)
{
    struct Unit {
        double key;
        std::string name;
        std::vector<double> values;
    };
    std::vector<Unit> units;
    for (const UnitShare &s : shares) {
        auto it = std::find_if(units.begin(), units.end(), [&](const Unit &u) { return u.key == s.unit; });
        if (it == units.end()) it = units.insert(units.end(), Unit{s.unit, s.name, {}});
        if (!s.value.isNull()) it->values.push_back(s.value.toFloat());
    }
    const double goal = target.isNull() ? 0.0 : target.toFloat();
    std::vector<std::string> off;
    for (const Unit &u : units) {
        double plain = 0;
        for (double v : u.values) plain += v;
        // Values too far apart for an exact sum are compared as the plain sum.
        const bool exact = addsUpTo(u.values, goal).value_or(plain == goal);
        if (!exact) off.push_back(u.name);
    }
    return off;
}

}  // namespace korva::costing
