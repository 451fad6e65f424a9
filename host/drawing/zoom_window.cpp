/*
 * Computes the windows that a zoom types and recovers a window from the parameters of a drawing. A
 * box takes its bounds from the drawing's own pixel points, and zooming out widens the bounds
 * directly. The parameters hold a minimum and a step for each axis but no maximum, so window_of
 * searches for a maximum that gives the step again. Steps and minimums are compared bit for bit,
 * because the slightest difference in them could change pixels.
 */
#include "host/drawing/zoom_window.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

#include "pc/screen_geometry.hpp"

namespace host {

namespace {

using fractal::DrawingWindow;
using fractal::EscapeParameters;

// The steps divide the window by 718 columns and 346 rows: column 718 and row 346 lie on the maximums.
constexpr int16_t last_column = pc::graphics_width - 2, last_row = pc::graphics_height - 2;

// Unlike ==, this tells 0 from -0 and finds a NaN equal to itself when the bits agree.
bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Copies what a zoom leaves alone; the four bounds are still to be filled in by the caller.
DrawingWindow window_keeping(const EscapeParameters& p) {
  DrawingWindow w;
  w.julia = p.julia;
  w.iteration_limit = p.iteration_limit;
  w.modulus = p.modulus;
  w.p = p.p;
  w.q = p.q;
  return w;
}

// The maximum of one axis that gives `step` from `min` (step_of tells the step a maximum gives):
// the point at the last column or row rounded to ever finer powers of ten, then the singles next to
// it, the first that gives the step; the point itself when none does.
float axis_max(float min, float step, float last_point, const std::function<float(float)>& step_of) {
  const auto fits = [&](float x) { return std::isfinite(x) && same_bits(step_of(x), step); };
  if (!std::isfinite(last_point) || !std::isfinite(min)) return last_point;
  if (fits(min)) return min;  // a window of no width
  const double width = std::fabs(static_cast<double>(last_point) - min);
  const double largest = std::max(width, static_cast<double>(std::fabs(last_point)));
  // The powers of ten run from above the larger of the width and the last point down to nine
  // places below the width's leading digit. With a minimum of -2 and a last point of 1 the units
  // go from 100 to 1e-9: 100 and 10 both round the point to 0, which gives another step, and 1
  // rounds it to 1, which is returned if its step fits.
  const int coarsest = static_cast<int>(std::ceil(std::log10(largest))) + 1;
  const int finest = static_cast<int>(std::floor(std::log10(width))) - 9;
  for (int e = coarsest; e >= finest; --e) {
    const long double unit = std::pow(10.0L, e);
    float x = static_cast<float>(std::roundl(last_point / unit) * unit);
    if (x == 0.0f) x = 0.0f;  // written "0", not "-0"
    if (fits(x)) return x;
  }
  float below = last_point, above = last_point;
  if (fits(last_point)) return last_point;
  // The last point carries the rounding of the pixel computation, so the maximum sought may be a
  // neighbouring single. Four are tried on each side, the nearest first and the lower before the
  // higher.
  for (int k = 0; k < 4; ++k) {
    below = std::nextafter(below, -HUGE_VALF);
    above = std::nextafter(above, HUGE_VALF);
    if (fits(below)) return below;
    if (fits(above)) return above;
  }
  return last_point;
}

}  // namespace

std::optional<DrawingWindow> box_window(const EscapeParameters& parameters, DotBox box) {
  const auto clamp = [](int v, int limit) { return static_cast<int16_t>(std::clamp(v, 0, limit - 1)); };
  // Sorted and brought inside the picture before the size is measured, so a box hanging over an
  // edge counts only with its part inside.
  const int16_t left = clamp(std::min(box.left, box.right), pc::graphics_width);
  const int16_t right = clamp(std::max(box.left, box.right), pc::graphics_width);
  const int16_t top = clamp(std::min(box.top, box.bottom), pc::graphics_height);
  const int16_t bottom = clamp(std::max(box.top, box.bottom), pc::graphics_height);
  // Both edges belong to the box, hence the + 1: columns 10 to 13 are four dots and just enough.
  if (right - left + 1 < least_box_dots || bottom - top + 1 < least_box_dots) return std::nullopt;
  const fractal::PixelPoint first = fractal::pixel_point(parameters, left, top);
  const fractal::PixelPoint last = fractal::pixel_point(parameters, right, bottom);
  DrawingWindow w = window_keeping(parameters);
  w.horizontal_max = last.a;
  w.horizontal_min = first.a;
  w.vertical_max = last.b;
  w.vertical_min = first.b;
  for (float v : {w.horizontal_max, w.horizontal_min, w.vertical_max, w.vertical_min})
    if (!std::isfinite(v)) return std::nullopt;
  return w;
}

std::optional<DrawingWindow> zoomed_out(const DrawingWindow& window) {
  DrawingWindow w = window;
  // max' = centre + (max - min), min' = centre - (max - min): one rounding, to single.
  const auto widen = [](float far, float near) { return static_cast<float>(1.5L * far - 0.5L * near); };
  // A maximum of 1 and a minimum of -2 become 1.5 + 1 = 2.5 and -3 - 0.5 = -3.5: the width grows
  // from 3 to 6 and the centre stays at -0.5. Each line reads the old window, not w, whose maximum
  // has already changed when the minimum is computed.
  w.horizontal_max = widen(window.horizontal_max, window.horizontal_min);
  w.horizontal_min = widen(window.horizontal_min, window.horizontal_max);
  w.vertical_max = widen(window.vertical_max, window.vertical_min);
  w.vertical_min = widen(window.vertical_min, window.vertical_max);
  for (float v : {w.horizontal_max, w.horizontal_min, w.vertical_max, w.vertical_min})
    if (!std::isfinite(v)) return std::nullopt;
  return w;
}

// The minimums are copied unchanged, as each pixel's point starts from them; only the maximums
// have to be found.
DrawingWindow window_of(const EscapeParameters& p) {
  DrawingWindow w = window_keeping(p);
  w.horizontal_min = p.horizontal_min;
  w.vertical_min = p.vertical_min;
  const fractal::PixelPoint last = fractal::pixel_point(p, last_column, last_row);
  // Each axis is searched alone: the other one gets the fixed bounds 1 and 0, since its step is
  // not read.
  w.horizontal_max = axis_max(p.horizontal_min, p.column_step, last.a, [&](float x) {
    return fractal::escape_steps_model(x, p.horizontal_min, 1.0f, 0.0f, 0).column_step;
  });
  w.vertical_max = axis_max(p.vertical_min, p.row_step, last.b, [&](float y) {
    return fractal::escape_steps_model(1.0f, 0.0f, y, p.vertical_min, 0).row_step;
  });
  return w;
}

// Puts the window through the same conversion that a typed drawing gets and compares the results,
// not the bounds: two windows with different maximums still match when their steps agree. P and Q
// count only for a Julia set.
bool draws_with(const DrawingWindow& window, const EscapeParameters& p) {
  const EscapeParameters d = fractal::drawing_parameters(window, 0).parameters;
  return d.julia == p.julia && d.iteration_limit == p.iteration_limit && d.modulus == p.modulus &&
         same_bits(d.horizontal_min, p.horizontal_min) && same_bits(d.vertical_min, p.vertical_min) &&
         same_bits(d.column_step, p.column_step) && same_bits(d.row_step, p.row_step) &&
         (!p.julia || (same_bits(d.p, p.p) && same_bits(d.q, p.q)));
}

}  // namespace host
