/*
 * Encodes rows already in memory as one PNG through libpng; an error at any step jumps from the
 * handler back into the writer, which frees both structs and returns false.
 */
#include "host/pictures/png_writer.hpp"

namespace host {

void keep_png_error(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  // libpng forbids an error handler to return, so the message is stored before the jump.
  png_longjmp(png, 1);
}

void ignore_png_warning(png_structp, png_const_charp) {}

// libpng's errors return here by longjmp, so this function holds no C++ object.
bool write_png_image(std::FILE* file, const PngLayout& layout, png_bytep* rows, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, keep_png_error, ignore_png_warning);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 at first and nonzero after a jump, so this block serves both failures.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (error.empty()) error = "out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
               layout.depth, layout.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (layout.palette) png_set_PLTE(png, info, layout.palette, layout.palette_size);
  // 348 lines fill the height that 540 dots of the same width would.
  if (layout.dot_aspect) png_set_pHYs(png, info, 540, 348, PNG_RESOLUTION_UNKNOWN);
  if (layout.text_count) png_set_text(png, info, layout.texts, layout.text_count);
  png_set_compression_level(png, layout.compression);
  png_write_info(png, info);
  // At depth 1, libpng then packs eight one-byte samples into each file byte; rows already packed
  // must skip this.
  if (layout.depth < 8 && !layout.packed) png_set_packing(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  // The file stays open, for the caller to flush and close.
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace host
