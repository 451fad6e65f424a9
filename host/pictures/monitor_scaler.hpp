// The monitor's dots painted into a window's pixels, sharply, by one of two filters:
// - sharp: each dot is enlarged by whole numbers (nearest), then only the remainder is smoothed to
//   the picture's size, so that every dot keeps the same size and crisp edges;
// - box: each pixel is the average of the dots it covers, by area: at a whole-number ratio every dot
//   is a block of pixels, and where the picture is smaller than its dots no dot is lost, each one
//   weighing in every pixel it touches by the share of it that it covers.
// A part of the picture can be painted alone, so that a blinking cursor or a growing drawing costs
// only the pixels it changes.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pictures/monitor_geometry.hpp"
#include "host/pictures/monitor_render.hpp"
#include "host/pictures/phosphor.hpp"

namespace host {

enum class ScaleFilter { sharp, box };

class SharpScaler {
 public:
  // Maps a picture of `dots_w` x `dots_h` dots onto `picture` (in window pixels).
  void set(int dots_w, int dots_h, Rect picture, ScaleFilter filter = ScaleFilter::sharp);
  bool matches(int dots_w, int dots_h, Rect picture, ScaleFilter filter = ScaleFilter::sharp) const {
    return dots_w == dots_w_ && dots_h == dots_h_ && picture.x == picture_.x && picture.y == picture_.y &&
           picture.w == picture_.w && picture.h == picture_.h && filter == filter_;
  }
  // Window pixels (within the picture) that dots `dots` (a rectangle of dots) colour.
  Rect pixels_of(Rect dots) const;
  // Paints `pixels` (window pixels, inside the picture) of `frame` into a buffer of the window's size,
  // `pitch` pixels a row: as 0xRRGGBB, or with `rgba_bytes` as the bytes R, G, B, 255 (a canvas's).
  void paint(const MonitorFrame& frame, const Phosphor& phosphor, Rect pixels, uint32_t* buffer, int pitch,
             bool rgba_bytes = false) const;

  // The dots one pixel mixes along one axis, and their weights in 256ths (summing to 256), for
  // pixels 0 .. pixels - 1: those of pixel p are at [start[p], start[p + 1]).
  struct Taps {
    std::vector<uint32_t> start;
    std::vector<uint16_t> dot, weight;
    int pixels() const { return start.empty() ? 0 : static_cast<int>(start.size()) - 1; }
  };
  static Taps taps(int dots, int pixels, ScaleFilter filter);

 private:
  int dots_w_ = 0, dots_h_ = 0;
  Rect picture_;
  ScaleFilter filter_ = ScaleFilter::sharp;
  Taps columns_, rows_;
  int most_row_taps_ = 0;
};

// The rectangle of dots in which two frames of the same size differ; empty (w = 0) when they do not.
Rect changed_dots(const MonitorFrame& before, const MonitorFrame& after);

}  // namespace host
