// The vector kernel on AVX2: four vectors of four lanes. Lanes are expanded and compressed through
// permutations looked up by the lane mask.
#include <immintrin.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

typedef double D4 __attribute__((vector_size(32)));
typedef int64_t I4 __attribute__((vector_size(32)));

// For each mask of four lanes: the 32-bit permutation that moves the selected lanes to the front
// (compress), the one that spreads the first values over the selected lanes (expand), and the
// selected lanes as a vector mask.
struct LaneTables {
  alignas(32) int32_t compress[16][8];
  alignas(32) int32_t expand[16][8];
  alignas(32) int64_t select[16][4];
};

constexpr LaneTables lane_tables() {
  LaneTables t{};
  for (int mask = 0; mask < 16; ++mask) {
    int rank = 0;
    for (int k = 0; k < 4; ++k) {
      if (!((mask >> k) & 1)) continue;
      t.compress[mask][2 * rank] = 2 * k, t.compress[mask][2 * rank + 1] = 2 * k + 1;
      t.expand[mask][2 * k] = 2 * rank, t.expand[mask][2 * k + 1] = 2 * rank + 1;
      t.select[mask][k] = -1;
      ++rank;
    }
  }
  return t;
}
constexpr LaneTables tables = lane_tables();

__m256i row(const int32_t (&r)[8]) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(r)); }

struct Isa : VectorIsa<4, D4, I4> {
  static unsigned bits(I4 m) { return static_cast<unsigned>(_mm256_movemask_pd((__m256d)m)); }
  static D expand(D v, unsigned lanes, const double* from) {
    const __m256i loaded = _mm256_castpd_si256(_mm256_loadu_pd(from));
    const __m256d spread = _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(loaded, row(tables.expand[lanes])));
    const __m256d select = _mm256_load_pd(reinterpret_cast<const double*>(tables.select[lanes]));
    return (D)_mm256_blendv_pd((__m256d)v, spread, select);
  }
  static D compress(D v, unsigned lanes) {
    return (D)_mm256_castsi256_pd(
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256((__m256d)v), row(tables.compress[lanes])));
  }
  static void store(double* to, D v) { _mm256_storeu_pd(to, (__m256d)v); }
};

}  // namespace

static_assert(Isa::width * avx2_vectors == avx2_lanes);

void run_avx2(Job& job) { run_lanes<Isa, avx2_vectors>(job); }
void step_avx2(StepLanes& s) { step_lanes<Isa>(s); }
double loop_avx2(int64_t steps) { return step_loop<Isa, avx2_vectors>(steps); }

}  // namespace fractal::simd
