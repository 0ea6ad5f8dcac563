#pragma once
// Upper and lower case of UTF-8 text without locale or ICU: ASCII, Latin-1
// Supplement, Latin Extended-A, basic Greek and Cyrillic. One code point maps to
// one code point (so "ß" stays); bytes that are not valid UTF-8 pass unchanged.

#include <string>
#include <string_view>

namespace korva::erpdb {

char32_t upperCodePoint(char32_t c);
char32_t lowerCodePoint(char32_t c);
std::string utf8Upper(std::string_view s);
std::string utf8Lower(std::string_view s);

}  // namespace korva::erpdb
