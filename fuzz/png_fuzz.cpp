// libFuzzer target: the PNG readers behind scr2png --to-scr (the picture's pixels as lit and dark)
// and veldrix-render --info (its text chunks), on arbitrary bytes. Neither may crash or read outside
// its buffers; a picture read whole has one 0 or 1 for each of its pixels, and anything else is
// refused with a reason.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "host/pictures/png_reader.hpp"
#include "host/pictures/render_png.hpp"

namespace {

constexpr const char* target = "png_fuzz";

void check(bool ok, const std::string& what) {
  if (!ok) fuzz::fail(target, what);
}

uint32_t big_endian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void read_pixels(const uint8_t* data, std::size_t size, unsigned width, unsigned height) {
  std::vector<uint8_t> lit;
  std::string error;
  const host::PngRead result = host::read_png_lit(data, size, width, height, lit, error);
  if (result != host::PngRead::ok) {
    check(!error.empty(), "a picture refused without a reason");
    return;
  }
  check(lit.size() == std::size_t{width} * height, "a picture read with the wrong number of pixels");
  for (uint8_t v : lit) check(v <= 1, "a pixel neither lit nor dark");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // As scr2png reads it, and at the size its header claims when that is small, so that the decoding
  // of small fuzzed pictures is reached as well.
  read_pixels(data, size, 720, 348);
  if (size >= 24) {
    const uint32_t width = big_endian(data + 16), height = big_endian(data + 20);
    if (width > 0 && height > 0 && width <= 1024 && height <= 1024 && uint64_t{width} * height <= (1u << 16) &&
        !(width == 720 && height == 348))
      read_pixels(data, size, width, height);
  }

  std::string error;
  const auto texts = host::png_texts(data, size, "\"picture.png\"", error);
  check(texts || !error.empty(), "text chunks refused without a reason");
  return 0;
}
