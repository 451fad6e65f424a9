/*
 * Writes indexed pictures as grey or palette PNG files with text chunks, and reads the texts back
 * from a file. write_picture_png prepares the palette, rows and chunks as C++ objects, then
 * write_with_libpng does the libpng calls on plain pointers. read_png_texts opens the file and
 * checks the signature before read_with_libpng collects the texts. In both directions on_png_error
 * stores the message and jumps back to the function that made the struct.
 */
#include "host/render_png.hpp"

#include <png.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // Leaves libpng for the setjmp of whichever function below is running; returning is not allowed
  // here.
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The libpng parts are kept apart: their errors come back by longjmp, past no C++ object.
bool write_with_libpng(std::FILE* file, const IndexedPicture& picture, const png_color* palette, png_bytep* rows,
                       png_text* texts, int text_count, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    // libpng's own message is kept when there is one; an empty string means that
    // png_create_info_struct failed.
    if (error.empty()) error = "out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Two levels fit in one bit; 256 levels need all eight.
  const int depth = picture.levels <= 2 ? 1 : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), depth,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // One entry per level: 2 at depth 1 or 256 at depth 8, the most each depth can index. IHDR comes
  // first because it sets that depth.
  if (palette) png_set_PLTE(png, info, palette, picture.levels);
  if (picture.tall_dots) png_set_pHYs(png, info, 540, 348, PNG_RESOLUTION_UNKNOWN);
  png_set_text(png, info, texts, text_count);
  png_write_info(png, info);
  if (depth < 8) png_set_packing(png);  // one index per byte in the rows
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool read_with_libpng(std::FILE* file, TextChunks& out, std::string& error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (error.empty()) error = "out of memory";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  // Decodes the whole image into memory owned by `info`, which the destroy call frees along with
  // the texts.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);  // the chunks behind the image as well
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  // Copies each text before `info` goes. An iTXt chunk has text_length 0 and its length in
  // itxt_length; a missing text becomes an empty string.
  for (int i = 0; i < count; ++i)
    out.emplace_back(texts[i].key, std::string(texts[i].text ? texts[i].text : "", texts[i].text_length
                                                   ? texts[i].text_length : texts[i].itxt_length));
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool write_picture_png(std::FILE* file, const IndexedPicture& picture, const std::optional<Phosphor>& phosphor,
                       const TextChunks& texts, std::string& error) {
  std::vector<png_color> palette;
  // Without a phosphor the palette stays empty and the picture is written as grey.
  if (phosphor) {
    const uint32_t lit = phosphor->rgb[1];
    const int top = picture.levels - 1;
    for (int i = 0; i <= top; ++i) {
      // Scales each colour channel by i / top, rounded to nearest by adding top / 2. With 256
      // levels, channel 200 at level 100 gives (20000 + 127) / 255 = 78. With two levels top is 1,
      // so level 0 is black and level 1 the lit colour itself. `levels` must be at least 2, or
      // this divides by zero.
      const auto part = [&](int shift) { return static_cast<png_byte>((((lit >> shift) & 0xFF) * i + top / 2) / top); };
      palette.push_back(png_color{part(16), part(8), part(0)});
    }
  }
  // Grey pictures of two levels hold 0 and 1, which 1-bit grey shows as black and white; 256 levels
  // are their own grey values.
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  // A copy, because libpng's row pointers are not const while `picture` is.
  std::vector<uint8_t> pixels = picture.pixels;
  for (int y = 0; y < picture.height; ++y)
    rows[static_cast<std::size_t>(y)] = &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width)];
  std::vector<png_text> chunk(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    chunk[i] = png_text{};
    chunk[i].compression = PNG_TEXT_COMPRESSION_NONE;
    // The chunks borrow the strings in `texts`; the casts are there because png_text has non-const
    // members.
    chunk[i].key = const_cast<char*>(texts[i].first.c_str());
    chunk[i].text = const_cast<char*>(texts[i].second.c_str());
    chunk[i].text_length = texts[i].second.size();
  }
  // Emptied so that the "out of memory" fallback in write_with_libpng is not held back by an old
  // message.
  error.clear();
  if (!write_with_libpng(file, picture, phosphor ? palette.data() : nullptr, rows.data(), chunk.data(),
                         static_cast<int>(chunk.size()), error))
    return false;
  // ferror also catches a write error that the stream met earlier, even if this flush succeeds.
  if (std::fflush(file) != 0 || std::ferror(file)) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

std::optional<TextChunks> read_png_texts(const char* path, std::string& error) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  uint8_t signature[8] = {};
  // A file shorter than 8 bytes counts as not a PNG, the same as a wrong signature.
  if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(file);
    error = std::string(path) + ": not a PNG picture";
    return std::nullopt;
  }
  // libpng checks the signature itself, so it has to start at the first byte again.
  std::rewind(file);
  TextChunks texts;
  std::string why;
  const bool ok = read_with_libpng(file, texts, why);
  std::fclose(file);
  if (!ok) {
    error = std::string(path) + ": damaged PNG picture (" + why + ")";
    return std::nullopt;
  }
  return texts;
}

}  // namespace host
