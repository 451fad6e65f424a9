// The vector kernel's work and its exactness argument, stated once for every variant. Shared by the
// driver (baseline code) and the variants, each compiled for its own instruction set: only plain data,
// constants and declarations here.
//
// Why a vector step in double gives the 8087's stored singles. Every operand is a single, and a
// double holds a single exactly. x*x, y*y and (x+x)*y have at most 48 significant bits and lie
// between 2^-298 and 2^257, so they are exact in double as in the 80-bit format. Only the sums round.
// Let M be a midpoint between two adjacent singles (every such M is a double, and an 80-bit value).
// A value stores as the single nearest to it; two values store alike when no M lies between them and
// neither is an M.
//
// - y' = p + ci, with p = (x+x)*y exact: t = round53(s) and v = round64(s) of the same exact sum s.
//   Rounding is monotone and M is representable in both formats, so neither rounding moves s across
//   an M; t lands on an M only when s lies within half a double's unit of it, and so does v. So when
//   t is not an M, t and v store alike: the proof is "t is not a midpoint", one comparison.
// - x' = (xx - yy) + cr: two roundings each way, and the first may differ (the difference D rounds
//   to 53 bits in double, to 64 bits on the 8087). With u53 = 2^-53 and u64 = 2^-64 the 80-bit v and
//   the double t differ by at most u53 |D| + u53 |t| + u64 |v|, below error_bound * (|D| + |t|). The
//   nearest midpoint M to t is found from t's bits (its bits below a single's last bit set to the
//   half), and t - M is exact (same binade). When |t - M| > d >= 2 * |v - t|, v lies on t's side of M;
//   and since the next midpoint beyond t on the far side lies at least a quarter of a single's unit
//   away (half of one at a binade's bottom, where the units below halve), and |t - M| is at most half
//   of one, d < |t - M| keeps v short of it too: the factor 2 is binade_factor. d is computed as
//   margin * (|D| + |t|), whose sum rounds down by at most u53, plus a floor (below).
// - A single's unit is 2^29 of a double's only for normal singles. Below 2^-126 (denormal singles)
//   the check must fail: for x' the floor denormal_floor exceeds every |t - M| there; y' is taken
//   only at zero (exact) or at 2^-126 and above. The stored single is then t rounded at that bit, in
//   integers: (bits + half) with the tail cleared, never a tie since t is not an M.
// - m = x'x' + y'y' only feeds the test m < modulus. With B the value midway between the modulus and
//   the single below it, the stored m is below the modulus exactly when the 80-bit m is below B (a tie
//   at B goes to the modulus, whose significand is even). The double mm and the 80-bit m are two
//   roundings of the same exact sum and B is a double, so as for y' neither crosses B: mm below B
//   means m below B, mm above B means m above it, and only mm = B is left undecided. No margin.
// - Overflow, the only exception a finite step can raise, needs a stored value of 2^128 or more:
//   when mm < store_limit no store overflows. A lane goes on only with mm below B (at most about
//   32,767), so only lanes that end are asked.
// A lane whose step fails any check is redone on the build's exact arithmetic (exact_iteration), as
// the one-pixel kernel does it, so every exception and every rounding that the checks cannot decide
// is left to that path. The argument needs every product and sum rounded on its own: the build's
// -ffp-contract=off keeps the compiler from fusing them into multiply-adds.
#pragma once

#include <cstdint>

namespace fractal::simd {

inline constexpr double double_unit = 0x1p-53;    // the largest relative rounding error of a double
inline constexpr double extended_unit = 0x1p-64;  // the same for the 80-bit format
// |v - t| < error_bound * (|D| + |t|) for x'.
inline constexpr double error_bound = double_unit + 2 * extended_unit;
// d must reach twice the error: v stays on t's side of the nearest midpoint and short of the next.
inline constexpr double binade_factor = 2;
inline constexpr double margin = 0x1p-51;
// The computed d = margin * (|D| + |t|) has its sum rounded down by at most double_unit.
static_assert(margin * (1 - double_unit) >= binade_factor * error_bound, "the margin covers twice the error");
// A denormal single's t lies within 2^28 units of 2^-179 of a midpoint: at most 2^-151.
inline constexpr double denormal_floor = 0x1p-151;
inline constexpr double smallest_normal = 0x1p-126;  // the smallest normal single
inline constexpr double store_limit = 0x1p127;
// A double's bits below a single's last bit, and the half of a single's unit among them.
inline constexpr int64_t single_tail = (int64_t{1} << 29) - 1;
inline constexpr int64_t single_half = int64_t{1} << 28;

// The pixels a variant computes, queued by the driver: the starts (z and c as doubles, every pixel
// taking a first iteration), the pixel's key (its slot for the count, times 2^count_bits), and idle
// (0, or an infinity for the padding the driver adds once no pixel is left: such a lane computes
// forever and never ends). Each array has room for a vector's lanes beyond queue_end, which a variant
// may read. Plain data with no constructor of its own: the variants' code and the baseline code share it.
struct Job {
  double boundary;           // B: mm below it proves m below the modulus, above it proves m is not
  double limit;              // the iteration limit
  double margin;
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

// B is the value midway between the modulus and the single below it: the stored m is below the
// modulus exactly when the 80-bit m is below B. The margin is x''s.
static inline void set_bounds(Job& job, double boundary, double margin) {
  job.margin = margin;
  job.boundary = boundary;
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

// Each variant's vectors and their lanes.
inline constexpr int avx512_vectors = 3, avx512_lanes = 8 * avx512_vectors;
inline constexpr int avx2_vectors = 4, avx2_lanes = 4 * avx2_vectors;
inline constexpr int sse2_vectors = 4, sse2_lanes = 2 * sse2_vectors;
inline constexpr int neon_vectors = 4, neon_lanes = 2 * neon_vectors;
inline constexpr int wasm_vectors = 4, wasm_lanes = 2 * wasm_vectors;

void run_avx512(Job& job);
void run_avx2(Job& job);
void run_sse2(Job& job);
void step_avx512(StepLanes& s);
void step_avx2(StepLanes& s);
void step_sse2(StepLanes& s);
// The step alone over the variant's lanes, `steps` times; returns a sum of the lanes so that nothing
// is left out.
double loop_avx512(int64_t steps);
double loop_avx2(int64_t steps);
double loop_sse2(int64_t steps);
void run_neon(Job& job);
void step_neon(StepLanes& s);
double loop_neon(int64_t steps);
void run_wasm(Job& job);
void step_wasm(StepLanes& s);
double loop_wasm(int64_t steps);

}  // namespace fractal::simd
