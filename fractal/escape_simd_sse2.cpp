// The vector kernel on SSE2, which every x86-64 processor has: four vectors of two lanes.
#include <emmintrin.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

struct Isa {
  static constexpr int width = 2;
  typedef double D __attribute__((vector_size(16)));
  typedef int64_t I __attribute__((vector_size(16)));
  // The two singles sit in the low half; the high half is zero in all four.
  static unsigned round_pairs(D x_low, D x_high, D y_low, D y_high, D& x, D& y) {
    const __m128 xl = _mm_cvtpd_ps((__m128d)x_low), xh = _mm_cvtpd_ps((__m128d)x_high);
    const __m128 yl = _mm_cvtpd_ps((__m128d)y_low), yh = _mm_cvtpd_ps((__m128d)y_high);
    const __m128i same =
        _mm_and_si128(_mm_cmpeq_epi32((__m128i)xl, (__m128i)xh), _mm_cmpeq_epi32((__m128i)yl, (__m128i)yh));
    x = (D)_mm_cvtps_pd(xl);
    y = (D)_mm_cvtps_pd(yl);
    return static_cast<unsigned>(_mm_movemask_ps((__m128)same)) & 3;
  }
  static unsigned lane_bits(I m) { return static_cast<unsigned>(_mm_movemask_pd((__m128d)m)); }
};

}  // namespace

void run_sse2(Job& job) { run_lanes<Isa, 4>(job); }
void step_sse2(StepLanes& s) { step_lanes<Isa>(s); }

}  // namespace fractal::simd
