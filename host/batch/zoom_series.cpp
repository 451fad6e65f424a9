/*
 * Computes the window of any frame in a zoom series, one axis at a time, in long double until the
 * final rounding to float. zoom_possible must accept the two windows first: axis_at divides by the
 * first width and raises the ratio of widths to a fractional power.
 */
#include "host/batch/zoom_series.hpp"

#include <cmath>

namespace host {

namespace {

using Wide = long double;

// Widths of opposite sign would give axis_at a negative ratio, whose fractional power is not a
// number.
bool axis_possible(float max0, float min0, float max1, float min1) {
  const Wide w0 = Wide{max0} - min0, w1 = Wide{max1} - min1;
  return std::isfinite(w0) && std::isfinite(w1) && w0 != 0 && w1 != 0 && (w0 > 0) == (w1 > 0);
}

void axis_at(float max0, float min0, float max1, float min1, Wide t, float& max, float& min) {
  const Wide w0 = Wide{max0} - min0, w1 = Wide{max1} - min1;
  const Wide c0 = (Wide{max0} + min0) / 2, c1 = (Wide{max1} + min1) / 2;
  Wide w, c;
  if (w0 == w1) {
    w = w0;
    c = c0 + (c1 - c0) * t;
  } else {
    w = w0 * std::pow(w1 / w0, t);
    // From width 4 to width 1 at t = 0.5, w is 4 * 0.25^0.5 = 2, and the centre has gone (4 - 2) /
    // (4 - 1) = 2/3 of its way. Equal widths would divide by zero here, hence the branch above.
    c = c0 + (c1 - c0) * ((w0 - w) / (w0 - w1));
  }
  max = static_cast<float>(c + w / 2);
  min = static_cast<float>(c - w / 2);
}

}  // namespace

bool zoom_possible(const DrawingWindow& first, const ZoomTarget& last, std::string& error) {
  if (!axis_possible(first.horizontal_max, first.horizontal_min, last.horizontal_max, last.horizontal_min)) {
    error = "the windows' widths must be finite, not zero and of one sign";
    return false;
  }
  if (!axis_possible(first.vertical_max, first.vertical_min, last.vertical_max, last.vertical_min)) {
    error = "the windows' heights must be finite, not zero and of one sign";
    return false;
  }
  return true;
}

DrawingWindow zoom_frame(const DrawingWindow& first, const ZoomTarget& last, int index, int frames) {
  DrawingWindow w = first;
  if (index <= 0 || frames < 2) return w;
  if (index >= frames - 1) {
    w.horizontal_max = last.horizontal_max, w.horizontal_min = last.horizontal_min;
    w.vertical_max = last.vertical_max, w.vertical_min = last.vertical_min;
    return w;
  }
  const Wide t = Wide{static_cast<Wide>(index)} / (frames - 1);
  axis_at(first.horizontal_max, first.horizontal_min, last.horizontal_max, last.horizontal_min, t, w.horizontal_max,
          w.horizontal_min);
  axis_at(first.vertical_max, first.vertical_min, last.vertical_max, last.vertical_min, t, w.vertical_max,
          w.vertical_min);
  return w;
}

}  // namespace host
