// The vector kernel on AVX-512: two vectors of eight lanes.
#include <immintrin.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

struct Isa {
  static constexpr int width = 8;
  typedef double D __attribute__((vector_size(64)));
  typedef int64_t I __attribute__((vector_size(64)));
  typedef float F __attribute__((vector_size(32)));
  static D round_single(D v) { return __builtin_convertvector(__builtin_convertvector(v, F), D); }
  static unsigned lane_bits(I m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m); }
};

}  // namespace

void run_avx512(Job& job) { run_lanes<Isa, 2>(job); }
void step_avx512(StepLanes& s) { step_lanes<Isa>(s); }

}  // namespace fractal::simd
