/*
 * Converts between a packed graphics page and one byte per pixel, both ways through the same
 * pixel_offset and pixel_mask.
 */
#include "host/pictures/screen_image.hpp"

#include <cstring>

namespace host {

void page_to_pixels(const uint8_t* page, uint8_t* pixels) {
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      pixels[y * screen_width + x] = (page[pixel_offset(x, y)] & pixel_mask(x)) ? 1 : 0;
}

void pixels_to_page(const uint8_t* pixels, uint8_t* page) {
  // The loop only sets bits, so lit dots from before would stay without this.
  std::memset(page, 0, pc::graphics_page_bytes);
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      if (pixels[y * screen_width + x]) page[pixel_offset(x, y)] |= pixel_mask(x);
}

}  // namespace host
