// Where a drawing takes the results of its pixels from. The renderer asks for every pixel in drawing
// order on the program thread, and plots and polls between the asks; an engine may compute pixels
// ahead of it, anywhere, as long as each result is the one escape_count gives.
#pragma once

#include <cstdint>

#include "fractal/escape_kernel.hpp"

namespace fractal {

class PixelEngine {
 public:
  virtual ~PixelEngine() = default;
  // A drawing with these parameters (steps and trap flags set) starts.
  virtual void begin(const EscapeParameters& parameters) = 0;
  // The pixel's result. Pixels are asked for in drawing order, column by column, each from row 0 down;
  // the drawing may stop asking at any pixel.
  virtual EscapeResult result(int16_t column, int16_t row) = 0;
  // The results of the whole column, rows 0 to 347, once they are all in; nullptr from an engine that
  // computes each pixel only when it is asked for (then result gives them one by one).
  virtual const EscapeResult* column_results(int16_t column) {
    (void)column;
    return nullptr;
  }
  // The drawing is over, complete or not. When this returns nothing computes for it any more.
  virtual void end() noexcept = 0;
};

// The engine that drawings use: the one installed, or one that computes each pixel when it is asked for.
PixelEngine& pixel_engine();
// Installs an engine that outlives every drawing made with it; nullptr goes back to the one-pixel engine.
void install_pixel_engine(PixelEngine* engine);

}  // namespace fractal
