// A graphics page as a picture: 720 x 348 pixels, one byte each (1 lit, 0 dark), top row first.
#pragma once

#include <cstdint>

#include "pc/screen_geometry.hpp"

namespace host {

inline constexpr int screen_width = pc::graphics_width;
inline constexpr int screen_height = pc::graphics_height;
inline constexpr int screen_pixels = pc::graphics_pixels;

constexpr uint32_t pixel_offset(int x, int y) { return pc::graphics_byte_offset(x, y); }
constexpr uint8_t pixel_mask(int x) { return pc::graphics_pixel_mask(x); }

// page: 32,768 bytes; pixels: screen_pixels bytes.
void page_to_pixels(const uint8_t* page, uint8_t* pixels);
// Every byte of the page is written: the displayed ones from the pixels, the rest of each bank zero.
void pixels_to_page(const uint8_t* pixels, uint8_t* page);

}  // namespace host
