// The escape-time iteration of one pixel, as a pure function of the drawing's parameters and the
// pixel's indices: no platform call, no shared state, so it may run on any thread and in any order
// while the pixels are still plotted, and the keyboard polled, in drawing order.
//
// The arithmetic is that of the 8087 coprocessor: every variable a single, every operation evaluated
// with a 64-bit significand and rounded to nearest even, rounded to single only where a value is
// stored. On x86-64 the host's own x87 unit does it; elsewhere an exact software model does.
#pragma once

#include <cstdint>

#include "fractal/extended_real.hpp"

// VELDRIX_SOFTWARE_ARITHMETIC builds the model in on any host, to try it where an x87 exists. The
// 16-bit DOS build (i386 code, a 10-byte long double in 12) computes on the PC's own coprocessor.
#if ((defined(__x86_64__) && __SIZEOF_LONG_DOUBLE__ == 16) || (defined(__i386__) && __SIZEOF_LONG_DOUBLE__ == 12)) && \
    __LDBL_MANT_DIG__ == 64 && !defined(VELDRIX_SOFTWARE_ARITHMETIC)
#define VELDRIX_HAS_X87 1
#else
#define VELDRIX_HAS_X87 0
#endif

namespace fractal {

// The exceptions that end the program when raised: those the control word leaves unmasked.
inline constexpr uint8_t trappable_flags = flag_invalid | flag_zero_divide | flag_overflow;

struct EscapeParameters {
  bool julia = false;  // false: z starts at 0 and c is the pixel; true: z starts at the pixel, c is (p, q)
  int16_t iteration_limit = 0;
  int16_t modulus = 0;            // the bound on the stored x*x + y*y
  float horizontal_min = 0.0f;    // the value at column 0
  float vertical_min = 0.0f;      // the value at row 0
  float column_step = 0.0f;
  float row_step = 0.0f;
  float p = 0.0f, q = 0.0f;       // the Julia constant
  uint8_t trap_flags = 0;         // exceptions that stop the computation where they are raised
};

struct EscapeResult {
  int16_t count = 0;
  // Exceptions raised (invalid, division by zero, overflow). When one of trap_flags is among them the
  // pixel stopped at that operation, and it is the only one of trap_flags here.
  uint8_t flags = 0;
};

struct EscapeSteps {
  float column_step = 0.0f;
  float row_step = 0.0f;
  uint8_t flags = 0;  // as in EscapeResult
};

// A pixel's point of the plane: (P, Q) for a Mandelbrot set, (X, Y) for a Julia set.
struct PixelPoint {
  float a = 0.0f;     // across: the column's value
  float b = 0.0f;     // down: the row's value
  uint8_t flags = 0;  // as in EscapeResult
};

// The width of a column and the height of a row: (max - min) / 718 and / 346.
EscapeSteps escape_steps(float horizontal_max, float horizontal_min, float vertical_max, float vertical_min,
                         uint8_t trap_flags);
EscapeResult escape_count(const EscapeParameters& parameters, int16_t column, int16_t row);
// The point the pixel's iteration starts from, computed as every kernel computes it (on the model,
// trap_flags stopping nothing), for a caller that maps dots of the picture to the plane.
PixelPoint pixel_point(const EscapeParameters& parameters, int16_t column, int16_t row);
// How escape_counts computes: lanes of doubles checked against the exact arithmetic, on the best
// instruction set the processor has (simd) or in portable C++ (portable), lanes interleaved on the
// x87 (x87), or the software model one pixel at a time (model). Every one gives the same results;
// where a kernel does not exist in the build or on the processor, the next one in that order that
// does computes.
enum class Kernel : uint8_t { simd, portable, x87, model };
// The kernel for every escape_counts call without one; simd unless another is set.
void use_kernel(Kernel kernel);
Kernel kernel_in_use();

// The results of pixel_count pixels in drawing order from first_pixel on (pixel i is column i / 348,
// row i % 348), each as escape_count gives it, computed several at a time.
void escape_counts(const EscapeParameters& parameters, int32_t first_pixel, int32_t pixel_count,
                   EscapeResult* results);
void escape_counts(Kernel kernel, const EscapeParameters& parameters, int32_t first_pixel, int32_t pixel_count,
                   EscapeResult* results);

// Runs of pixels handed out one after another, for a caller that wants a whole picture computed as
// fast as one thread can rather than one range: a vector kernel keeps its lanes busy across runs,
// taking pixels of the next run while the last pixels of the run before are still computing.
class RunSource {
 public:
  enum class Next : uint8_t { run, none, stop };
  // Gives the next run: its first pixel, its pixel count (1 to max_run_pixels) and where its results
  // go. none: every run has been given; stop: the results are no longer wanted.
  virtual Next next_run(int32_t& first_pixel, int32_t& pixel_count, EscapeResult*& results) = 0;
  // Every result of the run that begins at first_pixel is in. Runs may end in any order.
  virtual void run_done(int32_t first_pixel) = 0;

 protected:
  ~RunSource() = default;
};
inline constexpr int32_t max_run_pixels = 512;

// Every run of the source, each pixel as escape_count gives it, until it has none or says stop.
void escape_counts(Kernel kernel, const EscapeParameters& parameters, RunSource& runs);

// The two ways of computing it; escape_count uses the x87 where there is one and the model to find
// the operation of a trapped exception.
EscapeSteps escape_steps_model(float horizontal_max, float horizontal_min, float vertical_max,
                               float vertical_min, uint8_t trap_flags);
EscapeResult escape_count_model(const EscapeParameters& parameters, int16_t column, int16_t row);
#if VELDRIX_HAS_X87
// On the x87 with every exception masked: flags are what the status word collected, and trap_flags
// stop nothing.
EscapeSteps escape_steps_x87(float horizontal_max, float horizontal_min, float vertical_max,
                             float vertical_min);
EscapeResult escape_count_x87(const EscapeParameters& parameters, int16_t column, int16_t row);
#endif

}  // namespace fractal
