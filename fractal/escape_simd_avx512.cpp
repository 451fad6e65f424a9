// The vector kernel on AVX-512: three vectors of eight lanes, lane masks in mask registers, new
// pixels expanded into the lanes and ended ones compressed out of them.
#include <immintrin.h>

#include "fractal/escape_simd_lanes.hpp"

namespace fractal::simd {
namespace {

struct Isa {
  static constexpr int width = 8;
  typedef double D __attribute__((vector_size(64)));
  typedef int64_t I __attribute__((vector_size(64)));
  using M = __mmask8;
  static I bits_of(D v) { return (I)v; }
  static D double_of(I v) { return (D)v; }
  static M less(D a, D b) { return _mm512_cmp_pd_mask((__m512d)a, (__m512d)b, _CMP_LT_OQ); }
  static M greater(D a, D b) { return _mm512_cmp_pd_mask((__m512d)a, (__m512d)b, _CMP_GT_OQ); }
  static M equal(D a, D b) { return _mm512_cmp_pd_mask((__m512d)a, (__m512d)b, _CMP_EQ_OQ); }
  static M not_equal(D a, D b) { return _mm512_cmp_pd_mask((__m512d)a, (__m512d)b, _CMP_NEQ_UQ); }
  static M at_least(D a, D b) { return _mm512_cmp_pd_mask((__m512d)a, (__m512d)b, _CMP_GE_OQ); }
  static unsigned bits(unsigned m) { return m & 0xFF; }
  // From a plain load: the expanding load from memory is far slower on some processors.
  static D expand(D v, unsigned lanes, const double* from) {
    return (D)_mm512_mask_expand_pd((__m512d)v, static_cast<__mmask8>(lanes), _mm512_loadu_pd(from));
  }
  static D compress(D v, unsigned lanes) {
    return (D)_mm512_maskz_compress_pd(static_cast<__mmask8>(lanes), (__m512d)v);
  }
  static void store(double* to, D v) { _mm512_storeu_pd(to, (__m512d)v); }
  static void stepped(D&, D&) {}
};

}  // namespace

static_assert(Isa::width * avx512_vectors == avx512_lanes);

void run_avx512(Job& job) { run_lanes<Isa, avx512_vectors>(job); }
void step_avx512(StepLanes& s) { step_lanes<Isa>(s); }
double loop_avx512(int64_t steps) { return step_loop<Isa, avx512_vectors>(steps); }

}  // namespace fractal::simd
