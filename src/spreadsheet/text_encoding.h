#pragma once
// The text encodings that workbooks from Windows machines still use.

#include <string>
#include <string_view>

namespace korva::spreadsheet {

bool isValidUtf8(std::string_view text);
// Windows-1252, the code page of Brazilian Windows (and of Excel's CSV).
std::string windows1252ToUtf8(std::string_view text);
// UTF-16 in the given byte order; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian);
void appendUtf8(std::string &out, char32_t code);

}  // namespace korva::spreadsheet
