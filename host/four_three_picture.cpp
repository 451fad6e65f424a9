#include "host/four_three_picture.hpp"

#include <algorithm>

#include "host/screen_image.hpp"

namespace host {

std::vector<uint8_t> four_three_levels(const uint8_t* pixels, int scale) {
  const int width = screen_width * scale, height = four_three_height * scale;
  std::vector<uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<uint32_t> lit(screen_width);  // per column: the lit share of the row, in 1/height of a line
  for (int y = 0; y < height; ++y) {
    // Output row y spans lines [y * 348 / height, (y + 1) * 348 / height); in units of 1/height of a
    // line that is [y * 348, (y + 1) * 348), and line r spans [r * height, (r + 1) * height).
    const int64_t top = int64_t{y} * screen_height, bottom = top + screen_height;
    std::fill(lit.begin(), lit.end(), 0);
    for (int r = static_cast<int>(top / height); r < screen_height && int64_t{r} * height < bottom; ++r) {
      const int64_t from = std::max(top, int64_t{r} * height), to = std::min(bottom, int64_t{r + 1} * height);
      const auto share = static_cast<uint32_t>(to - from);
      const uint8_t* line = pixels + r * screen_width;
      for (int x = 0; x < screen_width; ++x)
        if (line[x]) lit[x] += share;
    }
    uint8_t* row = &out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
    for (int x = 0; x < screen_width; ++x) {
      const auto level = static_cast<uint8_t>((lit[x] * 255 + screen_height / 2) / screen_height);
      for (int k = 0; k < scale; ++k) row[x * scale + k] = level;
    }
  }
  return out;
}

}  // namespace host
