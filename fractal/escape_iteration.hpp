// The order of operations of one pixel, written once for every kernel and both kinds of arithmetic.
// An Arithmetic offers an extended type Real, exact loads from singles and 16-bit integers, add, sub,
// mul, div and less in extended precision, store (the rounding to single), and stopped(): a trapped
// exception has ended the computation. Internal to the kernels.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "fractal/escape_kernel.hpp"
#include "fractal/extended_real.hpp"
#include "pc/screen_geometry.hpp"

namespace fractal {

inline constexpr int16_t column_pixels = pc::graphics_height;  // pixels of one column, the drawing's inner loop

// Whether a parameter is a NaN. With none, a NaN in a pixel's arithmetic arises only from an invalid
// operation, which the kernels that compute several pixels at once can then see afterwards.
inline bool has_nan(const EscapeParameters& p) {
  for (float v : {p.horizontal_min, p.vertical_min, p.column_step, p.row_step, p.p, p.q})
    if (v != v) return true;
  return false;
}

// The iteration of one pixel between two tests: z, c, the stored squared magnitude and the count.
struct Orbit {
  float x = 0.0f, y = 0.0f, cr = 0.0f, ci = 0.0f, m = 0.0f;
  int16_t count = 0;
};

// The pixel's point, from its indices: the product, then the sum, each coordinate stored.
template <class Arithmetic>
inline PixelPoint point_with(Arithmetic& a, const EscapeParameters& p, int16_t column, int16_t row) {
  const auto across = a.mul(a.load(column), a.load(p.column_step));
  const float point_a = a.store(a.add(across, a.load(p.horizontal_min)));
  const auto down = a.mul(a.load(row), a.load(p.row_step));
  const float point_b = a.store(a.add(down, a.load(p.vertical_min)));
  return PixelPoint{point_a, point_b, 0};
}

// The orbit starts from the pixel's point. In both sets m starts at 0, not at the start point's
// squared magnitude.
template <class Arithmetic>
inline Orbit start_orbit(Arithmetic& a, const EscapeParameters& p, int16_t column, int16_t row) {
  const PixelPoint point = point_with(a, p, column, row);
  Orbit o;
  o.cr = point.a;
  o.ci = point.b;
  if (p.julia) {
    o.x = point.a;
    o.y = point.b;
    o.cr = p.p;
    o.ci = p.q;
  }
  return o;
}

// m starts at 0 and the count at 0 in every pixel: either every pixel takes a first iteration, or
// (a modulus or a limit of 0 or less) none does.
inline bool takes_iterations(const EscapeParameters& p) { return p.modulus > 0 && p.iteration_limit > 0; }

// The pixels of a drawing in which no pixel iterates: every count is 0, and every pixel's point is
// still formed, since its stores may overflow or meet 0 x infinity and that ends the program as it
// would with iterations. The points are handed to an empty asm statement: their values are never
// used, and a compiler may drop arithmetic whose only effect is on the exception flags.
template <class Arithmetic>
inline void counts_without_iterations(Arithmetic& a, const EscapeParameters& p, int32_t first_pixel,
                                      int32_t pixel_count, EscapeResult* results) {
  for (int32_t i = 0; i < pixel_count; ++i) {
    const int32_t pixel = first_pixel + i;
    Orbit o = start_orbit(a, p, static_cast<int16_t>(pixel / column_pixels),
                          static_cast<int16_t>(pixel % column_pixels));
    asm volatile("" : : "m"(o));
    results[i] = EscapeResult{};
  }
}

// The test before each iteration: the bound first, then the limit.
template <class Arithmetic>
inline bool orbit_goes_on(Arithmetic& a, const Orbit& o, const typename Arithmetic::Real& modulus, int16_t limit) {
  if (!a.less(a.load(o.m), modulus)) return false;
  return o.count < limit;
}

// One iteration: z' from the old z, then m from the stored new z.
template <class Arithmetic>
inline void iterate_orbit(Arithmetic& a, Orbit& o, const typename Arithmetic::Real& two) {
  const auto xx = a.mul(a.load(o.x), a.load(o.x));
  const auto yy = a.mul(a.load(o.y), a.load(o.y));
  const auto difference = a.sub(xx, yy);
  const float x_next = a.store(a.add(difference, a.load(o.cr)));
  const auto twice_x = a.mul(a.load(o.x), two);
  const auto product = a.mul(twice_x, a.load(o.y));
  const float y_next = a.store(a.add(product, a.load(o.ci)));
  ++o.count;
  o.x = x_next;
  o.y = y_next;
  const auto new_xx = a.mul(a.load(o.x), a.load(o.x));
  const auto new_yy = a.mul(a.load(o.y), a.load(o.y));
  o.m = a.store(a.add(new_xx, new_yy));
}

// The software model. Flags accumulate; the first operation that raises one of the trap flags stops
// the computation, and the flags up to that operation are the result's.
class ModelArithmetic {
 public:
  using Real = Ext80;
  explicit ModelArithmetic(uint8_t trap_flags) : trap_flags_(trap_flags) {}

  Real load(float v) { return note(f32_to_ext80(v, flags_)); }
  Real load(int16_t v) { return i16_to_ext80(v); }
  Real add(Real x, Real y) { return note(ext80_add(x, y, flags_)); }
  Real sub(Real x, Real y) { return note(ext80_sub(x, y, flags_)); }
  Real mul(Real x, Real y) { return note(ext80_mul(x, y, flags_)); }
  Real div(Real x, Real y) { return note(ext80_div(x, y, flags_)); }
  bool less(Real x, Real y) {
    bool r = ext80_lt(x, y, flags_);
    note(Real{});
    return r;
  }
  float store(Real x) {
    float r = ext80_to_f32(x, flags_);
    note(Real{});
    return r;
  }
  bool stopped() const { return stopped_; }
  uint8_t flags() const { return (stopped_ ? flags_at_stop_ : flags_) & trappable_flags; }

 private:
  Real note(Real r) {
    if (!stopped_ && (flags_ & trap_flags_)) {
      stopped_ = true;
      flags_at_stop_ = flags_;
    }
    return r;
  }
  uint8_t trap_flags_;
  uint8_t flags_ = 0;
  uint8_t flags_at_stop_ = 0;
  bool stopped_ = false;
};

#if VELDRIX_HAS_X87
// The host's x87 unit, inside an X87MaskedScope. A long double value is an x87 register; every
// conversion to float is a store that rounds to single.
struct X87Arithmetic {
  using Real = long double;
  static Real load(float v) { return v; }
  static Real load(int16_t v) { return v; }
  static Real add(Real x, Real y) { return x + y; }
  static Real sub(Real x, Real y) { return x - y; }
  static Real mul(Real x, Real y) { return x * y; }
  static Real div(Real x, Real y) { return x / y; }
  static bool less(Real x, Real y) { return x < y; }
  static float store(Real x) { return static_cast<float>(x); }
  static constexpr bool stopped() { return false; }
};
#endif

}  // namespace fractal
