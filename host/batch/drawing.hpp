// One drawing without the dialogue: the window as typed, every pixel column by column from the pixel
// engine, plotted into page 0 of the current machine as VELDRIX's drawing leaves it, so that the page
// saved from it is the file VELDRIX saves for the same typed values.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fractal/pixel_engine.hpp"

namespace host {

struct DrawingWindow {
  bool julia = false;
  int16_t iteration_limit = 0;
  int16_t modulus = 0;
  float horizontal_max = 0.0f, horizontal_min = 0.0f;  // Pmax and Pmin, or Xmax and Xmin
  float vertical_max = 0.0f, vertical_min = 0.0f;      // Qmax and Qmin, or Ymax and Ymin
  float p = 0.0f, q = 0.0f;                            // the Julia constant
};

enum class DrawingEnd { done, stopped, exception };

struct DrawingOutcome {
  DrawingEnd end = DrawingEnd::done;
  uint8_t exception = 0;    // the exception that ended the drawing (invalid, zero divide or overflow)
  uint64_t iterations = 0;  // the iterations of the pixels drawn
  int columns = 0;          // columns drawn whole
  std::vector<uint8_t> page;  // page 0 as the drawing left it: 32,768 bytes
};

// Called after each column with the columns drawn and the iterations so far; false stops the drawing.
using ColumnListener = std::function<bool(int columns, uint64_t iterations)>;

// Draws the window under the program's control word 0332h: an invalid operation, a division by zero
// or an overflow ends the drawing at the pixel that raises it, which is not plotted. Needs a
// pc::Machine; its page 0 and the card are left as the drawing left them.
DrawingOutcome draw_window(const DrawingWindow& window, fractal::PixelEngine& engine, const ColumnListener& listener);

// The cause VELDRIX's run-time names for an exception: "Domain.", "Singularity (or div by zero)." or
// "Overflow.".
const char* exception_cause(uint8_t exception);

}  // namespace host
