// The picture of a page that veldrix-render writes: one pixel per dot (times the scale), or 4:3 as
// the monitor showed it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pictures/monitor_picture.hpp"

namespace host {

inline constexpr uint32_t plain_white = 0xFFFFFF;

struct PagePicture {
  int width = 0, height = 0;
  PictureShape shape = PictureShape::dots;  // dots: each is shown 540/348 times as tall as it is wide
  uint32_t lit = plain_white;               // the lit dots' colour, 0xRRGGBB; white makes a grey picture
  std::vector<uint8_t> pixels;              // dots: a byte a pixel, 1 lit, 0 dark; monitor: R, G, B a pixel
};

// page: 32,768 bytes. scale: 1 or more.
PagePicture picture_of_page(const uint8_t* page, PictureShape shape, int scale, uint32_t lit = plain_white);

}  // namespace host
