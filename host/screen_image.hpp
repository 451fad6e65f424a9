// A graphics page as a picture: 720 x 348 pixels, one byte each (1 lit, 0 dark), top row first.
#pragma once

#include <cstdint>

namespace host {

inline constexpr int screen_width = 720;
inline constexpr int screen_height = 348;
inline constexpr int screen_pixels = screen_width * screen_height;

// Offset within the page of the byte that holds pixel (x, y), and the bit of it.
constexpr uint32_t pixel_offset(int x, int y) {
  return static_cast<uint32_t>((y % 4) * 0x2000 + (y / 4) * 90 + x / 8);
}
constexpr uint8_t pixel_mask(int x) { return static_cast<uint8_t>(0x80 >> (x % 8)); }

// page: 32,768 bytes; pixels: screen_pixels bytes.
void page_to_pixels(const uint8_t* page, uint8_t* pixels);
// Every byte of the page is written: the displayed ones from the pixels, the rest of each bank zero.
void pixels_to_page(const uint8_t* pixels, uint8_t* page);

}  // namespace host
