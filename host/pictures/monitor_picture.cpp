/*
 * Expands one-byte dots into packed RGB rows, then resamples such a picture vertically to 4:3 in
 * integer arithmetic; the width the second step reads already includes the dot scale.
 */
#include "host/pictures/monitor_picture.hpp"

#include <algorithm>

#include "host/pictures/monitor_geometry.hpp"

namespace host {

RgbPicture dots_picture(const uint8_t* pixels, int width, int height, uint32_t lit, int scale) {
  RgbPicture p;
  p.width = width * scale;
  p.height = height;
  p.rgb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
  const uint8_t colour[3] = {static_cast<uint8_t>(lit >> 16), static_cast<uint8_t>(lit >> 8), static_cast<uint8_t>(lit)};
  uint8_t* out = p.rgb.data();
  // Any nonzero byte counts as lit, so brightnesses 1 and 2 come out in the same colour.
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i)
    for (int k = 0; k < scale; ++k)
      for (int c = 0; c < 3; ++c) *out++ = pixels[i] ? colour[c] : 0;
  return p;
}

RgbPicture monitor_shaped(const RgbPicture& dots) {
  RgbPicture out;
  out.width = dots.width;
  out.height = dots.width * 3 / 4;
  out.rgb.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3, 0);
  // A picture without lines comes back black, before H can divide by zero.
  if (dots.height <= 0 || out.height <= 0) return out;
  // Each output line averages the dot lines it covers, by exact integer overlaps (H = dots.height).
  const long H = dots.height, h = out.height;
  const std::size_t row_bytes = static_cast<std::size_t>(dots.width) * 3;
  std::vector<long> sum(row_bytes);
  for (long y = 0; y < h; ++y) {
    std::fill(sum.begin(), sum.end(), 0);
    for_each_dot_covered(H, h, y, [&](long line, long weight) {
      const uint8_t* src = &dots.rgb[static_cast<std::size_t>(line) * row_bytes];
      for (std::size_t i = 0; i < row_bytes; ++i) sum[i] += src[i] * weight;
    });
    uint8_t* dst = &out.rgb[static_cast<std::size_t>(y) * row_bytes];
    // Adding H / 2 rounds to nearest, and the result cannot pass 255.
    for (std::size_t i = 0; i < row_bytes; ++i) dst[i] = static_cast<uint8_t>((sum[i] + H / 2) / H);
  }
  return out;
}

}  // namespace host
