// The vector kernel on WebAssembly's 128-bit SIMD, which every browser of the last years has: four
// vectors of two lanes.
#include <wasm_simd128.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

typedef double D2 __attribute__((vector_size(16)));
typedef int64_t I2 __attribute__((vector_size(16)));

struct Isa : VectorIsa<2, D2, I2> {
  static unsigned bits(I2 m) { return static_cast<unsigned>(wasm_i64x2_bitmask(static_cast<v128_t>(m))); }
};

}  // namespace

static_assert(Isa::width * wasm_vectors == wasm_lanes);

void run_wasm(Job& job) { run_lanes<Isa, wasm_vectors>(job); }
void step_wasm(StepLanes& s) { step_lanes<Isa>(s); }
double loop_wasm(int64_t steps) { return step_loop<Isa, wasm_vectors>(steps); }

}  // namespace fractal::simd
