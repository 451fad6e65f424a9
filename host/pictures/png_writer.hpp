// Writing a PNG image with libpng, shared by the window's screenshots and veldrix-render.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <string>

namespace host {

struct PngLayout {
  int width = 0, height = 0;
  int depth = 8;                       // bits a sample; below 8 the rows hold one sample a byte,
  bool packed = false;                 // or, when packed, the samples packed as the file holds them
  int colour_type = PNG_COLOR_TYPE_RGB;
  const png_color* palette = nullptr;  // with PNG_COLOR_TYPE_PALETTE
  int palette_size = 0;
  bool dot_aspect = false;             // marks each pixel 540/348 times as tall as it is wide
  int compression = Z_DEFAULT_COMPRESSION;  // zlib's level, 0 to 9
  png_text* texts = nullptr;
  int text_count = 0;
};

// libpng's error handler for a struct whose error pointer is a std::string: the message goes there.
void keep_png_error(png_structp png, png_const_charp message);
void ignore_png_warning(png_structp png, png_const_charp message);

// Writes the image to an open file. False, with libpng's reason in `error`, when it cannot.
bool write_png_image(std::FILE* file, const PngLayout& layout, png_bytep* rows, std::string& error);

}  // namespace host
