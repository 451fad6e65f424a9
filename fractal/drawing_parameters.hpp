// A drawing's parameters from its window: the steps from the window, the values at column 0 and
// row 0, and the Julia constant. VELDRIX's drawing and veldrix-render's batch drawing both build
// them here, so that the same typed values give the same pixels.
#pragma once

#include <cstdint>

#include "fractal/escape_kernel.hpp"

namespace fractal {

// The values a drawing is asked for, as typed.
struct DrawingWindow {
  bool julia = false;
  int16_t iteration_limit = 0;
  int16_t modulus = 0;
  float horizontal_max = 0.0f, horizontal_min = 0.0f;  // Pmax and Pmin, or Xmax and Xmin
  float vertical_max = 0.0f, vertical_min = 0.0f;      // Qmax and Qmin, or Ymax and Ymin
  float p = 0.0f, q = 0.0f;                            // the Julia constant
};

struct DrawingParameters {
  EscapeParameters parameters;
  uint8_t step_flags = 0;  // the exceptions raised computing the steps, as in EscapeSteps
};

// The escape parameters of every pixel of the window, with trap_flags as the exceptions that stop a
// computation where they are raised (those the program's control word leaves unmasked).
DrawingParameters drawing_parameters(const DrawingWindow& window, uint8_t trap_flags);

}  // namespace fractal
