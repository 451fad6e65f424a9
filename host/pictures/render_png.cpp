#include "host/pictures/render_png.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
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
  // Made before setjmp, so that a jump back does not pass over its construction; it is destroyed
  // normally on both returns.
  std::vector<png_byte> row;
  if (!info || setjmp(png_jmpbuf(png))) {
    if (error.empty()) error = "out of memory";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // An interlaced picture takes 7 passes, any other takes 1. Each pass must read all rows before
  // png_read_end can go on to the chunks behind the image.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  const png_uint_32 height = png_get_image_height(png, info);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  png_read_end(png, info);
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  // The texts belong to `info`, so they are copied before it is destroyed. For iTXt chunks libpng
  // leaves text_length at 0 and gives the length in itxt_length.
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

namespace {

constexpr int dot_row_bytes = screen_width / 8;  // the leftmost dot in the high bit, as in the page

void put_u32(std::vector<uint8_t>& file, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk written in place: its length and type, what is added, and its checksum at the end.
class Chunk {
 public:
  Chunk(std::vector<uint8_t>& file, const char (&type)[5]) : file_(file), start_(file.size()) {
    put_u32(file_, 0);
    file_.insert(file_.end(), type, type + 4);
  }
  ~Chunk() {
    const auto length = static_cast<uint32_t>(file_.size() - start_ - 8);
    for (int i = 0; i < 4; ++i)
      file_[start_ + static_cast<std::size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    put_u32(file_, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), &file_[start_ + 4], length + 4)));
  }
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    file_.insert(file_.end(), bytes, bytes + size);
  }
  void add_u32(uint32_t v) { put_u32(file_, v); }
  void add_byte(uint8_t b) { file_.push_back(b); }

 private:
  std::vector<uint8_t>& file_;
  std::size_t start_;
};

}  // namespace

struct DotsPng::Band {
  std::vector<uint8_t> bytes;  // raw deflate data
  uLong adler = 1;             // the zlib checksum of the band's rows
  uLong length = 0;            // their bytes
  bool ok = false;
};

DotsPng::DotsPng(const uint8_t* page, uint32_t lit, const TextChunks& texts)
    : page_(page), lit_(lit), texts_(texts), bands_(parts) {}

DotsPng::~DotsPng() = default;

// A band's rows, each behind its filter byte (0: none), packed by a raw deflate stream that ends on
// a byte boundary (a sync flush) or, for the last band, ends the joined stream. A window of 8 KB
// holds a whole band; level 2 packs a deep zoom's dots about three times as fast as zlib's default.
void DotsPng::pack(int part) {
  Band& out = bands_[static_cast<std::size_t>(part)];
  const int first = screen_height * part / parts, end = screen_height * (part + 1) / parts;
  static_assert((screen_height / parts + 1) * (dot_row_bytes + 1) <= 8192, "a band fits the window");
  std::vector<uint8_t> rows;
  rows.reserve(static_cast<std::size_t>(end - first) * (dot_row_bytes + 1));
  for (int y = first; y < end; ++y) {
    rows.push_back(0);
    const uint8_t* row = page_ + pc::graphics_row_offset(y);
    rows.insert(rows.end(), row, row + dot_row_bytes);
  }
  out.length = static_cast<uLong>(rows.size());
  out.adler = adler32(adler32(0, nullptr, 0), rows.data(), static_cast<uInt>(rows.size()));
  z_stream z{};
  if (deflateInit2(&z, 2, Z_DEFLATED, -13, 6, Z_DEFAULT_STRATEGY) != Z_OK) return;
  out.bytes.resize(deflateBound(&z, out.length) + 16);  // room for the flush's empty block too
  z.next_in = rows.data();
  z.avail_in = static_cast<uInt>(rows.size());
  z.next_out = out.bytes.data();
  z.avail_out = static_cast<uInt>(out.bytes.size());
  const bool last = part + 1 == parts;
  const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  out.ok = last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  out.bytes.resize(z.total_out);
  deflateEnd(&z);
}

std::optional<std::vector<uint8_t>> DotsPng::file(std::string& error) const {
  for (const Band& band : bands_)
    if (!band.ok) {
      error = "out of memory";
      return std::nullopt;
    }
  // The chunks in the order libpng writes them: the header, the palette, the aspect, the texts, the
  // image and the end.
  const bool grey = lit_ == plain_white;
  std::size_t size = 64;
  for (const auto& [key, text] : texts_) size += key.size() + text.size() + 13;
  for (const Band& band : bands_) size += band.bytes.size();
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  file.reserve(size);
  {
    Chunk c(file, "IHDR");
    c.add_u32(screen_width);
    c.add_u32(screen_height);
    const uint8_t depth_colour_methods[] = {1, static_cast<uint8_t>(grey ? 0 : 3), 0, 0, 0};
    c.add(depth_colour_methods, sizeof depth_colour_methods);
  }
  if (!grey) {
    Chunk c(file, "PLTE");
    const uint8_t palette[] = {0, 0, 0, static_cast<uint8_t>(lit_ >> 16), static_cast<uint8_t>(lit_ >> 8),
                               static_cast<uint8_t>(lit_)};
    c.add(palette, sizeof palette);
  }
  {
    // 348 lines fill the height that 540 dots of the same width would.
    Chunk c(file, "pHYs");
    c.add_u32(540);
    c.add_u32(348);
    c.add_byte(0);  // the unit unknown: an aspect only
  }
  for (const auto& [key, text] : texts_) {
    Chunk c(file, "tEXt");
    c.add(key.data(), key.size());
    c.add_byte(0);
    c.add(text.data(), text.size());
  }
  {
    // The bands' streams joined, under the zlib header and the checksum of all the rows.
    Chunk c(file, "IDAT");
    const uint8_t zlib_header[] = {0x78, 0x5E};  // deflate with a window of up to 32 KB, packed fast
    c.add(zlib_header, sizeof zlib_header);
    uLong adler = bands_[0].adler;
    for (std::size_t b = 0; b < bands_.size(); ++b) {
      c.add(bands_[b].bytes.data(), bands_[b].bytes.size());
      if (b > 0) adler = adler32_combine(adler, bands_[b].adler, static_cast<z_off_t>(bands_[b].length));
    }
    c.add_u32(static_cast<uint32_t>(adler));
  }
  { Chunk c(file, "IEND"); }
  return file;
}

std::optional<std::vector<uint8_t>> page_dots_png(const uint8_t* page, uint32_t lit, const TextChunks& texts,
                                                  std::string& error, const SharedWork& share) {
  DotsPng png(page, lit, texts);
  const std::function<void(int)> pack = [&](int part) { png.pack(part); };
  if (share)
    share(DotsPng::parts, pack);
  else
    for (int part = 0; part < DotsPng::parts; ++part) pack(part);
  return png.file(error);
}

std::optional<TextChunks> png_texts(const uint8_t* data, std::size_t size, const std::string& name,
                                    std::string& error) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    error = name + ": not a PNG picture";
    return std::nullopt;
  }
  TextChunks texts;
  std::string why;
  // Runs before libpng, which would otherwise set aside room for whatever length a chunk claims.
  bool ok = png_chunks_fit(data, size, why);
  if (ok) {
    // The cast only satisfies fmemopen's signature; mode "rb" does not write to the data.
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
