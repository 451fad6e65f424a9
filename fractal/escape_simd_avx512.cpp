// The vector kernel on AVX-512: three vectors of eight lanes.
#include <immintrin.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

struct Isa {
  static constexpr int width = 8;
  typedef double D __attribute__((vector_size(64)));
  typedef int64_t I __attribute__((vector_size(64)));
  // The zero-masking conversions, with every lane selected: the plain ones warn of their undefined fill.
  static unsigned round_pairs(D x_low, D x_high, D y_low, D y_high, D& x, D& y) {
    const __m256 xl = _mm512_maskz_cvtpd_ps(0xFF, (__m512d)x_low), xh = _mm512_maskz_cvtpd_ps(0xFF, (__m512d)x_high);
    const __m256 yl = _mm512_maskz_cvtpd_ps(0xFF, (__m512d)y_low), yh = _mm512_maskz_cvtpd_ps(0xFF, (__m512d)y_high);
    const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32((__m256i)xl, (__m256i)xh),
                                          _mm256_cmpeq_epi32((__m256i)yl, (__m256i)yh));
    x = (D)_mm512_maskz_cvtps_pd(0xFF, xl);
    y = (D)_mm512_maskz_cvtps_pd(0xFF, yl);
    return static_cast<unsigned>(_mm256_movemask_ps((__m256)same));
  }
  static unsigned lane_bits(I m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m); }
};

}  // namespace

void run_avx512(Job& job) { run_lanes<Isa, 3>(job); }
void step_avx512(StepLanes& s) { step_lanes<Isa>(s); }

}  // namespace fractal::simd
