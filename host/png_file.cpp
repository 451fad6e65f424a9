/*
 * Saves what the monitor shows as an 8-bit RGB PNG, with the libpng calls in this same unit.
 * save_screenshot finds a free file name and calls write_png, which colours the frame with
 * frame_picture, reshapes it if asked and passes row pointers to write_rows. A libpng error jumps
 * from on_png_error back into write_rows, which cleans up and returns false, and the reason goes
 * up through the shared `error` string.
 */
#include "host/png_file.hpp"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

namespace {

void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // An error handler must not return to libpng, so control goes to the setjmp in write_rows.
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The libpng part, kept apart: its errors return here by longjmp, past no C++ object.
bool write_rows(std::FILE* file, int width, int height, bool dot_aspect, png_bytep* rows, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 on the first pass and 1 after an error, so this branch serves both a missing
  // info struct and later failures. Only the first comes without a message.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (error.empty()) error = "out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // 348 lines fill the height that 540 dots of the same width would: dots 540/348 times as tall.
  if (dot_aspect) png_set_pHYs(png, info, 540, 348, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

RgbPicture frame_picture(const MonitorFrame& frame, const Phosphor& phosphor) {
  RgbPicture p;
  p.width = frame.width;
  p.height = frame.height;
  p.rgb.resize(frame.dots.size() * 3);
  for (std::size_t i = 0; i < frame.dots.size(); ++i) {
    // Values above 2 have no colour of their own and are drawn as entry 0. The casts keep the low
    // 8 bits, so 0xFFB000 becomes 0xFF, 0xB0, 0x00.
    const uint32_t c = phosphor.rgb[frame.dots[i] < 3 ? frame.dots[i] : 0];
    p.rgb[i * 3] = static_cast<png_byte>(c >> 16);
    p.rgb[i * 3 + 1] = static_cast<png_byte>(c >> 8);
    p.rgb[i * 3 + 2] = static_cast<png_byte>(c);
  }
  return p;
}

bool write_png(std::FILE* file, const MonitorFrame& frame, const Phosphor& phosphor, std::string& error,
               PictureShape shape) {
  if (frame.width <= 0 || frame.height <= 0) {
    error = "the monitor shows nothing yet";
    return false;
  }
  RgbPicture picture = frame_picture(frame, phosphor);
  if (shape == PictureShape::monitor) picture = monitor_shaped(picture);
  // The row pointers lead into `picture`, which must stay alive and unresized until write_rows
  // returns. Row y starts at y * width * 3, so row 2 of a 720-pixel picture starts at byte 4,320.
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y)
    rows[static_cast<std::size_t>(y)] = &picture.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) * 3];

  if (!write_rows(file, picture.width, picture.height, shape == PictureShape::dots, rows.data(), error)) return false;
  // Forces out what stdio still holds, so that true means the system has accepted the bytes.
  if (std::fflush(file) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

std::string save_screenshot(const MonitorFrame& frame, const Phosphor& phosphor, PictureShape shape,
                            std::string& error) {
  error.clear();
  if (frame.width <= 0 || frame.height <= 0) {
    error = "the monitor shows nothing yet";
    return {};
  }
  for (int n = 1; n <= 999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "veldrix-%03d.png", n);
    std::FILE* file = std::fopen(name, "wbx");  // never overwrites an earlier picture
    if (!file) {
      // A taken name is the only failure that moves on to the next number; others, such as a
      // directory without write permission, would fail for each number alike.
      if (errno == EEXIST) continue;
      error = std::string(name) + ": " + std::strerror(errno);
      return {};
    }
    const bool written = write_png(file, frame, phosphor, error, shape);
    if (std::fclose(file) != 0 && written) error = std::strerror(errno);
    if (!written || !error.empty()) {
      // Takes away the partial picture, which also frees its number for the next try.
      std::remove(name);
      error = std::string(name) + ": " + error;
      return {};
    }
    return name;
  }
  error = "veldrix-001.png to veldrix-999.png all exist";
  return {};
}

}  // namespace host
