/*
 * Works out a drawing's steps and a pixel's iteration count in 64-bit MPFR numbers, cutting a
 * value to single wherever the computation stores one. The column and row steps are rounded first,
 * and the pixel's point is then built from those rounded steps, so their error carries into the
 * count. One conversion routine decides rounding and overflow for both stages. The count ends at
 * the first store that overflows.
 */
#include "exact_model.hpp"

#include <cmath>

namespace exact {

float to_single(mpfr_srcptr x, bool& overflow) {
  overflow = false;
  if (mpfr_zero_p(x) || !mpfr_number_p(x)) return mpfr_get_flt(x, MPFR_RNDN);
  mpfr_t r;
  mpfr_init2(r, 80);
  mpfr_abs(r, x, MPFR_RNDN);
  if (mpfr_cmp_ui_2exp(r, 1, -126) < 0) {
    // Below the smallest normal: a whole multiple of 2^-149, ties to even.
    mpfr_mul_2si(r, x, 149, MPFR_RNDN);
    // The scaling by 2^149 is exact, so this is the one rounding: 2^-150 becomes 0.5 and goes to
    // 0, 1.5 units go to 2.
    mpfr_rint(r, r, MPFR_RNDN);
    mpfr_div_2si(r, r, 149, MPFR_RNDN);
    mpfr_setsign(r, r, mpfr_signbit(x), MPFR_RNDN);  // a zero keeps the sign
  } else {
    mpfr_set(r, x, MPFR_RNDN);
    // MPFR's exponent goes past the single's range, so a value rounded up to 2^128 is still seen.
    // 2^128 - 2^103 is such a tie and overflows.
    mpfr_prec_round(r, 24, MPFR_RNDN);
    mpfr_t limit;
    mpfr_init2(limit, 24);
    mpfr_set_ui_2exp(limit, 1, 128, MPFR_RNDN);
    if (mpfr_cmpabs(r, limit) >= 0) overflow = true;
    mpfr_clear(limit);
  }
  float f = overflow ? (mpfr_signbit(x) ? -INFINITY : INFINITY) : mpfr_get_flt(r, MPFR_RNDN);  // exact
  mpfr_clear(r);
  return f;
}

Steps steps(const Window& w) {
  Ext a, b, divisor;
  bool overflow;
  mpfr_set_flt(a.get(), w.horizontal_max, MPFR_RNDN);
  mpfr_set_flt(b.get(), w.horizontal_min, MPFR_RNDN);
  mpfr_sub(a.get(), a.get(), b.get(), MPFR_RNDN);
  mpfr_set_si(divisor.get(), 719, MPFR_RNDN);
  mpfr_sub_ui(divisor.get(), divisor.get(), 1, MPFR_RNDN);
  mpfr_div(a.get(), a.get(), divisor.get(), MPFR_RNDN);
  Steps s{};
  s.column_step = to_single(a.get(), overflow);
  mpfr_set_flt(a.get(), w.vertical_max, MPFR_RNDN);
  mpfr_set_flt(b.get(), w.vertical_min, MPFR_RNDN);
  mpfr_sub(a.get(), a.get(), b.get(), MPFR_RNDN);
  mpfr_set_si(divisor.get(), 347, MPFR_RNDN);
  mpfr_sub_ui(divisor.get(), divisor.get(), 1, MPFR_RNDN);
  mpfr_div(a.get(), a.get(), divisor.get(), MPFR_RNDN);
  s.row_step = to_single(a.get(), overflow);
  return s;
}

Pixel count(const Window& w, const Steps& s, int column, int row) {
  Ext t, u, v;
  bool overflow = false;
  auto store = [&](mpfr_srcptr value) {
    bool o;
    float f = to_single(value, o);
    overflow = overflow || o;
    return f;
  };
  // point = index * step + minimum
  mpfr_set_si(t.get(), column, MPFR_RNDN);
  mpfr_mul(t.get(), t.get(), Ext(s.column_step).get(), MPFR_RNDN);
  mpfr_add(t.get(), t.get(), Ext(w.horizontal_min).get(), MPFR_RNDN);
  const float a = store(t.get());
  mpfr_set_si(t.get(), row, MPFR_RNDN);
  mpfr_mul(t.get(), t.get(), Ext(s.row_step).get(), MPFR_RNDN);
  mpfr_add(t.get(), t.get(), Ext(w.vertical_min).get(), MPFR_RNDN);
  const float b = store(t.get());
  if (overflow) return {0, true};

  float x = w.julia ? a : 0.0f, y = w.julia ? b : 0.0f;
  const float cr = w.julia ? w.p : a, ci = w.julia ? w.q : b;
  float m = 0.0f;
  int n = 0;
  // The test is strict and m starts at 0, so a modulus of 0 or less gives count 0. With c = 1 and
  // modulus 4, m goes 1, then 4, and the count is 2.
  while (mpfr_cmp_si(Ext(m).get(), w.modulus) < 0 && n < w.iteration_limit) {
    Ext x_e(x), y_e(y);
    mpfr_mul(t.get(), x_e.get(), x_e.get(), MPFR_RNDN);  // x*x
    mpfr_mul(u.get(), y_e.get(), y_e.get(), MPFR_RNDN);  // y*y
    mpfr_sub(t.get(), t.get(), u.get(), MPFR_RNDN);
    mpfr_add(t.get(), t.get(), Ext(cr).get(), MPFR_RNDN);
    const float x_next = store(t.get());
    mpfr_mul_ui(v.get(), x_e.get(), 2, MPFR_RNDN);  // (x*2)*y
    mpfr_mul(v.get(), v.get(), y_e.get(), MPFR_RNDN);
    mpfr_add(v.get(), v.get(), Ext(ci).get(), MPFR_RNDN);
    const float y_next = store(v.get());
    // An overflow in the new point leaves this iteration uncounted; one in the squared modulus
    // below comes after ++n and is counted.
    if (overflow) return {n, true};
    ++n;
    x = x_next;
    y = y_next;
    Ext x_n(x), y_n(y);
    mpfr_mul(t.get(), x_n.get(), x_n.get(), MPFR_RNDN);
    mpfr_mul(u.get(), y_n.get(), y_n.get(), MPFR_RNDN);
    mpfr_add(t.get(), t.get(), u.get(), MPFR_RNDN);
    m = store(t.get());
    if (overflow) return {n, true};
  }
  return {n, false};
}

}  // namespace exact
