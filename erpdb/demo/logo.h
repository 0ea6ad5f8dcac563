#pragma once
// A company logo drawn in code: a 24-bit BMP with a coloured band, a hill line
// and the brand name in a small block font.

#include <cstdint>
#include <string>
#include <vector>

namespace korva::erpdb {

struct Rgb {
    std::uint8_t r, g, b;
};

std::vector<unsigned char> makeLogoBmp(const std::string &brand, Rgb band, Rgb hill, int width = 240, int height = 80);

}  // namespace korva::erpdb
