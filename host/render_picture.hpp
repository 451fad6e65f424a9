// The picture of a page that veldrix-render writes: one pixel per dot (times the scale), or 4:3 as
// the monitor showed it.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// A picture of palette indices. Two levels: 0 dark, 1 lit. 256 levels: brightness from 0 to 255.
struct IndexedPicture {
  int width = 0, height = 0;
  int levels = 2;               // 2 or 256
  std::vector<uint8_t> pixels;  // width * height indices, row by row
  bool tall_dots = false;       // each dot is shown 540/348 times as tall as it is wide
};

// page: 32,768 bytes. scale: 1 or more.
IndexedPicture picture_of_page(const uint8_t* page, bool four_three, int scale);

}  // namespace host
