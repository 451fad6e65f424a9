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
  // The browser's compiler would interleave the four vectors' steps, holding more values at once than
  // the processor has vector registers. Each vector's new z stored before the next vector's step
  // keeps the steps in order, one vector after another, and the processor overlaps them by itself:
  // drawings 3% to 5% faster in Chromium.
  static void stepped(D2& x, D2& y) { asm volatile("" : : "r"(&x), "r"(&y) : "memory"); }
};

}  // namespace

static_assert(Isa::width * wasm_vectors == wasm_lanes);

void run_wasm(Job& job) { run_lanes<Isa, wasm_vectors>(job); }
void step_wasm(StepLanes& s) { step_lanes<Isa>(s); }
double loop_wasm(int64_t steps) { return step_loop<Isa, wasm_vectors>(steps); }

}  // namespace fractal::simd
