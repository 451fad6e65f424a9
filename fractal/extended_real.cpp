/*
 * Computes 80-bit extended results with integer operations alone. The arithmetic operations settle
 * NaNs, infinities and zeros first, so that unpack sees only finite nonzero values, then build a
 * 128-bit significand and hand it to round_pack_ext80. Bits that do not fit are folded into the
 * lowest bit, so the one rounding in round_to still knows whether anything was lost. The store
 * into a single uses the same round_to with narrower limits. Nothing is kept between calls;
 * exceptions are ORed into the caller's flags, which are never cleared here.
 */
#include "fractal/extended_real.hpp"

#include <bit>
#include <utility>

#include "fractal/uint128.hpp"

namespace fractal {

namespace {

#if defined(__SIZEOF_INT128__) && !defined(VELDRIX_PORTABLE_UINT128)
using u128 = unsigned __int128;
#else
using u128 = Uint128;  // no 128-bit type on 32-bit and 16-bit targets
#endif

constexpr int32_t ext_bias = 16383;
constexpr int32_t ext_min_exponent = 1 - ext_bias;  // of the smallest normal
constexpr int32_t ext_max_exponent = ext_bias;
constexpr uint16_t ext_max_field = 0x7FFF;
constexpr uint64_t leading_bit = uint64_t{1} << 63;
constexpr uint64_t quiet_bit = uint64_t{1} << 62;
constexpr Ext80 indefinite{0xC000000000000000, 0xFFFF};  // the NaN an invalid operation gives

bool sign_of(Ext80 a) { return a.sign_exponent >> 15; }
uint16_t field_of(Ext80 a) { return a.sign_exponent & ext_max_field; }
// The shift drops the explicit leading bit, so only the 63 bits below it tell a NaN from an
// infinity.
bool is_nan(Ext80 a) { return field_of(a) == ext_max_field && (a.significand << 1) != 0; }
bool is_signalling(Ext80 a) { return is_nan(a) && !(a.significand & quiet_bit); }
bool is_inf(Ext80 a) { return field_of(a) == ext_max_field && (a.significand << 1) == 0; }
bool is_zero(Ext80 a) { return field_of(a) == 0 && a.significand == 0; }

Ext80 make_inf(bool sign) { return Ext80{leading_bit, static_cast<uint16_t>((sign << 15) | ext_max_field)}; }
Ext80 make_zero(bool sign) { return Ext80{0, static_cast<uint16_t>(sign << 15)}; }
Ext80 with_sign(Ext80 a, bool sign) {
  a.sign_exponent = static_cast<uint16_t>((a.sign_exponent & ext_max_field) | (sign << 15));
  return a;
}

// A finite nonzero value as significand * 2^(exponent - 63), the significand's bit 63 set.
struct Finite {
  int32_t exponent;
  uint64_t significand;
};

// Zero must be handled before the call: its 64 leading zeros would make the shift below undefined.
Finite unpack(Ext80 a) {
  int32_t field = field_of(a);
  if (field != 0) return Finite{field - ext_bias, a.significand};
  int shift = std::countl_zero(a.significand);  // a denormal: normalize it
  // Field 0 has the same scale as field 1, hence ext_min_exponent. A significand of 1 shifts by 63
  // and gets exponent -16382 - 63 = -16445, below anything a stored field can express.
  return Finite{ext_min_exponent - shift, a.significand << shift};
}

// Shifts right and sets bit 0 if any one bit was lost, so that a later rounding can still tell an
// exact half from slightly more. 0b10100 by 3 leaves 0b10, loses 0b100 and gives 0b11.
u128 shift_right_jamming(u128 a, int32_t count) {
  if (count <= 0) return a;
  // A shift by the full width is undefined, so a nonzero value that vanishes entirely becomes just
  // the sticky bit.
  if (count >= 128) return a != 0;
  return (a >> count) | ((a & ((u128{1} << count) - 1)) != 0);
}

int count_leading_zeros(u128 a) {
  auto high = static_cast<uint64_t>(a >> 64);
  return high ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(a));
}

// The exact value significand * 2^(exponent - 127) (bit 127 set) rounded to nearest even to `bits`
// significant bits, with gradual underflow below min_exponent. The result has the kept bits in
// `significand`, its top bit clear for a denormal.
struct Rounded {
  uint64_t significand;
  int32_t exponent;
  bool overflow;
  bool inexact;
};

Rounded round_to(u128 significand, int32_t exponent, int bits, int32_t min_exponent, int32_t max_exponent) {
  // Shifting to the denormal position before rounding means the value is rounded once; rounding to
  // full precision first and shifting later could round twice.
  if (exponent < min_exponent) {
    significand = shift_right_jamming(significand, min_exponent - exponent);
    exponent = min_exponent;
  }
  const int dropped = 128 - bits;
  u128 kept = significand >> dropped;
  const u128 rest = significand & ((u128{1} << dropped) - 1);
  const u128 half = u128{1} << (dropped - 1);
  // On an exact half only an odd kept value goes up: 0b101 becomes 0b110, while 0b100 stays.
  if (rest > half || (rest == half && (kept & 1))) {
    ++kept;
    // With 24 bits, 0xFFFFFF + 1 is 0x1000000, halved to 0x800000 with the exponent one higher.
    // With 64 bits the carry lands in bit 64, which is why kept is a 128-bit value.
    if (kept >> bits) {  // carried into a new leading bit
      kept >>= 1;
      ++exponent;
    }
  }
  // Overflow is judged after the carry, since rounding up alone can push the exponent past the
  // maximum.
  return Rounded{static_cast<uint64_t>(kept), exponent, exponent > max_exponent, rest != 0};
}

Ext80 round_pack_ext80(bool sign, int32_t exponent, u128 significand, uint8_t& flags) {
  Rounded r = round_to(significand, exponent, 64, ext_min_exponent, ext_max_exponent);
  if (r.inexact) flags |= flag_precision;
  // Precision is raised here even if no bits were dropped, as for 2^16383 + 2^16383.
  if (r.overflow) {
    flags |= flag_overflow | flag_precision;
    return make_inf(sign);
  }
  // A denormal that rounds up into the leading bit gets field -16382 + 16383 = 1, the smallest
  // normal, without a special case.
  int32_t field = (r.significand & leading_bit) ? r.exponent + ext_bias : 0;
  return Ext80{r.significand, static_cast<uint16_t>((sign << 15) | field)};
}

// The NaN result of an operation with a NaN operand: a signalling NaN is invalid and made quiet; of
// two NaNs of the same kind the larger significand wins (on a tie the positive one); otherwise the
// quiet one does.
Ext80 propagate_nan(Ext80 a, Ext80 b, uint8_t& flags) {
  const bool a_nan = is_nan(a), b_nan = is_nan(b);
  // Read before the quiet bit is set below, which would make a signalling NaN look quiet.
  const bool a_signalling = is_signalling(a), b_signalling = is_signalling(b);
  if (a_signalling || b_signalling) flags |= flag_invalid;
  a.significand |= quiet_bit | leading_bit;
  b.significand |= quiet_bit | leading_bit;
  if (a_nan && b_nan && a_signalling == b_signalling) {
    if (a.significand != b.significand) return a.significand > b.significand ? a : b;
    // Both exponent fields are 0x7FFF here, so the smaller word is the one with the sign bit
    // clear.
    return a.sign_exponent < b.sign_exponent ? a : b;
  }
  if (a_nan && b_nan) return a_signalling ? b : a;
  return a_nan ? a : b;
}

// Subtraction is addition with b's sign flipped. The flip is held in sign_b and not in b, so a NaN
// operand propagates with its own sign.
Ext80 add_signed(Ext80 a, Ext80 b, bool negate_b, uint8_t& flags) {
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b, flags);
  const bool sign_a = sign_of(a), sign_b = sign_of(b) != negate_b;
  if (is_inf(a) || is_inf(b)) {
    if (is_inf(a) && is_inf(b) && sign_a != sign_b) {
      flags |= flag_invalid;
      return indefinite;
    }
    return is_inf(a) ? a : with_sign(b, sign_b);
  }
  if (is_zero(b)) return is_zero(a) ? make_zero(sign_a && sign_b) : a;
  if (is_zero(a)) return with_sign(b, sign_b);

  Finite x = unpack(a), y = unpack(b);
  bool sign = sign_a;
  // The larger magnitude goes first, so the difference cannot wrap below zero and the result takes
  // that operand's sign.
  if (y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand)) {
    std::swap(x, y);
    sign = sign_b;
  }
  // 64 guard bits below the significand, the smaller operand's lost bits jammed into the last.
  const u128 big = u128{x.significand} << 64;
  // Bits are lost only when the exponents differ by more than 64. The subtraction then cancels at
  // most one leading bit, so the jammed bit stays well below the rounding position.
  const u128 small = shift_right_jamming(u128{y.significand} << 64, x.exponent - y.exponent);
  int32_t exponent = x.exponent;
  u128 sum;
  if (sign_a == sign_b) {
    sum = big + small;
    if (sum < big) {  // carried out of bit 127
      // The carry is put back as bit 127 and the bit shifted out stays sticky. For 1 + 1 the sum
      // wraps to 0 and becomes 2^127 with exponent 1.
      sum = (sum >> 1) | (sum & 1) | (u128{1} << 127);
      ++exponent;
    }
  } else {
    sum = big - small;
    if (sum == 0) return make_zero(false);  // an exact zero difference is positive
    // Cancelled leading bits are shifted out to restore bit 127: 1.5 - 1 leaves bit 126 on top, so
    // the shift is 1 and the exponent -1, giving 0.5.
    int shift = count_leading_zeros(sum);
    sum <<= shift;
    exponent -= shift;
  }
  return round_pack_ext80(sign, exponent, sum, flags);
}

}  // namespace

Ext80 f32_to_ext80(float a, uint8_t& flags) {
  const auto bits = std::bit_cast<uint32_t>(a);
  const bool sign = bits >> 31;
  const int32_t field = (bits >> 23) & 0xFF;
  const uint64_t fraction = bits & 0x7FFFFF;
  if (field == 0xFF) {
    if (fraction == 0) return make_inf(sign);
    // Shifting by 40 puts the single's top fraction bit, its quiet bit, at bit 62, where quiet_bit
    // expects it.
    Ext80 nan{leading_bit | (fraction << 40), static_cast<uint16_t>((sign << 15) | ext_max_field)};
    if (!(nan.significand & quiet_bit)) {
      flags |= flag_invalid;
      nan.significand |= quiet_bit;
    }
    return nan;
  }
  if (field == 0) {
    if (fraction == 0) return make_zero(sign);
    // A single denormal is a normal number in the wider exponent range.
    int shift = std::countl_zero(fraction << 40);
    // For the smallest denormal, fraction 1, the shift is 23 and the exponent -126 - 23 = -149.
    return Ext80{(fraction << 40) << shift, static_cast<uint16_t>((sign << 15) | (-126 - shift + ext_bias))};
  }
  return Ext80{leading_bit | (fraction << 40), static_cast<uint16_t>((sign << 15) | (field - 127 + ext_bias))};
}

Ext80 i16_to_ext80(int16_t a) {
  if (a == 0) return make_zero(false);
  const bool sign = a < 0;
  // Widened before negating, because 32768 does not fit an int16_t. For -32768 the shift is 48 and
  // the exponent 63 - 48 = 15.
  const uint64_t magnitude = sign ? static_cast<uint64_t>(-static_cast<int32_t>(a)) : static_cast<uint64_t>(a);
  const int shift = std::countl_zero(magnitude);
  return Ext80{magnitude << shift, static_cast<uint16_t>((sign << 15) | (63 - shift + ext_bias))};
}

Ext80 ext80_add(Ext80 a, Ext80 b, uint8_t& flags) { return add_signed(a, b, false, flags); }
Ext80 ext80_sub(Ext80 a, Ext80 b, uint8_t& flags) { return add_signed(a, b, true, flags); }

Ext80 ext80_mul(Ext80 a, Ext80 b, uint8_t& flags) {
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b, flags);
  const bool sign = sign_of(a) != sign_of(b);
  if (is_inf(a) || is_inf(b)) {
    if (is_zero(a) || is_zero(b)) {
      flags |= flag_invalid;
      return indefinite;
    }
    return make_inf(sign);
  }
  if (is_zero(a) || is_zero(b)) return make_zero(sign);
  const Finite x = unpack(a), y = unpack(b);
  u128 product = u128{x.significand} * y.significand;  // exact, 127 or 128 bits
  // The 1 assumes a product with bit 127 set, as 1.5 * 1.5 gives; 1 * 1 gives 2^126, so it is
  // shifted up and the 1 taken back.
  int32_t exponent = x.exponent + y.exponent + 1;
  if (!(product >> 127)) {
    product <<= 1;
    --exponent;
  }
  return round_pack_ext80(sign, exponent, product, flags);
}

Ext80 ext80_div(Ext80 a, Ext80 b, uint8_t& flags) {
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b, flags);
  const bool sign = sign_of(a) != sign_of(b);
  if (is_inf(a)) {
    if (is_inf(b)) {
      flags |= flag_invalid;
      return indefinite;
    }
    return make_inf(sign);
  }
  if (is_inf(b)) return make_zero(sign);
  // Infinity over zero has already returned an infinity with no flag, so only a finite nonzero
  // dividend raises zero divide.
  if (is_zero(b)) {
    if (is_zero(a)) {
      flags |= flag_invalid;
      return indefinite;
    }
    flags |= flag_zero_divide;
    return make_inf(sign);
  }
  if (is_zero(a)) return make_zero(sign);
  const Finite x = unpack(a), y = unpack(b);
  // The quotient of the significands has 64 or 65 bits; 128 quotient bits and a sticky remainder
  // give the exact rounding.
  const u128 dividend = u128{x.significand} << 64;
  const u128 q = dividend / y.significand;
  const auto r = static_cast<uint64_t>(dividend % y.significand);
  u128 quotient;
  int32_t exponent = x.exponent - y.exponent;
  // A 65-bit quotient means x's significand is at least y's. Its top bit moves from 64 to 127, and
  // the remainder only has to be sticky, as 64 kept bits and a rounding bit are already there.
  if (q >> 64) {
    quotient = (q << 63) | (r != 0);
  } else {
    // The quotient has 64 bits, too few to round, so the division goes on from the remainder for
    // 64 more. As r is below the divisor, they fit the low half.
    const u128 next = u128{r} << 64;
    quotient = (q << 64) | (next / y.significand) | ((next % y.significand) != 0);
    --exponent;
  }
  return round_pack_ext80(sign, exponent, quotient, flags);
}

bool ext80_lt(Ext80 a, Ext80 b, uint8_t& flags) {
  if (is_nan(a) || is_nan(b)) {
    flags |= flag_invalid;
    return false;
  }
  if (is_zero(a) && is_zero(b)) return false;  // +0 and -0 are equal
  const bool sign_a = sign_of(a), sign_b = sign_of(b);
  // Zeros are out of the way, so with unlike signs the negative operand is the lesser.
  if (sign_a != sign_b) return sign_a;
  // Same sign: order by magnitude, exponent field first (denormals have field 0).
  const bool smaller = field_of(a) != field_of(b) ? field_of(a) < field_of(b) : a.significand < b.significand;
  const bool equal = a == b;
  // For negatives the order reverses: -2 < -1 holds because 2 is not the smaller magnitude.
  // Equality needs its own test, or -1 < -1 would come out true.
  return !equal && (smaller != sign_a);
}

float ext80_to_f32(Ext80 a, uint8_t& flags) {
  const uint32_t sign = static_cast<uint32_t>(sign_of(a)) << 31;
  if (is_nan(a)) {
    if (is_signalling(a)) flags |= flag_invalid;
    // The result is always quiet and keeps the top 22 payload bits below the quiet bit; the lower
    // ones are dropped without a precision flag.
    return std::bit_cast<float>(sign | 0x7FC00000 | static_cast<uint32_t>((a.significand >> 40) & 0x3FFFFF));
  }
  if (is_inf(a)) return std::bit_cast<float>(sign | 0x7F800000);
  if (is_zero(a)) return std::bit_cast<float>(sign);
  const Finite x = unpack(a);
  Rounded r = round_to(u128{x.significand} << 64, x.exponent, 24, -126, 127);
  if (r.inexact) flags |= flag_precision;
  if (r.overflow) {
    flags |= flag_overflow | flag_precision;
    return std::bit_cast<float>(sign | 0x7F800000);
  }
  // Bit 23 is implicit in a single: it selects between a normal field and 0, and is masked off
  // below.
  const uint32_t field = (r.significand >> 23) ? static_cast<uint32_t>(r.exponent + 127) : 0;
  return std::bit_cast<float>(sign | (field << 23) | static_cast<uint32_t>(r.significand & 0x7FFFFF));
}

}  // namespace fractal
