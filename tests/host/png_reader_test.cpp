/*
 * Makes PNG data in memory and checks how the readers take it: which pixels come back lit, and how
 * unsuitable data is refused. Well-formed pictures are encoded by libpng from a function of the
 * pixel's place, so the expected value can be computed again at each place. Files with false
 * lengths or sizes are put together chunk by chunk instead. The last test also measures the peak
 * memory of the process, since a refusal that came after a huge allocation would come too late.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/pictures/png_reader.hpp"
#include "host/batch/info.hpp"
#include "host/pictures/render_png.hpp"
#include "temp_dir.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr unsigned width = 720, height = 348;

// An uneven pattern of lit pixels, so that a pass of an interlaced picture put in the wrong place shows.
bool pattern(unsigned x, unsigned y) { return (x * 7 + y * 3 + x * y / 5) % 5 < 2; }

// libpng calls this many times for one picture, with a piece of the file each time. The vector is
// the pointer given to png_set_write_fn, so the pieces gather there in order.
void append_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// A PNG of the pattern: `sample(x, y, k)` gives sample k of a pixel, of `channels` samples of `depth` bits.
template <typename Sample>
Bytes make_png(int colour_type, int depth, int channels, bool interlaced, Sample sample) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by a long jump back to here. The empty result tells the caller that no
  // picture was made.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_bytes, nullptr);
  png_set_IHDR(png, info, width, height, depth, colour_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Samples are stored as whole bytes here, so depth has to be 8 or 16; a smaller one would give 0
  // bytes a sample.
  const std::size_t bytes = depth / 8;
  std::vector<Bytes> rows(height, Bytes(width * channels * bytes));
  std::vector<png_bytep> pointers;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x)
      for (int k = 0; k < channels; ++k) {
        unsigned v = sample(x, y, k);
        uint8_t* p = &rows[y][(x * channels + k) * bytes];
        if (bytes == 2) {
          // PNG keeps a 16-bit sample with its high byte first: 0x1234 is stored as 12 34.
          p[0] = static_cast<uint8_t>(v >> 8);
          p[1] = static_cast<uint8_t>(v);
        } else {
          p[0] = static_cast<uint8_t>(v);
        }
      }
    // The pointers lead into the rows' own buffers. They hold until the picture is written because
    // rows gets its full size at the start and does not grow.
    pointers.push_back(rows[y].data());
  }
  // Given all the rows at once, libpng makes the seven passes of an interlaced picture itself.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

TEST(PngReader, EveryKindOfPictureGivesItsLitPixelsInterlacedOrNot) {
  // Lit pixels: white, or in the alpha cases opaque; dark ones black, or white but transparent.
  auto grey16 = [](unsigned x, unsigned y, int) { return pattern(x, y) ? 0xFFFFu : 0x1234u; };
  // Sample 0 is white at every pixel and only sample 1, the alpha, follows the pattern: a reader
  // that ignored the alpha would find the whole picture lit.
  auto grey_alpha16 = [](unsigned x, unsigned y, int k) { return k == 0 ? 0xFFFFu : pattern(x, y) ? 0xFFFFu : 0u; };
  auto rgb16 = [](unsigned x, unsigned y, int k) { return pattern(x, y) ? 0xF000u + k : 0x0800u * k; };
  auto grey8 = [](unsigned x, unsigned y, int) { return pattern(x, y) ? 128u : 127u; };  // mid-grey is lit
  auto rgba8 = [](unsigned x, unsigned y, int k) { return k < 3 ? 255u : pattern(x, y) ? 255u : 0u; };
  struct Case {
    const char* what;
    Bytes png;
  };
  for (bool interlaced : {true, false}) {
    const Case cases[] = {
        {"16-bit grey", make_png(PNG_COLOR_TYPE_GRAY, 16, 1, interlaced, grey16)},
        {"16-bit grey with alpha", make_png(PNG_COLOR_TYPE_GRAY_ALPHA, 16, 2, interlaced, grey_alpha16)},
        {"16-bit RGB", make_png(PNG_COLOR_TYPE_RGB, 16, 3, interlaced, rgb16)},
        {"8-bit grey", make_png(PNG_COLOR_TYPE_GRAY, 8, 1, interlaced, grey8)},
        {"8-bit RGBA", make_png(PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, interlaced, rgba8)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (interlaced ? ", interlaced" : ""));
      ASSERT_FALSE(c.png.empty());
      std::vector<uint8_t> lit;
      std::string error;
      ASSERT_EQ(host::read_png_lit(c.png.data(), c.png.size(), width, height, lit, error), host::PngRead::ok) << error;
      // Counting the wrong pixels gives one failure with a number, not up to 250,560 of them.
      std::size_t wrong = 0;
      for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) wrong += lit[y * width + x] != (pattern(x, y) ? 1 : 0);
      EXPECT_EQ(wrong, 0u);
    }
  }
}

TEST(PngReader, WhatIsNotAScreenPictureIsToldApart) {
  auto grey8 = [](unsigned, unsigned, int) { return 0u; };
  Bytes png = make_png(PNG_COLOR_TYPE_GRAY, 8, 1, false, grey8);
  std::vector<uint8_t> lit;
  std::string error;
  // The same whole picture is refused only because the caller asks for a width of 360, and the
  // message names both sizes.
  EXPECT_EQ(host::read_png_lit(png.data(), png.size(), 360, 348, lit, error), host::PngRead::wrong_size);
  EXPECT_EQ(error, "the picture is 720 x 348; a screen is 360 x 348");
  Bytes text(100, 'x');
  EXPECT_EQ(host::read_png_lit(text.data(), text.size(), width, height, lit, error), host::PngRead::not_png);
  // Half the file still begins with the PNG signature, so it is told apart from data that is no
  // PNG at all.
  EXPECT_EQ(host::read_png_lit(png.data(), png.size() / 2, width, height, lit, error), host::PngRead::damaged);
  EXPECT_NE(error.find("damaged PNG picture ("), std::string::npos) << error;
}

namespace {

// A chunk as the file holds it; `length` may claim more data than there is.
Bytes chunk(const char* type, const Bytes& data, uint32_t length) {
  // A chunk is length, type, data and CRC, the numbers with their high byte first. The CRC covers
  // type and data but not the length, hence the + 4: with a false length it is still right for the
  // bytes that are there.
  Bytes c;
  for (int shift = 24; shift >= 0; shift -= 8) c.push_back(static_cast<uint8_t>(length >> shift));
  for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(type[i]));
  for (uint8_t b : data) c.push_back(b);
  const uLong crc = crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4));
  for (int shift = 24; shift >= 0; shift -= 8) c.push_back(static_cast<uint8_t>(crc >> shift));
  return c;
}

Bytes header(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour_type) {
  // The eight bytes of the PNG signature, then an IHDR chunk of 13 bytes: width and height in four
  // each, depth, colour type, and three zeros for compression, filter and no interlacing.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                static_cast<uint8_t>(w),       static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16),
                static_cast<uint8_t>(h >> 8),  static_cast<uint8_t>(h),       depth, colour_type, 0, 0, 0};
  Bytes c = chunk("IHDR", ihdr, 13);
  png.insert(png.end(), c.begin(), c.end());
  return png;
}

// ThreadSanitizer's shadow of the memory touched counts in the peak several times over.
#if defined(__SANITIZE_THREAD__)
constexpr bool peak_counts_shadow = true;
#elif defined(__has_feature)
// Clang tells of ThreadSanitizer through __has_feature, GCC through the macro tested above.
constexpr bool peak_counts_shadow = __has_feature(thread_sanitizer);
#else
constexpr bool peak_counts_shadow = false;
#endif

// The peak does not fall when memory is freed, so the difference of two calls is the growth beyond
// the earlier peak. Linux gives it in kilobytes.
long peak_kilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

// Tiny crafted files that claim a 1.8 GB chunk or a picture of 10^12 pixels: libpng would make
// room for them (and clear it) before finding that the file ends. Each is refused as damaged
// without the process growing by more than a few megabytes.
TEST(PngReader, ACraftedFileCannotMakeTheReadersTakeGigabytes) {
  Bytes long_chunk = header(4, 4, 1, 0);
  // The length claims 0x70000000 = 1,879,048,192 bytes, while the data are nine. The chunk is
  // added without its last four bytes, the CRC, so that the file ends inside the data.
  Bytes c = chunk("tEXt", {'c', 'o', 'm', 'm', 'e', 'n', 't', 0, 'a'}, 0x70000000);
  long_chunk.insert(long_chunk.end(), c.begin(), c.end() - 4);
  // At 16 bits and four channels a pixel takes 8 bytes: 8 MB for one row and 8 x 10^12 bytes for
  // the picture.
  Bytes huge = header(1000000, 1000000, 16, 6);
  const Bytes zeros(1000, 0);
  // n goes in as the room there is and comes out as the size used, to which the buffer is then
  // cut. These chunks have true lengths, so the size in the header is what is false.
  Bytes compressed(compressBound(zeros.size()));
  uLongf n = compressed.size();
  ASSERT_EQ(compress(compressed.data(), &n, zeros.data(), zeros.size()), Z_OK);
  compressed.resize(n);
  for (const Bytes& part : {chunk("IDAT", compressed, static_cast<uint32_t>(n)), chunk("IEND", {}, 0)})
    huge.insert(huge.end(), part.begin(), part.end());

  // Taken once the crafted files are made and before the first read, so that making them does not
  // count as the readers' growth.
  const long before = peak_kilobytes();
  std::vector<uint8_t> lit;
  std::string error;
  EXPECT_EQ(host::read_png_lit(long_chunk.data(), long_chunk.size(), width, height, lit, error), host::PngRead::damaged);
  EXPECT_EQ(error, "damaged PNG picture (a chunk of 1879048192 bytes runs past the end of the file)");
  TempDir dir;
  for (const Bytes* file : {&long_chunk, &huge}) {
    std::FILE* f = std::fopen("crafted.png", "wb");
    ASSERT_EQ(std::fwrite(file->data(), 1, file->size(), f), file->size());
    std::fclose(f);
    EXPECT_FALSE(host::read_png_texts("crafted.png", error));
    EXPECT_NE(error.find("damaged PNG picture ("), std::string::npos) << error;
  }
  if (!peak_counts_shadow) {
    EXPECT_LT(peak_kilobytes() - before, 64 * 1024) << "kilobytes more at the peak";
  }
}
