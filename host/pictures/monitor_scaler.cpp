/*
 * Paints a frame of dots into window pixels through two tables, one for columns and one for rows,
 * which name the two dots each pixel mixes and the second one's weight. Setting the sizes builds
 * the tables and must come before painting. For a partial repaint, the rectangle where two frames
 * differ is mapped to pixels, and those alone are painted.
 */
#include "host/pictures/monitor_scaler.hpp"

#include <algorithm>

namespace host {

// For 720 dots on 1800 pixels the factor is 2 and the enlarged width 1440. Pixel 1 falls between
// two copies of dot 0 and stays pure; pixel 2 has u = 512 - 128 = 384, so i = 1, f = 128: an even
// mix of dots 0 and 1.
std::vector<SharpScaler::Tap> SharpScaler::taps(int dots, int pixels) {
  std::vector<Tap> t(static_cast<std::size_t>(std::max(0, pixels)));
  if (dots <= 0 || pixels <= 0) return t;
  const int factor = std::max(1, pixels / dots);  // the whole-number enlargement
  const long enlarged = static_cast<long>(dots) * factor;
  for (int p = 0; p < pixels; ++p) {
    // The pixel's centre in the enlarged picture, in 256ths of an enlarged dot, less half a dot.
    const long u = ((2L * p + 1) * enlarged * 256) / (2L * pixels) - 128;
    // Pixels before the first enlarged dot's centre take the first dot alone; past the last
    // centre, the limit on `next` keeps both taps on the last dot.
    const long i = u < 0 ? 0 : u / 256;
    const long f = u < 0 ? 0 : u % 256;
    const long next = std::min(i + 1, enlarged - 1);
    t[static_cast<std::size_t>(p)] = Tap{static_cast<uint16_t>(i / factor), static_cast<uint16_t>(next / factor),
                                         static_cast<uint16_t>(f)};
  }
  return t;
}

void SharpScaler::set(int dots_w, int dots_h, Rect picture) {
  dots_w_ = dots_w;
  dots_h_ = dots_h;
  picture_ = picture;
  columns_ = taps(dots_w, picture.w);
  rows_ = taps(dots_h, picture.h);
}

Rect SharpScaler::pixels_of(Rect d) const {
  if (d.w <= 0 || d.h <= 0 || dots_w_ <= 0 || dots_h_ <= 0) return Rect{};
  // A dot reaches the pixels whose taps name it; the taps grow with the pixel, so the pixels from
  // the last one naming the dot before it to the first naming the dot after it cover it.
  auto span = [](const std::vector<Tap>& t, int first, int last, int& from, int& to) {
    // Starts as an empty span: when no tap matches, `to` stays below `from` and the result is an
    // empty rectangle.
    from = static_cast<int>(t.size());
    to = -1;
    for (int p = 0; p < static_cast<int>(t.size()); ++p)
      if (t[static_cast<std::size_t>(p)].second >= first && t[static_cast<std::size_t>(p)].first <= last) {
        from = std::min(from, p);
        to = p;
      }
  };
  int x0, x1, y0, y1;
  span(columns_, d.x, d.x + d.w - 1, x0, x1);
  span(rows_, d.y, d.y + d.h - 1, y0, y1);
  if (x1 < x0 || y1 < y0) return Rect{};
  return Rect{picture_.x + x0, picture_.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

void SharpScaler::paint(const MonitorFrame& frame, const Phosphor& phosphor, Rect px, uint32_t* buffer,
                        int pitch) const {
  // The taps index dots of the size they were built for, so a frame of another size is not painted
  // at all.
  if (frame.width != dots_w_ || frame.height != dots_h_) return;
  const int x_end = std::min(px.x + px.w, picture_.x + picture_.w);
  const int y_end = std::min(px.y + px.h, picture_.y + picture_.h);
  const int x_begin = std::max(px.x, picture_.x), y_begin = std::max(px.y, picture_.y);
  // Mixes each colour channel on its own, adding 128 to round: 0 and 255 at weight 128 give 32768
  // >> 8 = 128.
  auto mix = [](uint32_t a, uint32_t b, uint32_t w) {
    if (a == b || w == 0) return a;
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
      const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
      out |= ((ca * (256 - w) + cb * w + 128) >> 8) << shift;
    }
    return out;
  };
  for (int y = y_begin; y < y_end; ++y) {
    const Tap& row = rows_[static_cast<std::size_t>(y - picture_.y)];
    const uint8_t* top = &frame.dots[static_cast<std::size_t>(row.first) * static_cast<std::size_t>(frame.width)];
    const uint8_t* bottom = &frame.dots[static_cast<std::size_t>(row.second) * static_cast<std::size_t>(frame.width)];
    uint32_t* out = buffer + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = x_begin; x < x_end; ++x) {
      const Tap& column = columns_[static_cast<std::size_t>(x - picture_.x)];
      const uint8_t a = top[column.first], b = top[column.second], c = bottom[column.first], d = bottom[column.second];
      // Four equal dots would mix to their own colour, so the arithmetic is skipped.
      if (a == b && a == c && a == d) {
        out[x] = phosphor.rgb[a < 3 ? a : 0];
        continue;
      }
      const uint32_t upper = mix(phosphor.rgb[a < 3 ? a : 0], phosphor.rgb[b < 3 ? b : 0], column.weight);
      const uint32_t lower = mix(phosphor.rgb[c < 3 ? c : 0], phosphor.rgb[d < 3 ? d : 0], column.weight);
      out[x] = mix(upper, lower, row.weight);
    }
  }
}

Rect changed_dots(const MonitorFrame& before, const MonitorFrame& after) {
  if (before.width != after.width || before.height != after.height) return Rect{0, 0, after.width, after.height};
  int x0 = after.width, x1 = -1, y0 = after.height, y1 = -1;
  for (int y = 0; y < after.height; ++y) {
    const uint8_t* a = &before.dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(after.width)];
    const uint8_t* b = &after.dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(after.width)];
    if (std::equal(a, a + after.width, b)) continue;
    y0 = std::min(y0, y);
    y1 = y;
    // Each scan stops at the first difference from its side, which is enough to widen the box.
    // Differences at (3, 5) and (10, 7) give Rect{3, 5, 8, 3}.
    for (int x = 0; x < after.width; ++x)
      if (a[x] != b[x]) {
        x0 = std::min(x0, x);
        break;
      }
    for (int x = after.width - 1; x >= 0; --x)
      if (a[x] != b[x]) {
        x1 = std::max(x1, x);
        break;
      }
  }
  if (y1 < 0) return Rect{};
  return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace host
