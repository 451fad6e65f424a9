// What the vector kernel's driver (baseline code) and its variants (each compiled for its own
// instruction set) share: the job a variant computes, a step of given lanes for the tests, and each
// variant's lanes and entry points. Only plain data, constants and declarations here.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "fractal/verified_step.hpp"

namespace fractal::simd {

// The pixels a variant computes, queued by the driver: the starts (z and c as doubles, every pixel
// taking a first iteration), the pixel's key (its slot for the count, times 2^count_bits), and idle
// (0, or an infinity for the padding the driver adds once no pixel is left: such a lane computes
// forever and never ends). Each array has room for a vector's lanes beyond queue_end, which a variant
// may read. Plain data with no constructor of its own: the variants' code and the baseline code share it.
struct Job {
  double boundary;           // modulus_boundary: mm below it proves m below the modulus, above it not
  double limit;              // the iteration limit
  double margin;             // the check's on x' (verified_step.hpp)
  int16_t modulus;
  uint8_t flags;             // exceptions raised in exact_iteration on the software arithmetic
  bool stop;                 // set by the driver: leave at once, results no longer wanted

  const double *queue_x, *queue_y, *queue_cr, *queue_ci, *queue_idle, *queue_key;
  int32_t queue_next, queue_end;  // the entries not yet taken
  int32_t queued;                 // the pixels (not idle entries) queued so far
  bool exhausted;                 // no pixel is left to queue: the entries after them are idle
  // Makes at least `wanted` entries wait in the queue (padding with idle ones when no pixel is left);
  // may move the entries and reset queue_next.
  void (*fill)(Job& job, int32_t wanted);

  int16_t* counts;     // out: by slot
  int32_t* remaining;  // by slot >> run_shift: pixels of that run not yet counted
  // Every pixel of the run (slot >> run_shift) is counted.
  void (*run_done)(Job& job, int32_t run);
  void* driver;        // the driver's own state
};
inline constexpr int run_shift = 9;  // runs of up to 512 pixels
// A count (at most 32,767) below a slot's bits: key + count is a whole number below 2^30, exact in a double.
inline constexpr int count_bits = 15;
inline constexpr int32_t count_mask = (1 << count_bits) - 1;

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

// Each variant's vectors and their lanes.
inline constexpr int avx512_vectors = 3, avx512_lanes = 8 * avx512_vectors;
inline constexpr int avx2_vectors = 4, avx2_lanes = 4 * avx2_vectors;
inline constexpr int neon_vectors = 4, neon_lanes = 2 * neon_vectors;
inline constexpr int wasm_vectors = 4, wasm_lanes = 2 * wasm_vectors;
// The most lanes of any variant, for which the driver's tables are sized.
inline constexpr int max_lanes = [] {
  int most = 0;
  for (int lanes : {avx512_lanes, avx2_lanes, neon_lanes, wasm_lanes}) most = lanes > most ? lanes : most;
  return most;
}();
// A variant hands the counts of ended lanes over to the driver once this many wait (or after a
// while): until then their runs are not done.
inline constexpr int log_flush_entries = 16;

void run_avx512(Job& job);
void run_avx2(Job& job);
void step_avx512(StepLanes& s);
void step_avx2(StepLanes& s);
// The step alone over the variant's lanes, `steps` times; returns a sum of the lanes so that nothing
// is left out.
double loop_avx512(int64_t steps);
double loop_avx2(int64_t steps);
void run_neon(Job& job);
void step_neon(StepLanes& s);
double loop_neon(int64_t steps);
void run_wasm(Job& job);
void step_wasm(StepLanes& s);
double loop_wasm(int64_t steps);

}  // namespace fractal::simd
