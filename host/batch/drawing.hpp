// One drawing without the dialogue: the window as typed, every pixel column by column from the pixel
// engine, plotted into page 0 of the current machine as VELDRIX's drawing leaves it, so that the page
// saved from it is the file VELDRIX saves for the same typed values.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fractal/drawing_parameters.hpp"
#include "fractal/pixel_engine.hpp"

namespace host {

using DrawingWindow = fractal::DrawingWindow;

enum class DrawingEnd { done, stopped, exception };

struct DrawingOutcome {
  DrawingEnd end = DrawingEnd::done;
  uint8_t exception = 0;    // the exception that ended the drawing (invalid, zero divide or overflow)
  uint64_t iterations = 0;  // the iterations of the pixels drawn
  int columns = 0;          // columns drawn whole
  std::vector<uint8_t> page;  // page 0 as the drawing left it: 32,768 bytes
};

// Called every `listener_pixels` pixels (six times a column, the last at the column's end) with the
// pixels drawn and the iterations so far; false stops the drawing there.
inline constexpr int listener_pixels = 58;
using ProgressListener = std::function<bool(int pixels, uint64_t iterations)>;

// Draws the window under the program's control word 0332h: an invalid operation, a division by zero
// or an overflow ends the drawing at the pixel that raises it, which is not plotted. Needs a
// pc::Machine, whose card is switched to graphics as the drawing switches it; the page drawn is the
// outcome's (the card's memory keeps the cleared page). `meanwhile`, when given, runs on the calling
// thread once the engine is at the drawing and before the first pixel is plotted, so that what the
// caller readies beside the drawing costs the engine's workers no time.
DrawingOutcome draw_window(const DrawingWindow& window, fractal::PixelEngine& engine, const ProgressListener& listener,
                           const std::function<void()>& meanwhile = {});

// The cause VELDRIX's run-time names for an exception: "Domain.", "Singularity (or div by zero)." or
// "Overflow.".
const char* exception_cause(uint8_t exception);

}  // namespace host
