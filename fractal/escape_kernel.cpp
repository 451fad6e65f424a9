/*
 * Computes the step sizes, the escape count and the start point of single pixels in one of two
 * arithmetics, the host's x87 unit or the software model. The templates hold the sequence of
 * operations once, so both give the same values. The model can stop at a trapped exception, while
 * the x87 path only reports what was raised by the end. The entry points without a suffix try the
 * x87 first, where it is built in, and fall back to the model.
 */
#include "fractal/escape_kernel.hpp"

#include "fractal/escape_iteration.hpp"
#include "fractal/x87.hpp"
#include "pc/screen_geometry.hpp"

namespace fractal {

namespace {

// The order of operations is in escape_iteration.hpp; the step sizes are computed only here.

template <class Arithmetic>
EscapeSteps steps_with(Arithmetic& a, float horizontal_max, float horizontal_min, float vertical_max,
                       float vertical_min) {
  EscapeSteps s;
  const auto one = a.load(int16_t{1});
  const auto width = a.sub(a.load(horizontal_max), a.load(horizontal_min));
  const auto columns = a.sub(a.load(int16_t{pc::graphics_width - 1}), one);  // 718: column 718 lies on the maximum
  // The width stays in extended precision until this store: 3e38 - (-3e38) exceeds a single, yet
  // the quotient, about 8.4e35, fits.
  s.column_step = a.store(a.div(width, columns));
  // A trap in the column step leaves row_step at 0; the x87 arithmetic never reports a stop and
  // computes both.
  if (a.stopped()) return s;
  const auto height = a.sub(a.load(vertical_max), a.load(vertical_min));
  const auto rows = a.sub(a.load(int16_t{pc::graphics_height - 1}), one);  // 346
  s.row_step = a.store(a.div(height, rows));
  return s;
}

// The bound is strict: with modulus 4 and c = (2, 0), the first iteration stores m = 4, 4 < 4
// fails, and the count is 1.
template <class Arithmetic>
int16_t count_with(Arithmetic& a, const EscapeParameters& p, int16_t column, int16_t row) {
  Orbit o = start_orbit(a, p, column, row);
  if (a.stopped()) return 0;
  const auto modulus = a.load(p.modulus);
  const auto two = a.load(int16_t{2});
  while (orbit_goes_on(a, o, modulus, p.iteration_limit)) {
    iterate_orbit(a, o, two);
    // The iteration that trapped has already been counted.
    if (a.stopped()) break;
  }
  return o.count;
}

}  // namespace

EscapeSteps escape_steps_model(float horizontal_max, float horizontal_min, float vertical_max,
                               float vertical_min, uint8_t trap_flags) {
  ModelArithmetic a(trap_flags);
  EscapeSteps s = steps_with(a, horizontal_max, horizontal_min, vertical_max, vertical_min);
  // Read last: after a stop, these are the flags as they stood at the trapping operation.
  s.flags = a.flags();
  return s;
}

EscapeResult escape_count_model(const EscapeParameters& parameters, int16_t column, int16_t row) {
  ModelArithmetic a(parameters.trap_flags);
  EscapeResult r;
  r.count = count_with(a, parameters, column, row);
  r.flags = a.flags();
  return r;
}

PixelPoint pixel_point(const EscapeParameters& parameters, int16_t column, int16_t row) {
  ModelArithmetic a(0);
  PixelPoint point = point_with(a, parameters, column, row);
  point.flags = a.flags();
  return point;
}

#if VELDRIX_HAS_X87
EscapeSteps escape_steps_x87(float horizontal_max, float horizontal_min, float vertical_max,
                             float vertical_min) {
  X87MaskedScope scope;
  X87Arithmetic a;
  EscapeSteps s = steps_with(a, horizontal_max, horizontal_min, vertical_max, vertical_min);
  s.flags = scope.raised();
  return s;
}

EscapeResult escape_count_x87(const EscapeParameters& parameters, int16_t column, int16_t row) {
  X87MaskedScope scope;
  X87Arithmetic a;
  EscapeResult r;
  r.count = count_with(a, parameters, column, row);
  r.flags = scope.raised();
  return r;
}
#endif

// The x87 runs with every exception masked; when it collected one that traps, the model computes
// the pixel again and stops at the operation that raised it.
EscapeSteps escape_steps(float horizontal_max, float horizontal_min, float vertical_max, float vertical_min,
                         uint8_t trap_flags) {
#if VELDRIX_HAS_X87
  EscapeSteps s = escape_steps_x87(horizontal_max, horizontal_min, vertical_max, vertical_min);
  if (!(s.flags & trap_flags)) return s;
#endif
  return escape_steps_model(horizontal_max, horizontal_min, vertical_max, vertical_min, trap_flags);
}

EscapeResult escape_count(const EscapeParameters& parameters, int16_t column, int16_t row) {
#if VELDRIX_HAS_X87
  EscapeResult r = escape_count_x87(parameters, column, row);
  // An overflow with only invalid trapped keeps the x87 result, flag included.
  if (!(r.flags & parameters.trap_flags)) return r;
#endif
  return escape_count_model(parameters, column, row);
}

}  // namespace fractal
