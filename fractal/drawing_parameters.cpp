/*
 * Copies the window's typed values into the escape parameters and reduces its maxima to a step per
 * column and row.
 */
#include "fractal/drawing_parameters.hpp"

namespace fractal {

DrawingParameters drawing_parameters(const DrawingWindow& window, uint8_t trap_flags) {
  DrawingParameters d;
  EscapeParameters& p = d.parameters;
  p.julia = window.julia;
  p.iteration_limit = window.iteration_limit;
  p.modulus = window.modulus;
  p.horizontal_min = window.horizontal_min;
  p.vertical_min = window.vertical_min;
  p.p = window.p;
  p.q = window.q;
  p.trap_flags = trap_flags;
  const EscapeSteps steps =
      escape_steps(window.horizontal_max, window.horizontal_min, window.vertical_max, window.vertical_min, trap_flags);
  p.column_step = steps.column_step;
  p.row_step = steps.row_step;
  // Kept outside the parameters: p.trap_flags says which exceptions stop a computation, not which
  // were raised.
  d.step_flags = steps.flags;
  return d;
}

}  // namespace fractal
