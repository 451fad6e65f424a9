/*
 * Encodes a strip of the graphics page with libsixel, by unpacking its bits to one byte a pixel
 * and collecting the encoder's output in a string through a callback. No state outlives a call.
 * Without the library, the stubs return false and an empty string.
 */
#include "host/terminal/sixel_picture.hpp"

#include <vector>

#include "host/terminal/kitty_picture.hpp"

#ifdef VELDRIX_HAVE_SIXEL
#include <sixel/sixel.h>
#endif

namespace host {

#ifdef VELDRIX_HAVE_SIXEL

bool sixel_available() { return true; }

namespace {
int append_to_string(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return size;
}
}  // namespace

std::string sixel_image(const PageBytes& page, int x0, int x1, uint32_t lit) {
  std::string out;
  // An empty, reversed or out-of-page range ends here, so below this line width is at least 1.
  if (x0 < 0 || x1 > page_width || x0 >= x1) return out;
  const int width = x1 - x0;
  // One palette index a pixel: 0 dark, 1 lit.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * page_height);
  for (int y = 0; y < page_height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y * width + x)] = page_pixel(page, x0 + x, y) ? 1 : 0;
  unsigned char palette[6] = {0x00, 0x00, 0x00, static_cast<unsigned char>(lit >> 16), static_cast<unsigned char>(lit >> 8),
                             static_cast<unsigned char>(lit)};

  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, append_to_string, &out, nullptr))) return {};
  if (SIXEL_FAILED(sixel_dither_new(&dither, 2, nullptr))) {
    sixel_output_unref(output);
    return {};
  }
  sixel_dither_set_palette(dither, palette);
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  // The encoder fills out through the callback during this call. The status is checked only after
  // both objects are released, and partial output is dropped on failure.
  SIXELSTATUS status = sixel_encode(pixels.data(), width, page_height, 1, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) return {};
  return out;
}

#else

bool sixel_available() { return false; }
std::string sixel_image(const PageBytes&, int, int, uint32_t) { return {}; }

#endif

}  // namespace host
