// The vector kernel's work and its exactness bounds. Shared by the driver (baseline code) and the
// variants, each compiled for its own instruction set: only plain data and declarations here.
//
// Why a vector step in double gives the 8087's stored singles. Every operand is a single, and a
// double holds a single exactly. x*x, y*y and (x+x)*y have at most 48 significant bits and lie
// between 2^-298 and 2^257, so they are exact in double as in the 80-bit format, and every sum of
// them is a multiple of 2^-298: no double result is ever denormal. Only the sums round:
// - x' = (xx - yy) + cr. The 80-bit value v that the 8087 rounds to single, and the double t, each
//   come from two roundings (64-bit and 53-bit significands): |v - t| < error_bound * (|xx - yy| + |t|).
// - y' = p + ci, one rounding each way: |v - t| < error_bound * |t|.
// With d = margin * that sum (a margin of four, which also covers the rounding of t - d and t + d),
// v lies between t - d and t + d. Rounding to single is monotone, so when t - d and t + d round to
// the same single, v rounds to it too: that single is the stored value.
// - m = x'x' + y'y' only feeds the test m < modulus. With B the value midway between the modulus and
//   the single below it, the stored m is below the modulus exactly when the 80-bit m is below B (a tie
//   at B goes to the modulus, whose significand is even). The double mm differs from the 80-bit m by
//   less than error_bound * mm, so mm below low = B (1 - margin) or above high = B (1 + margin)
//   decides which side of B the 80-bit m is on.
// - Overflow, the only exception a finite step can raise, needs a stored value of 2^128 or more:
//   when mm < store_limit no store overflows. An infinite or NaN value fails that test.
// A lane whose step fails any check is redone on the build's exact arithmetic (exact_iteration), as
// the one-pixel kernel does it, so every exception and every rounding that the checks cannot decide
// is left to that path. The argument needs every product and sum rounded on its own: the build's
// -ffp-contract=off keeps the compiler from fusing them into multiply-adds.
#pragma once

#include <cstdint>

namespace fractal::simd {

inline constexpr double error_bound = 0x1p-52;
inline constexpr double margin = 0x1p-50;
inline constexpr double store_limit = 0x1p127;

// A run of pixels, each with its start (z and c as singles), all of which take a first iteration.
// Plain data with no constructor of its own: the variants' code and the baseline code share it.
struct Job {
  int32_t pixel_count;
  const float* start_x;
  const float* start_y;
  const float* start_cr;
  const float* start_ci;
  int16_t* counts;           // out: the count of each pixel
  double low, high;          // B (1 - margin) and B (1 + margin), as set_bounds gives them
  double limit;              // the iteration limit
  int16_t modulus;
  double margin;
  uint8_t flags;             // exceptions raised in exact_iteration on the software arithmetic
};

// B is the value midway between the modulus and the single below it: the stored m is below the
// modulus exactly when the 80-bit m is below B.
static inline void set_bounds(Job& job, double boundary, double margin) {
  job.margin = margin;
  job.low = boundary * (1 - margin);
  job.high = boundary * (1 + margin);
}

// One iteration of z = (x, y) with c = (cr, ci) on the build's exact arithmetic, in the one-pixel
// kernel's order; returns whether the new stored m is below the modulus.
bool exact_iteration(float& x, float& y, float cr, float ci, Job& job);

// One step of up to `lanes` lanes, as a variant takes it, for tests of the check itself. Made only
// by baseline code; the variants take it by reference.
struct StepLanes {
  static constexpr int lanes = 16;
  float x[lanes] = {}, y[lanes] = {}, cr[lanes] = {}, ci[lanes] = {};
  double boundary = 0;
  double margin = simd::margin;
  // Out: the new z and the bound test where the check passed; checked false where the step must be redone.
  float x_next[lanes] = {}, y_next[lanes] = {};
  bool below[lanes] = {}, checked[lanes] = {};
};

void run_avx512(Job& job);
void run_avx2(Job& job);
void run_sse2(Job& job);
void step_avx512(StepLanes& s);
void step_avx2(StepLanes& s);
void step_sse2(StepLanes& s);

}  // namespace fractal::simd
