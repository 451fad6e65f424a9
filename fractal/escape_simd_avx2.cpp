// The vector kernel on AVX2: two vectors of four lanes.
#include <immintrin.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

struct Isa {
  static constexpr int width = 4;
  typedef double D __attribute__((vector_size(32)));
  typedef int64_t I __attribute__((vector_size(32)));
  static D round_single(D v) { return (D)_mm256_cvtps_pd(_mm256_cvtpd_ps((__m256d)v)); }
  static unsigned lane_bits(I m) { return static_cast<unsigned>(_mm256_movemask_pd((__m256d)m)); }
};

}  // namespace

void run_avx2(Job& job) { run_lanes<Isa, 2>(job); }
void step_avx2(StepLanes& s) { step_lanes<Isa>(s); }

}  // namespace fractal::simd
