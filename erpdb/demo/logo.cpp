/*
 * Draws a logo in memory and packs it into the bytes of an uncompressed 24-bit BMP. makeLogoBmp
 * paints a white canvas in layers: the band square, the hills over it, then the brand's letters
 * from the glyph table. Only then does it write the headers and copy the pixels out. Canvas rows
 * run top-down and file rows bottom-up, so the flip happens once, in the final copy.
 */
#include "erpdb/demo/logo.h"

#include <cmath>
#include <map>

namespace korva::erpdb {

namespace {

// 5 x 7 glyphs, one row per string, '#' lit.
const std::map<char, std::vector<const char *>> &font()
{
    // A new glyph needs exactly seven rows of five characters, because the drawing loops index
    // that far without asking for the size.
    static const std::map<char, std::vector<const char *>> f = {
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
        {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'M', {"#   #", "## ##", "# # #", "#   #", "#   #", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
        {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    };
    return f;
}

// Low byte first on any host, as BMP fields require: 54 is stored as 54, 0, 0, 0.
void put32(std::vector<unsigned char> &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::vector<unsigned char> makeLogoBmp(const std::string &brand, Rgb band, Rgb hill, int width, int height)
{
    std::vector<Rgb> px(static_cast<std::size_t>(width * height), Rgb{255, 255, 255});
    auto at = [&](int x, int y) -> Rgb & { return px[static_cast<std::size_t>(y * width + x)]; };

    const int bandWidth = height;  // a square emblem at the left
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < bandWidth; ++x) at(x, y) = band;
    // Rolling hills across the emblem.
    for (int x = 0; x < bandWidth; ++x) {
        // The factors keep the crest between 0.48 and 0.76 of the height, so at height 80 the hill
        // starts between rows 38 and 60.
        const double crest = height * 0.62 + std::sin(x * 0.11) * height * 0.08 + std::sin(x * 0.043) * height * 0.06;
        for (int y = static_cast<int>(crest); y < height; ++y) at(x, y) = hill;
    }

    // The brand in 3-pixel blocks, vertically centred right of the emblem.
    const int scale = 3;
    int cx = bandWidth + 8;
    const int top = (height - 7 * scale) / 2;
    for (char ch : brand) {
        const auto it = font().find(ch);
        if (it != font().end()) {
            for (int gy = 0; gy < 7; ++gy)
                for (int gx = 0; gx < 5; ++gx)
                    if (it->second[static_cast<std::size_t>(gy)][gx] == '#')
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx) {
                                const int x = cx + gx * scale + dx, y = top + gy * scale + dy;
                                // Cuts a long brand at the right edge: at 240 by 80 the ninth
                                // character starts at 88 + 8 * 18 = 232 and loses its right part.
                                if (x < width && y < height) at(x, y) = band;
                            }
        }
        // Moves on even when no glyph was found, which gives a space its width of 18 pixels.
        cx += 6 * scale;
    }

    // BMP rows are padded to a multiple of 4 bytes: a width of 241 needs 723 bytes and takes 724.
    const int rowBytes = (width * 3 + 3) & ~3;
    const std::size_t imageSize = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height);
    std::vector<unsigned char> b(54 + imageSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    // A positive height declares bottom-up rows, which the last loop must match.
    put32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1;   // planes
    b[28] = 24;  // bits per pixel
    put32(b, 34, static_cast<std::uint32_t>(imageSize));
    put32(b, 38, 2835);  // 72 dpi
    put32(b, 42, 2835);
    // Rows are stored bottom-up, blue first.
    for (int y = 0; y < height; ++y) {
        std::size_t o = 54 + static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const Rgb &p = at(x, y);
            b[o++] = p.b;
            b[o++] = p.g;
            b[o++] = p.r;
        }
    }
    return b;
}

}  // namespace korva::erpdb
