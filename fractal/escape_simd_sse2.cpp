// The vector kernel on SSE2, which every x86-64 processor has: four vectors of two lanes.
#include <emmintrin.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

typedef double D2 __attribute__((vector_size(16)));
typedef int64_t I2 __attribute__((vector_size(16)));

struct Isa : VectorIsa<2, D2, I2> {
  static unsigned bits(I2 m) { return static_cast<unsigned>(_mm_movemask_pd((__m128d)m)); }
};

}  // namespace

static_assert(Isa::width * sse2_vectors == sse2_lanes);

void run_sse2(Job& job) { run_lanes<Isa, sse2_vectors>(job); }
void step_sse2(StepLanes& s) { step_lanes<Isa>(s); }
double loop_sse2(int64_t steps) { return step_loop<Isa, sse2_vectors>(steps); }

}  // namespace fractal::simd
