// The vector kernel on aarch64's Advanced SIMD (NEON), which every aarch64 processor has: four
// vectors of two lanes.
#include <arm_neon.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

typedef double D2 __attribute__((vector_size(16)));
typedef int64_t I2 __attribute__((vector_size(16)));

struct Isa : VectorIsa<2, D2, I2> {
  // Lane k's mask bit: the top bit of each 64-bit lane, shifted into place.
  static unsigned bits(I2 m) {
    const uint64x2_t top = vshrq_n_u64(vreinterpretq_u64_s64(static_cast<int64x2_t>(m)), 63);
    return static_cast<unsigned>(vgetq_lane_u64(top, 0) | (vgetq_lane_u64(top, 1) << 1));
  }
};

}  // namespace

static_assert(Isa::width * neon_vectors == neon_lanes);

void run_neon(Job& job) { run_lanes<Isa, neon_vectors>(job); }
void step_neon(StepLanes& s) { step_lanes<Isa>(s); }
double loop_neon(int64_t steps) { return step_loop<Isa, neon_vectors>(steps); }

}  // namespace fractal::simd
