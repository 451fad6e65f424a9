// The windows the benchmarks draw: the worked Mandelbrot window, and a deep zoom in the seahorse
// valley 1e-5 wide in the screen's proportions; with their parameters as the programs make them.
#pragma once

#include <cstdint>
#include <string>

#include "fractal/drawing_parameters.hpp"

namespace bench {

struct Workload {
  std::string name;
  int16_t limit;
  float horizontal_max, horizontal_min, vertical_max, vertical_min;
};

inline Workload worked_window(int16_t limit) {
  return Workload{"worked/" + std::to_string(limit), limit, 1.0f, -2.0f, 1.25f, -1.25f};
}

inline Workload deep_zoom() {
  const float a = -0.743643f, b = 0.1318255f, width = 1e-5f, height = width * 346 / 718;
  return Workload{"deep/32767", 32767, a + width / 2, a - width / 2, b + height / 2, b - height / 2};
}

// The Mandelbrot window of the workload at modulus 4, as a drawing has it.
inline fractal::DrawingWindow window_of(const Workload& w) {
  fractal::DrawingWindow window;
  window.iteration_limit = w.limit;
  window.modulus = 4;
  window.horizontal_max = w.horizontal_max, window.horizontal_min = w.horizontal_min;
  window.vertical_max = w.vertical_max, window.vertical_min = w.vertical_min;
  return window;
}

// The drawing's parameters, with no exception trapped.
inline fractal::EscapeParameters parameters_of(const Workload& w) {
  return fractal::drawing_parameters(window_of(w), 0).parameters;
}

}  // namespace bench
