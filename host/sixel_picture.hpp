// The graphics page as sixel graphics, one terminal pixel per page pixel, encoded by libsixel.
#pragma once

#include <string>

#include "host/page_image.hpp"

namespace host {

// True when this build can encode sixels.
bool sixel_available();

// Page columns x0 to x1 - 1 of every row as one sixel image: lit pixels light grey, dark ones black.
// Empty when sixels cannot be encoded.
std::string sixel_image(const PageBytes& page, int x0, int x1);

}  // namespace host
