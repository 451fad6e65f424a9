// A graphics page as the monitor showed it: its 348 lines filled a 4:3 screen, each line about 1.55
// times as tall as a dot is wide. The picture is 720 x 540 (times the scale); each output row takes
// the share of the lit lines it covers, so every part of the page keeps its share of the height.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

inline constexpr int four_three_height = 540;

// pixels: 720 x 348 bytes, 1 lit, 0 dark. The result holds 720 * scale x 540 * scale brightnesses from
// 0 (dark) to 255 (lit), row by row from the top left.
std::vector<uint8_t> four_three_levels(const uint8_t* pixels, int scale);

}  // namespace host
