// The monochrome card's character set: 256 glyphs of 8 x 14 dots in code page 437 order.
#pragma once

#include <cstdint>

namespace host {

inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 14;

// One byte per scan line, the leftmost dot in bit 7.
extern const uint8_t font_8x14[256][glyph_height];

}  // namespace host
