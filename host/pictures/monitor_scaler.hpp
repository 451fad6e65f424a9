// The monitor's dots painted into a window's pixels, sharply: each dot is enlarged by whole numbers
// (nearest), then only the remainder is smoothed to the picture's size, so that every dot keeps the
// same size and crisp edges. A part of the picture can be painted alone, so that a blinking cursor
// or a growing drawing costs only the pixels it changes.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pictures/monitor_geometry.hpp"
#include "host/pictures/monitor_render.hpp"
#include "host/pictures/phosphor.hpp"

namespace host {

class SharpScaler {
 public:
  // Maps a picture of `dots_w` x `dots_h` dots onto `picture` (in window pixels).
  void set(int dots_w, int dots_h, Rect picture);
  bool matches(int dots_w, int dots_h, Rect picture) const {
    return dots_w == dots_w_ && dots_h == dots_h_ && picture.x == picture_.x && picture.y == picture_.y &&
           picture.w == picture_.w && picture.h == picture_.h;
  }
  // Window pixels (within the picture) that dots `dots` (a rectangle of dots) colour.
  Rect pixels_of(Rect dots) const;
  // Paints `pixels` (window pixels, inside the picture) of `frame` as 0xRRGGBB into a buffer of the
  // window's size, `pitch` pixels a row.
  void paint(const MonitorFrame& frame, const Phosphor& phosphor, Rect pixels, uint32_t* buffer, int pitch) const;

 private:
  struct Tap {
    uint16_t first, second;  // the two dots a pixel mixes
    uint16_t weight;         // of the second, in 256ths
  };
  static std::vector<Tap> taps(int dots, int pixels);
  int dots_w_ = 0, dots_h_ = 0;
  Rect picture_;
  std::vector<Tap> columns_, rows_;
};

// The rectangle of dots in which two frames of the same size differ; empty (w = 0) when they do not.
Rect changed_dots(const MonitorFrame& before, const MonitorFrame& after);

}  // namespace host
