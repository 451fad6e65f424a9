// The verified step: one iteration of a pixel in double, and the check that the singles it gives are
// those the 8087 stores. Written once, on an instruction set's vectors of doubles (or on plain
// doubles): every variant of the vector kernel instantiates it, the portable one included, so that
// the argument below, its bounds and the code that relies on them change in one place.
//
// Why a step in double gives the 8087's stored singles. Every operand is a single, and a double
// holds a single exactly. x*x, y*y and (x+x)*y have at most 48 significant bits and lie between
// 2^-298 and 2^257, so they are exact in double as in the 80-bit format. Only the sums round. Let M
// be a midpoint between two adjacent singles (every such M is a double, and an 80-bit value). A value
// stores as the single nearest to it; two values store alike when no M lies between them and neither
// is an M.
//
// - y' = p + ci, with p = (x+x)*y exact: t = round53(s) and v = round64(s) of the same exact sum s.
//   Rounding is monotone and M is representable in both formats, so neither rounding moves s across
//   an M; t lands on an M only when s lies within half a double's unit of it, and so does v. So when
//   t is not an M, t and v store alike: the proof is "t is not a midpoint", one comparison.
// - x' = (xx - yy) + cr: two roundings each way, and the first may differ (the difference D rounds
//   to 53 bits in double, to 64 bits on the 8087). With u53 = 2^-53 and u64 = 2^-64 the 80-bit v and
//   the double t differ by at most u53 |D| + u53 |t| + u64 |v|, below error_bound * (|D| + |t|). The
//   nearest midpoint M to t is found from t's bits (its bits below a single's last bit set to the
//   half), and t - M is exact (same binade). When |t - M| > d >= 2 * |v - t|, v lies on t's side of M;
//   and since the next midpoint beyond t on the far side lies at least a quarter of a single's unit
//   away (half of one at a binade's bottom, where the units below halve), and |t - M| is at most half
//   of one, d < |t - M| keeps v short of it too: the factor 2 is binade_factor. d is computed as
//   margin * (|D| + |t|), whose sum rounds down by at most u53, plus a floor (below).
// - A single's unit is 2^29 of a double's only for normal singles. Below 2^-126 (denormal singles)
//   the check must fail: for x' the floor denormal_floor exceeds every |t - M| there; y' is taken
//   only at zero (exact) or at 2^-126 and above. The stored single is then t rounded at that bit, in
//   integers: (bits + half) with the tail cleared, never a tie since t is not an M.
// - m = x'x' + y'y' only feeds the test m < modulus. With B the value midway between the modulus and
//   the single below it, the stored m is below the modulus exactly when the 80-bit m is below B (a tie
//   at B goes to the modulus, whose significand is even). The double mm and the 80-bit m are two
//   roundings of the same exact sum and B is a double, so as for y' neither crosses B: mm below B
//   means m below B, mm above B means m above it, and only mm = B is left undecided. No margin.
// - Overflow, the only exception a finite step can raise, needs a stored value of 2^128 or more:
//   when mm < store_limit no store overflows. A lane goes on only with mm below B (at most about
//   32,767), so only lanes that end are asked.
// A step that fails the check is redone on the build's exact arithmetic, as the one-pixel kernel does
// it, so every exception and every rounding that the check cannot decide is left to that path. The
// argument needs every product and sum rounded on its own: the build's -ffp-contract=off keeps the
// compiler from fusing them into multiply-adds.
//
// An instruction set Isa gives: D, its vector of doubles (or a double), I, the integers of the same
// width, and M, a lane mask, combined with & and |; bits_of(D) and double_of(I), which reinterpret the
// bits; and less, greater, equal, not_equal and at_least of two D, each giving an M. D{} + v and
// I{} + v give v in every lane.
#pragma once

#include <cstdint>
#include <type_traits>

namespace fractal::simd {

inline constexpr double double_unit = 0x1p-53;    // the largest relative rounding error of a double
inline constexpr double extended_unit = 0x1p-64;  // the same for the 80-bit format
// |v - t| < error_bound * (|D| + |t|) for x'.
inline constexpr double error_bound = double_unit + 2 * extended_unit;
// d must reach twice the error: v stays on t's side of the nearest midpoint and short of the next.
inline constexpr double binade_factor = 2;
inline constexpr double margin = 0x1p-51;
// The computed d = margin * (|D| + |t|) has its sum rounded down by at most double_unit.
static_assert(margin * (1 - double_unit) >= binade_factor * error_bound, "the margin covers twice the error");
// A denormal single's t lies within 2^28 units of 2^-179 of a midpoint: at most 2^-151.
inline constexpr double denormal_floor = 0x1p-151;
inline constexpr double smallest_normal = 0x1p-126;  // the smallest normal single
inline constexpr double store_limit = 0x1p127;
// A double's bits below a single's last bit, and the half of a single's unit among them.
inline constexpr int64_t single_tail = (int64_t{1} << 29) - 1;
inline constexpr int64_t single_half = int64_t{1} << 28;

// B for a modulus of 1 or more: the value midway between the modulus and the single below it (the
// modulus is a whole number below 2^15, so the single below it is one unit of its binade less).
inline double modulus_boundary(int16_t modulus) {
  const float m = static_cast<float>(modulus);
  const float below = __builtin_bit_cast(float, __builtin_bit_cast(uint32_t, m) - 1);
  return (static_cast<double>(m) + static_cast<double>(below)) / 2;
}

// |v|, clearing the sign bit. A plain double takes the compiler's own, which stays in the double
// unit where the lanes are not vectorized.
template <class Isa>
inline typename Isa::D absolute(typename Isa::D v) {
  using I = typename Isa::I;
  if constexpr (std::is_same_v<typename Isa::D, double>)
    return __builtin_fabs(v);
  else
    return Isa::double_of(Isa::bits_of(v) & (I{} + 0x7FFFFFFFFFFFFFFFll));
}

// The midpoint between singles nearest to t, for t in the normal singles' range (the same binade).
template <class Isa>
inline typename Isa::D nearest_midpoint(typename Isa::D t) {
  using I = typename Isa::I;
  return Isa::double_of((Isa::bits_of(t) & ~(I{} + single_tail)) | (I{} + single_half));
}

// t rounded to single, as a double, for t in the normal singles' range and not a midpoint.
template <class Isa>
inline typename Isa::D rounded_to_single(typename Isa::D t) {
  using I = typename Isa::I;
  return Isa::double_of((Isa::bits_of(t) + single_half) & ~(I{} + single_tail));
}

template <class Isa>
struct Stepped {
  typename Isa::D x, y, m;        // the new z as stored singles, and mm
  typename Isa::M proven, below;  // the new z is the 8087's; mm < boundary
};

// One iteration of every lane in double, and the check that the new z is the 8087's. The lanes' tests
// are combined with & and |, not && and ||: every test is taken, with no branch.
template <class Isa>
inline Stepped<Isa> verified_step(typename Isa::D x, typename Isa::D y, typename Isa::D cr, typename Isa::D ci,
                                  typename Isa::D boundary, typename Isa::D margin) {
  using D = typename Isa::D;
  const D xx = x * x, yy = y * y;
  const D difference = xx - yy;
  const D t = difference + cr;
  const D u = (x + x) * y + ci;
  const D d = (absolute<Isa>(difference) + absolute<Isa>(t)) * margin + denormal_floor;
  const D zero{};
  Stepped<Isa> s;
  s.proven = Isa::greater(absolute<Isa>(t - nearest_midpoint<Isa>(t)), d) &
             Isa::not_equal(u, nearest_midpoint<Isa>(u)) &
             (Isa::at_least(absolute<Isa>(u), zero + smallest_normal) | Isa::equal(u, zero));
  s.x = rounded_to_single<Isa>(t);
  s.y = rounded_to_single<Isa>(u);
  s.m = s.x * s.x + s.y * s.y;
  s.below = Isa::less(s.m, boundary);
  return s;
}

// The whole step proven: the new z, and m on either side of the boundary and below store_limit, so
// that the bound test is the 8087's and no store overflows.
template <class Isa>
inline typename Isa::M step_proven(const Stepped<Isa>& s, typename Isa::D boundary) {
  const typename Isa::D zero{};
  return s.proven & (s.below | (Isa::greater(s.m, boundary) & Isa::less(s.m, zero + store_limit)));
}

}  // namespace fractal::simd
