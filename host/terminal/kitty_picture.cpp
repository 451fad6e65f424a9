/*
 * Turns a graphics page into a kitty graphics command: the page becomes a 1-bit palette PNG, the
 * PNG becomes base64 text, and the text is cut into escape sequences. An empty string marks
 * failure, so a build without libpng yields no command at all. Nothing is kept between calls.
 */
#include "host/terminal/kitty_picture.hpp"

#ifdef VELDRIX_HAVE_PNG
#include <png.h>
#endif

namespace host {

namespace {

// Takes three bytes at a time as 24 bits and writes them as four 6-bit digits; a remainder of one
// or two bytes is zero-filled and padded with '='. The length is therefore a multiple of four, and
// empty input gives empty output.
std::string base64(const std::string& data) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1]) << 8 |
                 static_cast<unsigned char>(data[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += digits[(v >> k) & 63];
  }
  if (i < data.size()) {
    // With one byte left, 'M' (0x4D), v is 0x4D0000, the two digits are 19 and 16, and the result
    // is "TQ==".
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < data.size() ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

#ifdef VELDRIX_HAVE_PNG

bool kitty_graphics_available() { return true; }

std::string page_png(const PageBytes& page, uint32_t lit) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so a failure in a later call frees what was
  // created and returns an empty string.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, page_width, page_height, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[2] = {{0x00, 0x00, 0x00},
                          {static_cast<png_byte>(lit >> 16), static_cast<png_byte>(lit >> 8), static_cast<png_byte>(lit)}};
  png_set_PLTE(png, info, colours, 2);
  png_write_info(png, info);
  // A page row is already a 1-bit PNG row: 90 bytes, leftmost pixel in bit 7, 1 = palette entry 1.
  for (int y = 0; y < page_height; ++y)
    png_write_row(png, const_cast<png_bytep>(page.data() + page_row_offset(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

#else

bool kitty_graphics_available() { return false; }
std::string page_png(const PageBytes&, uint32_t) { return {}; }

#endif

std::string kitty_image(const PageBytes& page, int id, int columns, int rows, uint32_t lit) {
  const std::string png = page_png(page, lit);
  if (png.empty()) return {};
  const std::string data = base64(png);
  // The data goes in chunks of at most 4096 bytes; only the first carries the keys.
  constexpr std::size_t chunk = 4096;
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += chunk) {
    // The comparison is strict: exactly 4096 characters make a single chunk with m=0, and 4100
    // make two.
    const bool more = i + chunk < data.size();
    out += "\x1b_G";
    if (i == 0)
      out += "a=T,f=100,i=" + std::to_string(id) + ",p=1,q=2,C=1,c=" + std::to_string(columns) +
             ",r=" + std::to_string(rows) + ",";
    else
      out += "q=2,";
    out += more ? "m=1;" : "m=0;";
    out += data.substr(i, chunk);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace host
