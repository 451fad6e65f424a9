/*
 * Unpacks a graphics page into dots and makes a picture of them in one of two forms. The monitor
 * shape goes through dots_picture and monitor_shaped and ends as RGB bytes; the dots shape stays
 * one byte of 0 or 1 per pixel, and `lit` only travels along for the writer.
 */
#include "host/pictures/render_picture.hpp"

#include "host/pictures/screen_image.hpp"

namespace host {

PagePicture picture_of_page(const uint8_t* page, PictureShape shape, int scale, uint32_t lit) {
  std::vector<uint8_t> dots(screen_pixels);
  page_to_pixels(page, dots.data());
  PagePicture picture;
  picture.shape = shape;
  picture.lit = lit;
  if (shape == PictureShape::monitor) {
    RgbPicture shaped = monitor_shaped(dots_picture(dots.data(), screen_width, screen_height, lit, scale));
    picture.width = shaped.width;
    picture.height = shaped.height;
    picture.pixels = std::move(shaped.rgb);
    return picture;
  }
  picture.width = screen_width * scale;
  picture.height = screen_height * scale;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* line = &dots[static_cast<std::size_t>(y / scale) * screen_width];
    uint8_t* row = &picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width)];
    // Integer division repeats each dot: at scale 2 the pixels 0 and 1 both take dot 0, and each
    // line is used twice.
    for (int x = 0; x < picture.width; ++x) row[x] = line[x / scale];
  }
  return picture;
}

}  // namespace host
