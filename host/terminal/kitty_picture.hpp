// The graphics page in the kitty graphics protocol: a 1-bit PNG, scaled by the terminal to the cells.
#pragma once

#include <cstdint>
#include <string>

#include "host/pictures/page_image.hpp"

namespace host {

inline constexpr unsigned char lit_grey = 0xE0;  // a lit pixel, as bright as normal text
inline constexpr uint32_t lit_rgb = 0xE0E0E0;    // the same as 0xRRGGBB

// True when this build can send pictures in the kitty graphics protocol.
bool kitty_graphics_available();

// The page as a PNG image: 720 x 348, one bit a pixel, lit pixels in colour `lit` (0xRRGGBB, light
// grey unless told), dark ones black. Empty when not available.
std::string page_png(const PageBytes& page, uint32_t lit = lit_rgb);

// The command that shows the page as image `id` over `columns` x `rows` cells from the cursor, replacing
// an earlier picture of that id, without moving the cursor or asking for an answer.
std::string kitty_image(const PageBytes& page, int id, int columns, int rows, uint32_t lit = lit_rgb);
// The command that deletes every picture shown this way.
inline const char kitty_delete_images[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

}  // namespace host
