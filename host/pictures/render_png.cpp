#include "host/pictures/render_png.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/pictures/png_reader.hpp"
#include "host/pictures/png_writer.hpp"
#include "host/pictures/screen_image.hpp"
#include "pc/screen_geometry.hpp"

namespace host {

namespace {

// libpng's errors come back by longjmp, past no C++ object. The image is read a row at a time into
// the room of one row and dropped: only the chunks before and behind it are wanted, and a picture
// that claims a huge size then costs one row, not the whole image.
bool read_with_libpng(std::FILE* file, TextChunks& out, std::string& error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, keep_png_error, ignore_png_warning);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  if (!info || setjmp(png_jmpbuf(png))) {
    if (error.empty()) error = "out of memory";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  const png_uint_32 height = png_get_image_height(png, info);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  png_read_end(png, info);
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i)
    out.emplace_back(texts[i].key, std::string(texts[i].text ? texts[i].text : "", texts[i].text_length
                                                   ? texts[i].text_length : texts[i].itxt_length));
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

namespace {

// The image with the text chunks and, for dots, their aspect, black and the lit colour: 1-bit grey
// for dots in white, a two-colour palette for dots in a colour, 8-bit grey or RGB otherwise.
bool write_drawing_png(std::FILE* file, PngLayout layout, uint32_t lit, png_bytep* rows, const TextChunks& texts,
                       std::string& error) {
  const bool grey = lit == plain_white;
  const png_color palette[2] = {
      {0, 0, 0}, {static_cast<png_byte>(lit >> 16), static_cast<png_byte>(lit >> 8), static_cast<png_byte>(lit)}};
  std::vector<png_text> chunk(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    chunk[i] = png_text{};
    chunk[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunk[i].key = const_cast<char*>(texts[i].first.c_str());
    chunk[i].text = const_cast<char*>(texts[i].second.c_str());
    chunk[i].text_length = texts[i].second.size();
  }
  error.clear();
  layout.colour_type = grey ? PNG_COLOR_TYPE_GRAY : layout.dot_aspect ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
  if (layout.colour_type == PNG_COLOR_TYPE_PALETTE) {
    layout.palette = palette;
    layout.palette_size = 2;
  }
  layout.texts = chunk.data();
  layout.text_count = static_cast<int>(chunk.size());
  // A frame of a series should cost little more than its drawing: zlib's level 2 packs a deep
  // zoom's dots about three times as fast as its default, into a file about 6% larger.
  layout.compression = 2;
  if (!write_png_image(file, layout, rows, error)) return false;
  if (std::fflush(file) != 0 || std::ferror(file)) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

// What `write` puts in a FILE, as bytes in memory.
template <class Write>
std::optional<std::vector<uint8_t>> png_in_memory(Write write, std::string& error) {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&bytes, &size);
  if (!memory) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  const bool ok = write(memory);
  std::fclose(memory);
  std::vector<uint8_t> png(bytes, bytes + size);
  std::free(bytes);
  if (!ok) return std::nullopt;
  return png;
}

}  // namespace

bool write_picture_png(std::FILE* file, const PagePicture& picture, const TextChunks& texts, std::string& error) {
  const bool grey = picture.lit == plain_white;
  const bool dots = picture.shape == PictureShape::dots;
  // Dots hold 0 and 1: 1-bit grey shows them as black and white, a palette as black and the colour.
  // A grey 4:3 picture keeps one of its three equal channels.
  std::vector<uint8_t> pixels;
  if (grey && !dots) {
    pixels.resize(picture.pixels.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = picture.pixels[i * 3];
  } else {
    pixels = picture.pixels;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * (dots || grey ? 1 : 3);
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = &pixels[y * row_bytes];
  PngLayout layout;
  layout.width = picture.width;
  layout.height = picture.height;
  layout.depth = dots ? 1 : 8;
  layout.dot_aspect = dots;
  return write_drawing_png(file, layout, picture.lit, rows.data(), texts, error);
}

std::optional<std::vector<uint8_t>> picture_png(const PagePicture& picture, const TextChunks& texts, std::string& error) {
  return png_in_memory([&](std::FILE* file) { return write_picture_png(file, picture, texts, error); }, error);
}

std::optional<std::vector<uint8_t>> page_dots_png(const uint8_t* page, uint32_t lit, const TextChunks& texts,
                                                  std::string& error) {
  // A 1-bit row of 720 dots is 90 bytes, the leftmost dot in the high bit: a row of the page as it
  // stands, so the rows are the page's own.
  std::vector<png_bytep> rows(screen_height);
  for (int y = 0; y < screen_height; ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(page + pc::graphics_row_offset(y));
  PngLayout layout;
  layout.width = screen_width;
  layout.height = screen_height;
  layout.depth = 1;
  layout.packed = true;
  layout.dot_aspect = true;
  return png_in_memory([&](std::FILE* file) { return write_drawing_png(file, layout, lit, rows.data(), texts, error); },
                       error);
}

std::optional<TextChunks> png_texts(const uint8_t* data, std::size_t size, const std::string& name,
                                    std::string& error) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    error = name + ": not a PNG picture";
    return std::nullopt;
  }
  TextChunks texts;
  std::string why;
  bool ok = png_chunks_fit(data, size, why);
  if (ok) {
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) {
      error = name + ": " + std::strerror(errno);
      return std::nullopt;
    }
    ok = read_with_libpng(file, texts, why);
    std::fclose(file);
  }
  if (!ok) {
    error = name + ": damaged PNG picture (" + why + ")";
    return std::nullopt;
  }
  return texts;
}

}  // namespace host
