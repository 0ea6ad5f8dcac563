#pragma once
// The text encodings that workbooks from Windows machines still use.

#include <optional>
#include <string>
#include <string_view>

namespace korva::spreadsheet {

bool isValidUtf8(std::string_view text);
// Windows-1252, the code page of Brazilian Windows (and of Excel's CSV).
std::string windows1252ToUtf8(std::string_view text);
// Text in a Windows code page, as .xls workbooks of Excel 95 and earlier
// store it: the Western, Central European and Cyrillic Windows pages, the
// DOS pages 437 and 850 and Mac Roman. nullopt for a page we do not know.
std::optional<std::string> codePageToUtf8(std::string_view text, unsigned codePage);
// UTF-16 in the given byte order; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian);
void appendUtf8(std::string &out, char32_t code);
// A..Z to a..z, the rest as it is: names in packages and files ignore case.
std::string lowerAscii(std::string_view text);

}  // namespace korva::spreadsheet
