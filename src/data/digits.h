#pragma once
// Reading the fixed-width numbers of dates and times written as text.

#include <cstddef>
#include <string_view>

namespace korva::data {

// The `n` decimal digits at `pos` of `s` as a number in `out`; false, and
// `out` untouched, where the text ends first or any of them is not a digit.
inline bool digitsAt(std::string_view s, std::size_t pos, std::size_t n, int &out)
{
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace korva::data
