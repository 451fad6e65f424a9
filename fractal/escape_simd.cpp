// The vector kernel's driver, in baseline code: the processor's variants, the vector unit's settings,
// the pixels' starts and the exact redo of a step, both on the build's own arithmetic.
#include "fractal/escape_simd.hpp"

#include <cmath>
#include <initializer_list>

#include "fractal/escape_iteration.hpp"
#include "fractal/x87.hpp"

#ifndef VELDRIX_SIMD
#define VELDRIX_SIMD 0  // the vector kernel is built on x86-64 only
#endif
#if VELDRIX_SIMD
#include <xmmintrin.h>
#endif

namespace fractal {

namespace simd {

bool exact_iteration(float& x, float& y, float cr, float ci, Job& job) {
#if VELDRIX_HAS_X87
  X87Arithmetic a;  // inside the driver's X87MaskedScope, which collects the exceptions
#else
  ModelArithmetic a(0);
#endif
  Orbit o;
  o.x = x, o.y = y, o.cr = cr, o.ci = ci;
  iterate_orbit(a, o, a.load(int16_t{2}));
  x = o.x;
  y = o.y;
  const bool below = a.less(a.load(o.m), a.load(job.modulus));
#if !VELDRIX_HAS_X87
  job.flags |= a.flags();
#endif
  return below;
}

}  // namespace simd

namespace {

using simd::set_bounds;

#if VELDRIX_SIMD
// The vector conversions to single must round to nearest and keep denormals, whatever the caller's
// settings: flush-to-zero and denormals-are-zero are turned off here for the kernel's duration.
class MxcsrScope {
 public:
  MxcsrScope() : saved_(_mm_getcsr()) {
    if ((saved_ & mxcsr_settings_mask) != mxcsr_settings) _mm_setcsr((saved_ & ~mxcsr_settings_mask) | mxcsr_settings);
  }
  ~MxcsrScope() {
    if ((saved_ & mxcsr_settings_mask) != mxcsr_settings) _mm_setcsr(saved_);
  }
  MxcsrScope(const MxcsrScope&) = delete;
  MxcsrScope& operator=(const MxcsrScope&) = delete;

 private:
  uint32_t saved_;
};

using Run = void (*)(simd::Job&);
Run run_of(SimdVariant variant) {
  switch (variant) {
    case SimdVariant::avx512: return simd::run_avx512;
    case SimdVariant::avx2: return simd::run_avx2;
    default: return simd::run_sse2;
  }
}

// Pixels per job: their starts sit on the stack.
constexpr int32_t job_pixels = 512;

template <class Arithmetic>
bool counts_with(Arithmetic& a, Run run, const EscapeParameters& p, int32_t first_pixel, int32_t pixel_count,
                 EscapeResult* results, double margin) {
  float x[job_pixels], y[job_pixels], cr[job_pixels], ci[job_pixels];
  int16_t counts[job_pixels];
  const auto modulus = a.load(p.modulus);
  simd::Job job{};
  job.start_x = x, job.start_y = y, job.start_cr = cr, job.start_ci = ci, job.counts = counts;
  set_bounds(job, p.modulus > 0 ? simd_boundary(p.modulus) : 0, margin);
  job.limit = p.iteration_limit;
  job.modulus = p.modulus;
  for (int32_t done = 0; done < pixel_count; done += job_pixels) {
    const int32_t n = pixel_count - done < job_pixels ? pixel_count - done : job_pixels;
    bool goes_on = false;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t pixel = first_pixel + done + i;
      Orbit o = start_orbit(a, p, static_cast<int16_t>(pixel / column_pixels),
                            static_cast<int16_t>(pixel % column_pixels));
      x[i] = o.x, y[i] = o.y, cr[i] = o.cr, ci[i] = o.ci;
      counts[i] = 0;
      goes_on = orbit_goes_on(a, o, modulus, p.iteration_limit);  // the same for every pixel: m and count 0
    }
    job.pixel_count = n;
    if (goes_on) run(job);
    for (int32_t i = 0; i < n; ++i) results[done + i] = EscapeResult{counts[i], 0};
  }
  return !(job.flags & trappable_flags);
}
#endif

}  // namespace

const char* simd_variant_name(SimdVariant variant) {
  switch (variant) {
    case SimdVariant::avx512: return "avx512";
    case SimdVariant::avx2: return "avx2";
    default: return "sse2";
  }
}

bool simd_variant_built(SimdVariant) { return VELDRIX_SIMD != 0; }

bool simd_variant_runs(SimdVariant variant) {
#if VELDRIX_SIMD
  switch (variant) {
    case SimdVariant::avx512: return __builtin_cpu_supports("avx512f");
    case SimdVariant::avx2: return __builtin_cpu_supports("avx2");
    default: return true;  // part of x86-64
  }
#else
  (void)variant;
  return false;
#endif
}

bool best_simd_variant(SimdVariant& variant) {
  static const int best = [] {
    for (SimdVariant v : simd_variants)
      if (simd_variant_runs(v)) return static_cast<int>(v);
    return -1;
  }();
  if (best < 0) return false;
  variant = static_cast<SimdVariant>(best);
  return true;
}

double simd_boundary(int16_t modulus) {
  const float m = static_cast<float>(modulus);
  return (static_cast<double>(m) + static_cast<double>(std::nextafter(m, 0.0f))) / 2;
}

bool escape_counts_simd(SimdVariant variant, const EscapeParameters& parameters, int32_t first_pixel,
                        int32_t pixel_count, EscapeResult* results, double margin) {
#if VELDRIX_SIMD
  if (has_nan(parameters)) return false;  // without one, the redo collects every invalid operation
  MxcsrScope mxcsr;
#if VELDRIX_HAS_X87
  X87MaskedScope scope;
  X87Arithmetic a;
  return counts_with(a, run_of(variant), parameters, first_pixel, pixel_count, results, margin) && !scope.raised();
#else
  ModelArithmetic a(0);
  return counts_with(a, run_of(variant), parameters, first_pixel, pixel_count, results, margin) && !a.flags();
#endif
#else
  (void)variant, (void)parameters, (void)first_pixel, (void)pixel_count, (void)results, (void)margin;
  return false;
#endif
}

void simd_step(SimdVariant variant, simd::StepLanes& lanes) {
#if VELDRIX_SIMD
  MxcsrScope mxcsr;
  switch (variant) {
    case SimdVariant::avx512: simd::step_avx512(lanes); break;
    case SimdVariant::avx2: simd::step_avx2(lanes); break;
    default: simd::step_sse2(lanes); break;
  }
#else
  (void)variant, (void)lanes;
#endif
}

}  // namespace fractal
