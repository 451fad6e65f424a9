// A 128-bit unsigned integer from two 64-bit halves, for compilers that have no such type (32-bit and
// 16-bit x86 targets): the operations the extended-real model needs, with unsigned __int128's meaning.
// Shift counts are 0 to 127.
#pragma once

#include <cstdint>

namespace fractal {

// The value is high_ * 2^64 + low_, and sums, differences and products wrap modulo 2^128.
class Uint128 {
 public:
  constexpr Uint128() = default;
  // Implicit, so that plain integers and bools can be operands, as in kept & 1 or a sticky r != 0.
  constexpr Uint128(uint64_t low) : high_(0), low_(low) {}  // NOLINT: converts like the built-in type
  constexpr Uint128(uint64_t high, uint64_t low) : high_(high), low_(low) {}

  constexpr uint64_t high() const { return high_; }
  constexpr uint64_t low() const { return low_; }
  constexpr explicit operator uint64_t() const { return low_; }
  constexpr explicit operator bool() const { return (high_ | low_) != 0; }

  friend constexpr Uint128 operator|(Uint128 a, Uint128 b) { return {a.high_ | b.high_, a.low_ | b.low_}; }
  friend constexpr Uint128 operator&(Uint128 a, Uint128 b) { return {a.high_ & b.high_, a.low_ & b.low_}; }
  friend constexpr Uint128 operator+(Uint128 a, Uint128 b) {
    const uint64_t low = a.low_ + b.low_;
    // The low sum wrapped exactly when it is less than an addend: 2^64 - 1 plus 1 gives 0, and the
    // comparison adds the carry.
    return {a.high_ + b.high_ + (low < a.low_), low};
  }
  friend constexpr Uint128 operator-(Uint128 a, Uint128 b) {
    return {a.high_ - b.high_ - (a.low_ < b.low_), a.low_ - b.low_};
  }
  friend constexpr Uint128 operator<<(Uint128 a, int n) {
    // Returned early because 64 - n would be a shift by 64, which is undefined on a 64-bit half.
    if (n == 0) return a;
    if (n >= 64) return {a.low_ << (n - 64), 0};
    return {(a.high_ << n) | (a.low_ >> (64 - n)), a.low_ << n};
  }
  friend constexpr Uint128 operator>>(Uint128 a, int n) {
    // As in the left shift, a count of 0 must not reach the shift by 64 - n.
    if (n == 0) return a;
    if (n >= 64) return {0, a.high_ >> (n - 64)};
    return {a.high_ >> n, (a.low_ >> n) | (a.high_ << (64 - n))};
  }
  // The low 128 bits of the product, from 32-bit pieces.
  friend constexpr Uint128 operator*(Uint128 a, Uint128 b) {
    const Uint128 low_product = multiply_64(a.low_, b.low_);
    // The cross products only reach the high half, so their own overflow falls beyond bit 127, as
    // does the whole product of the two high halves.
    return {low_product.high_ + a.high_ * b.low_ + a.low_ * b.high_, low_product.low_};
  }
  friend constexpr Uint128 operator/(Uint128 a, Uint128 b) {
    Uint128 quotient, remainder;
    divide(a, b, quotient, remainder);
    return quotient;
  }
  friend constexpr Uint128 operator%(Uint128 a, Uint128 b) {
    Uint128 quotient, remainder;
    divide(a, b, quotient, remainder);
    return remainder;
  }

  // Under C++20 this also supplies !=.
  friend constexpr bool operator==(Uint128 a, Uint128 b) { return a.high_ == b.high_ && a.low_ == b.low_; }
  friend constexpr bool operator<(Uint128 a, Uint128 b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend constexpr bool operator>(Uint128 a, Uint128 b) { return b < a; }
  friend constexpr bool operator<=(Uint128 a, Uint128 b) { return !(b < a); }
  friend constexpr bool operator>=(Uint128 a, Uint128 b) { return !(a < b); }

  constexpr Uint128& operator<<=(int n) { return *this = *this << n; }
  constexpr Uint128& operator>>=(int n) { return *this = *this >> n; }
  constexpr Uint128& operator++() { return *this = *this + 1; }

 private:
  static constexpr Uint128 multiply_64(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Three terms below 2^32 cannot overflow 64 bits; what exceeds 32 bits is carried into the
    // high half.
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFF)};
  }

  // Long division one bit at a time; a zero divisor gives an all-ones quotient.
  static constexpr void divide(Uint128 a, Uint128 b, Uint128& quotient, Uint128& rest) {
    // Both outputs must come in as zero, since bits are only added to them. Each step brings down
    // the next bit of a and subtracts b at most once. For 7 / 2 the last three steps make rest 1,
    // then 3 - 2 = 1, then 3 - 2 = 1, so the quotient is 0b011 and the rest 1.
    for (int bit = 127; bit >= 0; --bit) {
      rest = (rest << 1) | ((a >> bit) & 1);
      if (rest >= b) {
        rest = rest - b;
        quotient = quotient | (Uint128{1} << bit);
      }
    }
  }

  uint64_t high_ = 0;
  uint64_t low_ = 0;
};

}  // namespace fractal
