/*
 * Unpacks a graphics page and builds a picture of palette indices from it. The 4:3 form takes 256
 * brightness levels from four_three_levels; the other keeps the two dot levels, enlarged by the
 * scale and marked as tall dots.
 */
#include "host/render_picture.hpp"

#include "host/four_three_picture.hpp"
#include "host/screen_image.hpp"

namespace host {

IndexedPicture picture_of_page(const uint8_t* page, bool four_three, int scale) {
  std::vector<uint8_t> dots(screen_pixels);
  page_to_pixels(page, dots.data());
  IndexedPicture picture;
  picture.width = screen_width * scale;
  if (four_three) {
    picture.height = four_three_height * scale;
    picture.levels = 256;
    picture.pixels = four_three_levels(dots.data(), scale);
    return picture;
  }
  picture.height = screen_height * scale;
  picture.tall_dots = true;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* line = &dots[static_cast<std::size_t>(y / scale) * screen_width];
    uint8_t* row = &picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width)];
    // With scale 3, pixels 0 to 2 show dot 0 and pixel 3 starts dot 1; `line` repeats in the same
    // way down the picture.
    for (int x = 0; x < picture.width; ++x) row[x] = line[x / scale];
  }
  return picture;
}

}  // namespace host
