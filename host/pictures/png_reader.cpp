/*
 * Decodes a PNG held in memory into one lit or dark byte per pixel. read_png_lit checks the
 * signature and the chunk lengths before libpng sees the data, then has libpng bring each kind of
 * picture to 16-bit RGBA, which lit_pixel judges pixel by pixel. libpng takes its input from a
 * Source through read_bytes, and its errors leave their message in the same Source before jumping
 * back into read_png_lit.
 */
#include "host/pictures/png_reader.hpp"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace host {

namespace {

struct Source {
  const uint8_t* data;
  std::size_t size, at;
  char message[256];
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  // `at` never passes `size`, so the subtraction cannot wrap, whereas at + n might.
  if (n > s->size - s->at) png_error(png, "the file ends too early");
  std::memcpy(out, s->data + s->at, n);
  s->at += n;
}

void on_error(png_structp png, png_const_charp message) {
  auto* s = static_cast<Source*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message);
  // libpng does not allow an error handler to return; the jump lands at the setjmp in
  // read_png_lit.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Every sample as 16 bits; luminance from the Rec. 709 weights (summing to 2^15, so that a grey
// keeps its value), put on black by the alpha. Mid-grey is 128 of 255, in 16 bits 128 * 257.
bool lit_pixel(const uint8_t* p) {
  // PNG stores 16-bit samples high byte first.
  auto sample = [p](int k) { return static_cast<uint64_t>(p[2 * k] << 8 | p[2 * k + 1]); };
  uint64_t luminance = (6966 * sample(0) + 23436 * sample(1) + 2366 * sample(2)) >> 15;
  // Both sides carry the factor 65535 of a full alpha, which saves a division. White with alpha
  // 128 of 255 just reaches the limit and is lit; with alpha 127 it is dark.
  return luminance * sample(3) >= uint64_t{128 * 257} * 65535;
}

}  // namespace

bool png_chunks_fit(const uint8_t* data, std::size_t size, std::string& error) {
  // Each chunk: a 4-byte length, a 4-byte type, the data and a 4-byte CRC.
  for (uint64_t at = 8; at + 8 <= size;) {
    const uint8_t* header = data + at;
    const uint64_t length = uint64_t{header[0]} << 24 | uint64_t{header[1]} << 16 | uint64_t{header[2]} << 8 | header[3];
    // 64-bit sums keep a length near 2^32 from wrapping. A 13-byte IHDR at offset 8 ends at 8 + 12
    // + 13 = 33, so the file must have at least 33 bytes.
    if (at + 12 + length > size) {
      error = "a chunk of " + std::to_string(length) + " bytes runs past the end of the file";
      return false;
    }
    if (std::memcmp(header + 4, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  return true;
}

PngRead read_png_lit(const uint8_t* data, std::size_t size, unsigned width, unsigned height, std::vector<uint8_t>& lit,
                     std::string& error) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    error = "not a PNG picture (it does not start with the PNG signature)";
    return PngRead::not_png;
  }
  if (!png_chunks_fit(data, size, error)) {
    error = "damaged PNG picture (" + error + ")";
    return PngRead::damaged;
  }
  Source source{data, size, 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "damaged PNG picture (out of memory)";
    return PngRead::damaged;
  }
  // Everything that lives across the jump back from an error is made before it.
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  // Changed after setjmp and read after the jump back, so without volatile the value would be
  // indeterminate. It decides between not_png and damaged.
  volatile bool header_read = false;
  volatile png_uint_32 got_width = 0, got_height = 0;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = std::string(header_read ? "damaged PNG picture (" : "not a PNG picture (") + source.message + ")";
    return header_read ? PngRead::damaged : PngRead::not_png;
  }
  png_set_read_fn(png, &source, read_bytes);
  png_read_info(png, info);
  header_read = true;
  got_width = png_get_image_width(png, info);
  got_height = png_get_image_height(png, info);
  // Checked before the pixel buffers are made, so their size follows from what the caller expects,
  // not from what the file claims.
  if (got_width != width || got_height != height) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "the picture is " + std::to_string(got_width) + " x " + std::to_string(got_height) + "; a screen is " +
            std::to_string(width) + " x " + std::to_string(height);
    return PngRead::wrong_size;
  }
  // Whatever the kind of picture: RGBA with 16 bits a sample, all passes of an interlaced one joined.
  png_set_expand(png);
  png_set_expand_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  // Four samples of two bytes make 8 bytes a pixel, so 720 pixels need 5,760. The error goes
  // through on_error to the setjmp branch, which frees libpng's structs and returns damaged.
  if (row_bytes != std::size_t{width} * 8) png_error(png, "unexpected row layout");
  rgba.resize(row_bytes * height);
  rows.resize(height);
  for (unsigned y = 0; y < height; ++y) rows[y] = rgba.data() + y * row_bytes;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);

  lit.assign(std::size_t{width} * height, 0);
  for (std::size_t i = 0; i < lit.size(); ++i) lit[i] = lit_pixel(rgba.data() + 8 * i) ? 1 : 0;
  return PngRead::ok;
}

}  // namespace host
