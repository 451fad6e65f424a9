#include "host/pictures/monitor_scaler.hpp"

#include <algorithm>

namespace host {

SharpScaler::Taps SharpScaler::taps(int dots, int pixels, ScaleFilter filter) {
  Taps t;
  if (dots <= 0 || pixels <= 0) return t;
  t.start.reserve(static_cast<std::size_t>(pixels) + 1);
  // A sharp pixel's one or two dots; the same dot twice is one tap.
  auto add = [&t](long dot, long weight) {
    if (weight <= 0) return;
    if (t.start.back() < t.dot.size() && t.dot.back() == dot) {
      t.weight.back() = static_cast<uint16_t>(t.weight.back() + weight);
      return;
    }
    t.dot.push_back(static_cast<uint16_t>(dot));
    t.weight.push_back(static_cast<uint16_t>(weight));
  };
  for (int p = 0; p < pixels; ++p) {
    t.start.push_back(static_cast<uint32_t>(t.dot.size()));
    if (filter == ScaleFilter::sharp) {
      const int factor = std::max(1, pixels / dots);  // the whole-number enlargement
      const long enlarged = static_cast<long>(dots) * factor;
      // The pixel's centre in the enlarged picture, in 256ths of an enlarged dot, less half a dot.
      const long u = ((2L * p + 1) * enlarged * 256) / (2L * pixels) - 128;
      const long i = u < 0 ? 0 : u / 256;
      const long f = u < 0 ? 0 : u % 256;
      const long next = std::min(i + 1, enlarged - 1);
      add(i / factor, 256 - f);
      add(next / factor, f);
      continue;
    }
    // A dot spans `pixels` units and a pixel `dots` units: each dot the pixel overlaps weighs by the
    // overlap, in 256ths of the pixel, rounded so that the weights sum to 256 (the heaviest takes
    // what rounding left over).
    const std::size_t first = t.dot.size();
    long given = 0;
    std::size_t heaviest = first;
    for_each_dot_covered(dots, pixels, p, [&](long d, long overlap) {
      const long weight = (overlap * 256 + dots / 2) / dots;
      t.dot.push_back(static_cast<uint16_t>(d));
      t.weight.push_back(static_cast<uint16_t>(weight));
      if (weight > t.weight[heaviest]) heaviest = t.dot.size() - 1;
      given += weight;
    });
    t.weight[heaviest] = static_cast<uint16_t>(t.weight[heaviest] + 256 - given);
    // A dot that rounds to nothing here is left out of this pixel (it weighs in its neighbours).
    std::size_t kept = first;
    for (std::size_t k = first; k < t.dot.size(); ++k)
      if (t.weight[k] > 0) {
        t.dot[kept] = t.dot[k];
        t.weight[kept++] = t.weight[k];
      }
    t.dot.resize(kept);
    t.weight.resize(kept);
  }
  t.start.push_back(static_cast<uint32_t>(t.dot.size()));
  return t;
}

void SharpScaler::set(int dots_w, int dots_h, Rect picture, ScaleFilter filter) {
  dots_w_ = dots_w;
  dots_h_ = dots_h;
  picture_ = picture;
  filter_ = filter;
  columns_ = taps(dots_w, picture.w, filter);
  rows_ = taps(dots_h, picture.h, filter);
  most_row_taps_ = 0;
  for (int p = 0; p < rows_.pixels(); ++p)
    most_row_taps_ = std::max(most_row_taps_, static_cast<int>(rows_.start[static_cast<std::size_t>(p) + 1] -
                                                               rows_.start[static_cast<std::size_t>(p)]));
}

Rect SharpScaler::pixels_of(Rect d) const {
  if (d.w <= 0 || d.h <= 0 || dots_w_ <= 0 || dots_h_ <= 0) return Rect{};
  // A dot reaches the pixels whose taps name it; the taps grow with the pixel, so the pixels from
  // the first one naming a dot of the range to the last one cover it.
  auto span = [](const Taps& t, int first, int last, int& from, int& to) {
    from = t.pixels();
    to = -1;
    for (int p = 0; p < t.pixels(); ++p) {
      const uint32_t a = t.start[static_cast<std::size_t>(p)], b = t.start[static_cast<std::size_t>(p) + 1];
      if (a < b && t.dot[b - 1] >= first && t.dot[a] <= last) {
        from = std::min(from, p);
        to = p;
      }
    }
  };
  int x0, x1, y0, y1;
  span(columns_, d.x, d.x + d.w - 1, x0, x1);
  span(rows_, d.y, d.y + d.h - 1, y0, y1);
  if (x1 < x0 || y1 < y0) return Rect{};
  return Rect{picture_.x + x0, picture_.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

void SharpScaler::paint(const MonitorFrame& frame, const Phosphor& phosphor, Rect px, uint32_t* buffer, int pitch,
                        bool rgba_bytes) const {
  if (frame.width != dots_w_ || frame.height != dots_h_) return;
  const int x_end = std::min(px.x + px.w, picture_.x + picture_.w);
  const int y_end = std::min(px.y + px.h, picture_.y + picture_.h);
  const int x_begin = std::max(px.x, picture_.x), y_begin = std::max(px.y, picture_.y);
  const uint32_t colour[3] = {phosphor.rgb[0], phosphor.rgb[1], phosphor.rgb[2]};
  auto rgb_of = [&colour](uint8_t dot) { return colour[dot < 3 ? dot : 0]; };
  // A canvas takes its pixels as the bytes R, G, B, A: a 32-bit word 0xAABBGGRR on this little-endian target.
  auto store = [rgba_bytes](uint32_t c) {
    return rgba_bytes ? 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu) : c;
  };
  std::vector<const uint8_t*> rows_of(static_cast<std::size_t>(std::max(1, most_row_taps_)));
  for (int y = y_begin; y < y_end; ++y) {
    const auto ry = static_cast<std::size_t>(y - picture_.y);
    const uint32_t r0 = rows_.start[ry], r1 = rows_.start[ry + 1];
    for (uint32_t k = r0; k < r1; ++k)
      rows_of[k - r0] = &frame.dots[static_cast<std::size_t>(rows_.dot[k]) * static_cast<std::size_t>(frame.width)];
    uint32_t* out = buffer + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = x_begin; x < x_end; ++x) {
      const auto cx = static_cast<std::size_t>(x - picture_.x);
      const uint32_t c0 = columns_.start[cx], c1 = columns_.start[cx + 1];
      const uint8_t first = rows_of[0][columns_.dot[c0]];
      bool uniform = true;
      for (uint32_t k = r0; k < r1 && uniform; ++k)
        for (uint32_t j = c0; j < c1 && uniform; ++j) uniform = rows_of[k - r0][columns_.dot[j]] == first;
      if (uniform) {
        out[x] = store(rgb_of(first));
        continue;
      }
      // Each row's dots mixed across, rounded, then the rows mixed down, rounded.
      uint32_t mixed = 0;
      for (int shift : {0, 8, 16}) {
        uint32_t down = 0;
        for (uint32_t k = r0; k < r1; ++k) {
          uint32_t across = 0;
          for (uint32_t j = c0; j < c1; ++j)
            across += ((rgb_of(rows_of[k - r0][columns_.dot[j]]) >> shift) & 0xFF) * columns_.weight[j];
          down += ((across + 128) >> 8) * rows_.weight[k];
        }
        mixed |= ((down + 128) >> 8) << shift;
      }
      out[x] = store(mixed);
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
