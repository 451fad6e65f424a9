// The windows a zoom types, from the drawing shown: a box of its dots mapped to the plane as the
// drawing maps its pixels (each dot's point computed in the same single-precision steps from the
// same parameters), twice the window around its centre, and the window that draws given parameters.
#pragma once

#include <optional>

#include "fractal/drawing_parameters.hpp"
#include "fractal/escape_kernel.hpp"

namespace host {

// A box of the picture's dots, its edges included: columns 0-719, rows 0-347 from the top.
struct DotBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const DotBox&) const = default;
};
// A box thinner than this (in either direction) is a click, not a zoom.
inline constexpr int least_box_dots = 4;

// The window whose drawing spans the box: the maximum and minimum across are the points of its
// rightmost and leftmost columns, down those of its bottom and top rows, so that the new picture
// shows the box the same way up; the limit, the modulus and the Julia constant stay. None for a
// box thinner than least_box_dots or a point that is no finite number.
std::optional<fractal::DrawingWindow> box_window(const fractal::EscapeParameters& parameters, DotBox box);

// Twice as wide and as high around the same centre; none when a value leaves the single range.
std::optional<fractal::DrawingWindow> zoomed_out(const fractal::DrawingWindow& window);

// The typed window that draws these parameters pixel for pixel: the minimums as they are, each
// maximum a value that gives the same step, the shortest in text of those near the point the
// drawing puts at column 718 (row 346).
fractal::DrawingWindow window_of(const fractal::EscapeParameters& parameters);

// Whether the window, typed, draws with exactly these parameters (the trap flags aside).
bool draws_with(const fractal::DrawingWindow& window, const fractal::EscapeParameters& parameters);

}  // namespace host
