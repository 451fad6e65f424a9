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

// The dot under point (x, y) of an output where a picture of dots_w x dots_h dots fills `picture`,
// taken to the nearest dot of the picture when the point lies beside it.
struct Dot {
  int x = 0, y = 0;
  bool operator==(const Dot&) const = default;
};
constexpr Dot dot_at(Rect picture, int dots_w, int dots_h, int x, int y) {
  if (picture.w <= 0 || picture.h <= 0) return Dot{};
  const long dx = static_cast<long>(x - picture.x) * dots_w / picture.w;
  const long dy = static_cast<long>(y - picture.y) * dots_h / picture.h;
  return Dot{static_cast<int>(std::clamp<long>(dx, 0, dots_w - 1)), static_cast<int>(std::clamp<long>(dy, 0, dots_h - 1))};
}
constexpr bool inside(Rect r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }
// The smallest rectangle holding both; an empty one (no width or height) adds nothing.
constexpr Rect united(Rect a, Rect b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return Rect{x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

// Spreading `dots` evenly over `pixels` (a dot `pixels` units long, a pixel `dots` units): calls
// `covers(dot, overlap)` for each dot that pixel `p` covers, with the units they share. The weights
// of every area-averaged (box-filtered) scaling of the monitor's dots.
template <class Covers>
constexpr void for_each_dot_covered(long dots, long pixels, long p, Covers&& covers) {
  const long from = p * dots, to = from + dots;
  for (long d = from / pixels; d < dots && d * pixels < to; ++d)
    covers(d, std::min(to, (d + 1) * pixels) - std::max(from, d * pixels));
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
