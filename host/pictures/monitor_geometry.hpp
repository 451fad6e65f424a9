// Where the monitor's picture lies in a window. The card's 720 x 348 dots filled a 4:3 screen, so a
// dot is about 1.55 times as tall as it is wide; text mode's 350 lines fill the same screen.
#pragma once

#include <algorithm>

namespace host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 area centred in an output of this size.
constexpr Rect picture_rect(int out_w, int out_h) {
  Rect r;
  r.w = std::min(out_w, out_h * 4 / 3);
  r.h = std::min(out_h, r.w * 3 / 4);
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

// The window's first size: the largest of 2, 1.5 and 1 times 720 x 540 that fits the desktop.
constexpr Rect initial_window_size(int desktop_w, int desktop_h) {
  for (int twice : {4, 3, 2}) {
    Rect r{0, 0, 720 * twice / 2, 540 * twice / 2};
    if (r.w <= desktop_w && r.h <= desktop_h) return r;
  }
  return Rect{0, 0, 720, 540};
}

}  // namespace host
