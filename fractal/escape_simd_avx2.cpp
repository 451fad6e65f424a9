// The vector kernel on AVX2: four vectors of four lanes.
#include <immintrin.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

struct Isa {
  static constexpr int width = 4;
  typedef double D __attribute__((vector_size(32)));
  typedef int64_t I __attribute__((vector_size(32)));
  static unsigned round_pairs(D x_low, D x_high, D y_low, D y_high, D& x, D& y) {
    const __m128 xl = _mm256_cvtpd_ps((__m256d)x_low), xh = _mm256_cvtpd_ps((__m256d)x_high);
    const __m128 yl = _mm256_cvtpd_ps((__m256d)y_low), yh = _mm256_cvtpd_ps((__m256d)y_high);
    const __m128i same =
        _mm_and_si128(_mm_cmpeq_epi32((__m128i)xl, (__m128i)xh), _mm_cmpeq_epi32((__m128i)yl, (__m128i)yh));
    x = (D)_mm256_cvtps_pd(xl);
    y = (D)_mm256_cvtps_pd(yl);
    return static_cast<unsigned>(_mm_movemask_ps((__m128)same));
  }
  static unsigned lane_bits(I m) { return static_cast<unsigned>(_mm256_movemask_pd((__m256d)m)); }
};

}  // namespace

void run_avx2(Job& job) { run_lanes<Isa, 4>(job); }
void step_avx2(StepLanes& s) { step_lanes<Isa>(s); }

}  // namespace fractal::simd
