// Drawing windows for the renderer's tests: the windows as typed, the parameters the renderer derives
// from them, and the keys that type them.
#pragma once

#include <cmath>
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

// Whole pictures that every kernel must compute as the one-pixel kernel does: the worked examples,
// deep zooms, mirrored and repeated windows, extreme moduli and limits, denormal steps, values that
// overflow (masked and trapped) and NaN and infinite parameters.
constexpr uint8_t trapped = fractal::trappable_flags;

struct PictureCase {
  const char* what;
  exact::Window window;
  uint8_t trap_flags;
};

inline const PictureCase picture_cases[] = {
    {"worked Mandelbrot", worked_mandelbrot, 0},
    {"worked Julia", worked_julia, 0},
    {"even limit", mandelbrot_window(20, 4, 1, -2, 1.25f, -1.25f), 0},
    {"seahorse valley 1e-5 wide", zoom(false, 40, -0.743643f, 0.1318255f, 1e-5f), 0},
    {"near the top 1e-5 wide", zoom(false, 40, -0.1010963f, 0.9562865f, 1e-5f), 0},
    {"the needle 2e-5 wide", zoom(false, 40, -1.7490811f, 0.0f, 2e-5f), 0},
    {"Julia fixed point 1e-5 wide", zoom(true, 40, -0.618034f, 0.0f, 1e-5f, -1, 0), 0},
    {"Julia other fixed point 1e-5 wide", zoom(true, 40, 1.618034f, 0.0f, 1e-5f, -1, 0), 0},
    {"mirrored on both axes", mandelbrot_window(50, 4, -0.75f, -0.70f, 0.05f, 0.15f), 0},
    {"mirrored columns", mandelbrot_window(50, 4, -2, 1, 1.25f, -1.25f), 0},
    {"mirrored Julia", julia_window(40, 4, -1.5f, 1.5f, -1, 1, -0.8f, 0.156f), 0},
    {"one column repeated", mandelbrot_window(30, 4, -0.5f, -0.5f, 1, -1), 0},
    {"modulus 32767", mandelbrot_window(60, 32767, 1, -2, 1.25f, -1.25f), 0},
    {"Julia modulus 30000", julia_window(40, 30000, 2, -2, 1.5f, -1.5f, 0.285f, 0.01f), 0},
    {"modulus 1, limit 2", mandelbrot_window(2, 1, 1, -2, 1.25f, -1.25f), 0},
    {"limit 0", mandelbrot_window(0, 4, 1, -2, 1.25f, -1.25f), 0},
    {"modulus -3", julia_window(30, -3, 2, -2, 1.5f, -1.5f, -1, 0), 0},
    {"denormal steps", mandelbrot_window(20, 4, 1e-38f, -1e-38f, 1e-39f, -1e-39f), 0},
    {"huge, masked", mandelbrot_window(8, 4, 3e38f, -3e38f, 1e30f, -1e30f), 0},
    {"huge, trapped", mandelbrot_window(8, 4, 3e38f, -3e38f, 1e30f, -1e30f), trapped},
    {"huge Julia, masked", julia_window(6, 4, 1e10f, -1e10f, 1e5f, -1e5f, 3e38f, -3e38f), 0},
    {"huge Julia, trapped", julia_window(6, 4, 1e10f, -1e10f, 1e5f, -1e5f, 3e38f, -3e38f), trapped},
    {"overflow from column 430 on", julia_window(1, 4, 7.18e9f, 0, 0, 0, 0, 0), trapped},
    {"an infinite minimum", mandelbrot_window(1, 4, 1, -INFINITY, 1.25f, -1.25f), trapped},
    // No pixel iterates, but forming the points still raises: a's store overflows at column 719, b's
    // at row 347, a column's product is 0 x infinity; and with one iteration, m's store at once.
    {"limit 0, a overflows at column 719", mandelbrot_window(0, 4, 3.4028e38f, 3.0e38f, 1, -1), trapped},
    {"limit 0, a overflows, masked", mandelbrot_window(0, 4, 3.4028e38f, 3.0e38f, 1, -1), 0},
    {"limit 0, b overflows at row 347", mandelbrot_window(0, 4, 1, -1, 3.4028e38f, 3.0e38f), trapped},
    {"modulus -5, a overflows at column 719", mandelbrot_window(9, -5, 3.4028e38f, 3.0e38f, 1, -1), trapped},
    {"limit 0, 0 x infinity", mandelbrot_window(0, 4, INFINITY, -2, 1.25f, -1.25f), trapped},
    {"Julia, limit 0, a overflows at column 719", julia_window(0, 4, 3.4028e38f, 3.0e38f, 1, -1, 0, 0), trapped},
    {"limit 1, m overflows at the first pixel", mandelbrot_window(1, 4, 3.4028e38f, 3.0e38f, 1, -1), trapped},
    {"a NaN constant, masked", julia_window(10, 4, 2, -2, 1.5f, -1.5f, NAN, 0), 0},
    {"a NaN constant, trapped", julia_window(10, 4, 2, -2, 1.5f, -1.5f, NAN, 0), trapped},
};

