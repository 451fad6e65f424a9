// An independent exact model of the renderer's arithmetic, built on GNU MPFR: every operation
// rounded once to a 64-bit significand, every store rounded explicitly to single (gradual underflow,
// overflow detected). It shares no code with the arithmetic under test.
// A build without MPFR for its target (a cross build with no arm64 libraries installed) has the
// windows only, and VELDRIX_TEST_MPFR 0: the tests against the model are left out there.
#pragma once

#include <cstdint>

#if VELDRIX_TEST_MPFR
#include <mpfr.h>
#endif

namespace exact {

#if VELDRIX_TEST_MPFR
// An MPFR number with a 64-bit significand.
class Ext {
 public:
  Ext() { mpfr_init2(v_, 64); }
  explicit Ext(float f) : Ext() { mpfr_set_flt(v_, f, MPFR_RNDN); }
  ~Ext() { mpfr_clear(v_); }
  Ext(const Ext&) = delete;
  Ext& operator=(const Ext&) = delete;
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

// x rounded to nearest even into a single; overflow set when the result is beyond the largest single.
float to_single(mpfr_srcptr x, bool& overflow);
#endif

struct Window {
  bool julia = false;
  int16_t iteration_limit = 0, modulus = 0;
  float horizontal_max = 0, horizontal_min = 0, vertical_max = 0, vertical_min = 0;
  float p = 0, q = 0;
};

struct Steps {
  float column_step, row_step;
};
Steps steps(const Window& w);

struct Pixel {
  int count;
  bool overflow;  // a store overflowed: the computation stopped there
};
Pixel count(const Window& w, const Steps& s, int column, int row);

}  // namespace exact
