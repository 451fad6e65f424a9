// The verified step in portable C++: plain doubles, no intrinsics. The lanes' state sits in small
// arrays indexed only by constants in the hot loop, so the compiler keeps it in registers and may
// step the lanes side by side on whatever vector unit the target has (SSE2 on x86-64, NEON on
// aarch64), or one by one where it has none. The check is verified_step.hpp's, on plain doubles; a
// step it cannot prove is redone on the exact arithmetic given: the x87 where the build has
// one, else the software model.
#include <cstdint>

#include "fractal/double_unit.hpp"
#include "fractal/escape_iteration.hpp"
#include "fractal/escape_simd.hpp"
#include "fractal/verified_step.hpp"
#include "fractal/x87.hpp"

// The proof counts the roundings of a 53-bit significand: doubles must be evaluated as doubles, not
// in the x87's registers (as 16- and 32-bit x86 code does).
#if __FLT_EVAL_METHOD__ == 0
#define VELDRIX_PORTABLE_KERNEL 1
#else
#define VELDRIX_PORTABLE_KERNEL 0
#endif

namespace fractal {

#if VELDRIX_PORTABLE_KERNEL
namespace {

constexpr int lanes = portable_lanes;
constexpr double idle_count = -1e300;  // an idle lane's count, which never reaches the limit

// The verified step on one lane: plain doubles, a lane's mask 0 or 1 in an integer as wide as the
// lane. On doubles and their bits alone, so that the lanes vectorize.
struct Scalar {
  using D = double;
  using I = int64_t;
  using M = int64_t;
  static I bits_of(D v) { return __builtin_bit_cast(int64_t, v); }
  static D double_of(I v) { return __builtin_bit_cast(double, v); }
  static M less(D a, D b) { return a < b; }
  static M greater(D a, D b) { return a > b; }
  static M equal(D a, D b) { return a == b; }
  static M not_equal(D a, D b) { return a != b; }
  static M at_least(D a, D b) { return a >= b; }
};
using Stepped = simd::Stepped<Scalar>;

inline Stepped lane_step(double x, double y, double cr, double ci, double boundary, double margin) {
  return simd::verified_step<Scalar>(x, y, cr, ci, boundary, margin);
}

struct Lanes {
  double x[lanes], y[lanes], cr[lanes], ci[lanes], count[lanes];
};

// One step of every lane from (x, y) into (xn, yn); whether some lane has an event: its new z not
// proven, its m not proven below the modulus, or its count at the limit, which it reaches when the
// step's number `step` is `left` (the same for every lane, so no count is stored per step).
inline bool step_all(const double* x, const double* y, const double* cr, const double* ci, const double* left,
                     double step, double boundary, double margin, double* xn, double* yn) {
  // Each lane's verdict as a double, 0 when it goes on, gathered after the loop: every value in the
  // loop is then a double or a double's mask, and the lanes vectorize.
  double ends[lanes];
  for (int k = 0; k < lanes; ++k) {
    const Stepped n = lane_step(x[k], y[k], cr[k], ci[k], boundary, margin);
    xn[k] = n.x, yn[k] = n.y;
    const bool goes_on = n.proven & n.below & (step < left[k]);
    ends[k] = goes_on ? 0.0 : 1.0;
  }
  int64_t event = 0;
  for (int k = 0; k < lanes; ++k) event |= Scalar::bits_of(ends[k]);
  return event != 0;
}

// Steps every lane until a step leaves some lane with an event. That last step is taken by every
// lane: the old z goes to old_x, old_y, the new z and count to s.
void step_until_event(Lanes& s, double* old_x, double* old_y, double boundary, double margin, double limit) {
  // Two buffers in turn, so that no step copies the new z over the old.
  double x[2][lanes], y[2][lanes], left[lanes];
  for (int k = 0; k < lanes; ++k) x[0][k] = s.x[k], y[0][k] = s.y[k], left[k] = limit - s.count[k];
  double step = 1;
  int now = 0;
  for (;; step += 2) {
    if (step_all(x[0], y[0], s.cr, s.ci, left, step, boundary, margin, x[1], y[1])) break;
    if (step_all(x[1], y[1], s.cr, s.ci, left, step + 1, boundary, margin, x[0], y[0])) {
      step += 1;
      now = 1;
      break;
    }
  }
  for (int k = 0; k < lanes; ++k) {
    old_x[k] = x[now][k], old_y[k] = y[now][k];
    s.x[k] = x[1 - now][k], s.y[k] = y[1 - now][k], s.count[k] += step;
  }
}

// The counts of a run of pixels, the starts and the redone steps on the exact arithmetic `a`
// (inside the caller's scope for it). Returns false when a parameter is a NaN or an exception that
// traps was raised: the caller then computes the pixels one by one.
template <class Arithmetic>
bool counts_with(Arithmetic& a, const EscapeParameters& p, int32_t first_pixel, int32_t pixel_count,
                 EscapeResult* results, double margin, int64_t& steps_redone) {
  if (!takes_iterations(p)) {
    counts_without_iterations(a, p, first_pixel, pixel_count, results);
    return true;
  }
  const auto modulus = a.load(p.modulus);
  const auto two = a.load(int16_t{2});
  const double boundary = simd::modulus_boundary(p.modulus);
  const double limit = p.iteration_limit;

  Lanes s;
  double old_x[lanes], old_y[lanes];
  int32_t slot[lanes];  // the lane's pixel, relative to first_pixel; -1 when the lane is idle
  int32_t next = 0, busy = 0;
  auto start = [&](int lane) {
    if (next < pixel_count) {
      const int32_t pixel = first_pixel + next;
      const Orbit o = start_orbit(a, p, static_cast<int16_t>(pixel / column_pixels),
                                  static_cast<int16_t>(pixel % column_pixels));
      s.x[lane] = o.x, s.y[lane] = o.y, s.cr[lane] = o.cr, s.ci[lane] = o.ci;
      s.count[lane] = 0;
      slot[lane] = next++;
      ++busy;
    } else {  // z = 0.5 with c = 0.25 stays put exactly, every step proven
      s.x[lane] = 0.5, s.y[lane] = 0, s.cr[lane] = 0.25, s.ci[lane] = 0;
      s.count[lane] = idle_count;
      slot[lane] = -1;
    }
  };
  for (int lane = 0; lane < lanes; ++lane) start(lane);

  while (busy > 0) {
    step_until_event(s, old_x, old_y, boundary, margin, limit);
    for (int lane = 0; lane < lanes; ++lane) {
      if (slot[lane] < 0) continue;
      // The lane's step again, to tell whether it has an event.
      const Stepped n = lane_step(old_x[lane], old_y[lane], s.cr[lane], s.ci[lane], boundary, margin);
      if (n.proven && n.below && s.count[lane] < limit) continue;
      bool goes_on;
      if (simd::step_proven<Scalar>(n, boundary)) {
        goes_on = n.below && s.count[lane] < limit;
      } else {
        ++steps_redone;
        Orbit o;
        o.x = static_cast<float>(old_x[lane]), o.y = static_cast<float>(old_y[lane]);
        o.cr = static_cast<float>(s.cr[lane]), o.ci = static_cast<float>(s.ci[lane]);
        iterate_orbit(a, o, two);
        s.x[lane] = o.x, s.y[lane] = o.y;
        goes_on = a.less(a.load(o.m), modulus) && s.count[lane] < limit;
      }
      if (goes_on) continue;
      results[slot[lane]] = EscapeResult{static_cast<int16_t>(s.count[lane]), 0};
      --busy;
      start(lane);
    }
  }
  return true;
}

}  // namespace
#endif

bool portable_kernel_built() { return VELDRIX_PORTABLE_KERNEL != 0; }

bool escape_counts_portable(PortableRedo redo, const EscapeParameters& parameters, int32_t first_pixel,
                            int32_t pixel_count, EscapeResult* results, int64_t* steps_redone, double margin) {
  int64_t redone = 0;
  bool computed = false;
#if VELDRIX_PORTABLE_KERNEL
  if (!has_nan(parameters)) {  // without one, the redo collects every invalid operation
    DoubleUnitScope unit;
#if VELDRIX_HAS_X87
    if (redo == PortableRedo::build) {
      X87MaskedScope scope;
      X87Arithmetic a;
      computed = counts_with(a, parameters, first_pixel, pixel_count, results, margin, redone) && !scope.raised();
    }
#endif
    if (redo == PortableRedo::model || !VELDRIX_HAS_X87) {
      ModelArithmetic a(0);
      computed = counts_with(a, parameters, first_pixel, pixel_count, results, margin, redone) &&
                 !(a.flags() & trappable_flags);
    }
  }
#else
  (void)redo, (void)parameters, (void)first_pixel, (void)pixel_count, (void)results, (void)margin;
#endif
  if (steps_redone) *steps_redone += redone;
  return computed;
}

bool escape_counts_portable(const EscapeParameters& parameters, RunSource& runs) {
  if (has_nan(parameters) || parameters.modulus <= 0 || parameters.iteration_limit <= 0) return false;
  int32_t first = 0, count = 0;
  EscapeResult* results = nullptr;
  while (runs.next_run(first, count, results) == RunSource::Next::run) {
    const bool computed = escape_counts_portable(PortableRedo::build, parameters, first, count, results);
    if (!computed)  // which pixel raised the exception is for the one-pixel kernel to find
      for (int32_t i = 0; i < count; ++i) {
        const int32_t pixel = first + i;
        results[i] = escape_count(parameters, static_cast<int16_t>(pixel / column_pixels),
                                  static_cast<int16_t>(pixel % column_pixels));
      }
    runs.run_done(first);
    if (!computed) return false;
  }
  return true;
}

void portable_step(simd::StepLanes& lanes_in) {
#if VELDRIX_PORTABLE_KERNEL
  DoubleUnitScope unit;
  const double boundary = lanes_in.boundary;
  for (int k = 0; k < simd::StepLanes::lanes; ++k) {
    const Stepped n =
        lane_step(lanes_in.x[k], lanes_in.y[k], lanes_in.cr[k], lanes_in.ci[k], boundary, lanes_in.margin);
    lanes_in.x_next[k] = static_cast<float>(n.x);
    lanes_in.y_next[k] = static_cast<float>(n.y);
    lanes_in.below[k] = n.below;
    lanes_in.checked[k] = simd::step_proven<Scalar>(n, boundary);
  }
#else
  (void)lanes_in;
#endif
}

double portable_step_loop(int64_t steps) {
  double sum = 0;
#if VELDRIX_PORTABLE_KERNEL
  DoubleUnitScope unit;
  // Lanes that never end: z = 0.5 with c = 0.25 stays put exactly.
  double x[lanes], y[lanes], cr[lanes], ci[lanes];
  for (int k = 0; k < lanes; ++k) x[k] = 0.5, y[k] = 0, cr[k] = 0.25, ci[k] = 0;
  const double boundary = 3.9999;
  for (int64_t i = 0; i < steps; ++i) {
    int64_t failed = 0;
    for (int k = 0; k < lanes; ++k) {
      const Stepped n = lane_step(x[k], y[k], cr[k], ci[k], boundary, simd::margin);
      failed |= !(n.proven & n.below);
      x[k] = n.x, y[k] = n.y;
    }
    if (failed) break;
  }
  for (int k = 0; k < lanes; ++k) sum += x[k] + y[k];
#else
  (void)steps;
#endif
  return sum;
}

}  // namespace fractal
