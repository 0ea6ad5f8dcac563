// Case mapping of the upper and lower routines, code point by code point.

#include <gtest/gtest.h>

#include "erpdb/sqlite/ext/text_case.h"

namespace korva::erpdb {
namespace {

// Letters whose case has no one-to-one partner.
bool oneWay(char32_t c)
{
    return c == 0xB5 || c == 0x131 || c == 0x17F || c == 0x130 || c == 0x3C2;
}

TEST(TextCase, EveryLetterOfTheCoveredBlocksRoundTrips)
{
    int mapped = 0;
    for (char32_t c = 0; c < 0x460; ++c) {
        if (oneWay(c)) continue;
        const char32_t up = upperCodePoint(c), low = lowerCodePoint(c);
        if (up != c) {
            ++mapped;
            EXPECT_EQ(lowerCodePoint(up), c) << std::hex << static_cast<unsigned>(c);
            EXPECT_EQ(upperCodePoint(up), up) << std::hex << static_cast<unsigned>(c);
        }
        if (low != c) {
            EXPECT_EQ(upperCodePoint(low), c) << std::hex << static_cast<unsigned>(c);
        }
        EXPECT_FALSE(up != c && low != c) << std::hex << static_cast<unsigned>(c) << " is both cases";
    }
    // a-z, 30 Latin-1 letters and ÿ, 63 Latin Extended-A pairs, Greek and Cyrillic.
    EXPECT_GT(mapped, 26 + 31 + 60 + 24 + 32);
}

TEST(TextCase, TextOutsideTheBlocksAndBrokenUtf8PassUnchanged)
{
    EXPECT_EQ(utf8Upper("maçã ção"), "MAÇÃ ÇÃO");
    EXPECT_EQ(utf8Lower("MAÇÃ ÇÃO"), "maçã ção");
    EXPECT_EQ(utf8Upper("日本 ß €"), "日本 ß €");
    const std::string broken = std::string("a\xC3") + "b\xFF\xE2\x82";
    EXPECT_EQ(utf8Upper(broken), std::string("A\xC3") + "B\xFF\xE2\x82");
    EXPECT_EQ(utf8Upper(""), "");
}

}  // namespace
}  // namespace korva::erpdb
