// The graphics page as sixel graphics, one terminal pixel per page pixel, encoded by libsixel.
#pragma once

#include <cstdint>
#include <string>

#include "host/pictures/page_image.hpp"

namespace host {

// True when this build can encode sixels.
bool sixel_available();

// Page columns x0 to x1 - 1 of every row as one sixel image: lit pixels in colour `lit` (0xRRGGBB,
// light grey unless told), dark ones black. Empty when sixels cannot be encoded.
std::string sixel_image(const PageBytes& page, int x0, int x1, uint32_t lit = 0xE0E0E0);

}  // namespace host
