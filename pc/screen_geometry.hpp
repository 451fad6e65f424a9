// The Hercules card's two screens as its memory holds them: the 720 x 348 graphics page of four
// interleaved banks, and the 80 x 25 text screen of two-byte cells. Shared by the card model, the
// driver, the kernels, the screen file codec and the front-ends.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr int graphics_width = 720;
inline constexpr int graphics_height = 348;
inline constexpr int graphics_pixels = graphics_width * graphics_height;
inline constexpr int graphics_row_bytes = 90;  // eight pixels a byte, the leftmost in bit 7
inline constexpr int graphics_banks = 4;       // row y lies in bank y mod 4
inline constexpr uint16_t graphics_bank_bytes = 0x2000;
inline constexpr uint16_t graphics_page_bytes = 0x8000;

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
inline constexpr int text_cells = text_columns * text_rows;

// Offset within the page of the first byte of row y: its bank, then its place in the bank.
constexpr uint16_t graphics_row_offset(int y) {
  return static_cast<uint16_t>((y % graphics_banks) * graphics_bank_bytes + (y / graphics_banks) * graphics_row_bytes);
}
// Offset of the byte that holds pixel (x, y), and the bit of pixel x within it.
constexpr uint16_t graphics_byte_offset(int x, int y) { return static_cast<uint16_t>(graphics_row_offset(y) + x / 8); }
constexpr uint8_t graphics_pixel_mask(int x) { return static_cast<uint8_t>(0x80 >> (x % 8)); }

}  // namespace pc
