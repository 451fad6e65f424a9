// The vector kernel on AVX2: four vectors of four lanes.
#include <immintrin.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

typedef double D4 __attribute__((vector_size(32)));
typedef int64_t I4 __attribute__((vector_size(32)));

struct Isa : VectorIsa<4, D4, I4> {
  static unsigned bits(I4 m) { return static_cast<unsigned>(_mm256_movemask_pd((__m256d)m)); }
};

}  // namespace

static_assert(Isa::width * avx2_vectors == avx2_lanes);

void run_avx2(Job& job) { run_lanes<Isa, avx2_vectors>(job); }
void step_avx2(StepLanes& s) { step_lanes<Isa>(s); }
double loop_avx2(int64_t steps) { return step_loop<Isa, avx2_vectors>(steps); }

}  // namespace fractal::simd
