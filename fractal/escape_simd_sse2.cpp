// The vector kernel on SSE2, which every x86-64 processor has: three vectors of two lanes.
#include <emmintrin.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

struct Isa {
  static constexpr int width = 2;
  typedef double D __attribute__((vector_size(16)));
  typedef int64_t I __attribute__((vector_size(16)));
  static D round_single(D v) { return (D)_mm_cvtps_pd(_mm_cvtpd_ps((__m128d)v)); }
  static unsigned lane_bits(I m) { return static_cast<unsigned>(_mm_movemask_pd((__m128d)m)); }
};

}  // namespace

void run_sse2(Job& job) { run_lanes<Isa, 3>(job); }
void step_sse2(StepLanes& s) { step_lanes<Isa>(s); }

}  // namespace fractal::simd
