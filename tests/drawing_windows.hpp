// Drawing windows for the renderer's tests: the windows as typed, the parameters the renderer derives
// from them, and the keys that type them.
#pragma once

#include <cstdio>
#include <string>

#include "exact_model.hpp"
#include "fractal/escape_kernel.hpp"

inline exact::Window mandelbrot_window(int16_t limit, int16_t modulus, float pmax, float pmin, float qmax, float qmin) {
  exact::Window w;
  w.iteration_limit = limit;
  w.modulus = modulus;
  w.horizontal_max = pmax, w.horizontal_min = pmin, w.vertical_max = qmax, w.vertical_min = qmin;
  return w;
}

inline exact::Window julia_window(int16_t limit, int16_t modulus, float xmax, float xmin, float ymax, float ymin,
                                  float p, float q) {
  exact::Window w = mandelbrot_window(limit, modulus, xmax, xmin, ymax, ymin);
  w.julia = true;
  w.p = p, w.q = q;
  return w;
}

// A window `width` wide centred on (a, b), with the screen's proportions.
inline exact::Window zoom(bool julia, int16_t limit, float a, float b, float width, float p = 0, float q = 0) {
  float h = width * 346 / 718;
  return julia ? julia_window(limit, 4, a + width / 2, a - width / 2, b + h / 2, b - h / 2, p, q)
               : mandelbrot_window(limit, 4, a + width / 2, a - width / 2, b + h / 2, b - h / 2);
}

inline const exact::Window worked_mandelbrot = mandelbrot_window(21, 4, 1, -2, 1.25f, -1.25f);
inline const exact::Window worked_julia = julia_window(30, 4, 2, -2, 1.5f, -1.5f, -1, 0);

inline fractal::EscapeParameters parameters_of(const exact::Window& w, uint8_t trap_flags = 0) {
  fractal::EscapeParameters p;
  p.julia = w.julia;
  p.iteration_limit = w.iteration_limit;
  p.modulus = w.modulus;
  p.horizontal_min = w.horizontal_min;
  p.vertical_min = w.vertical_min;
  p.p = w.p, p.q = w.q;
  fractal::EscapeSteps s = fractal::escape_steps(w.horizontal_max, w.horizontal_min, w.vertical_max,
                                                 w.vertical_min, trap_flags);
  p.column_step = s.column_step;
  p.row_step = s.row_step;
  p.trap_flags = trap_flags;
  return p;
}

inline std::string number(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.9g", static_cast<double>(v));  // reads back as the same single
  return s;
}

// What the user types for the action: its key, the limits, the window, then the save answer.
inline std::string keys_for(const exact::Window& w, const std::string& save = "n") {
  std::string k = std::string(w.julia ? "j" : "m") + std::to_string(w.iteration_limit) + "\n" +
                  std::to_string(w.modulus) + "\n" + number(w.horizontal_max) + "\n" + number(w.horizontal_min) +
                  "\n" + number(w.vertical_max) + "\n" + number(w.vertical_min) + "\n";
  if (w.julia) k += number(w.p) + "\n" + number(w.q) + "\n";
  return k + save;
}
