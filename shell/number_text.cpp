#include "shell/number_text.hpp"

#include <cstring>

namespace shell {

namespace {

// A nonnegative integer of up to 1,536 bits, least significant word first: enough for the exact
// quotients below, whose operands stay under 700 bits.
class BigInteger {
 public:
  static constexpr int word_count = 48;

  void multiply_add(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (uint32_t& w : words_) {
      const uint64_t v = uint64_t{w} * factor + carry;
      w = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
  }
  void shift_left(int bits) {
    const int whole = bits / 32, part = bits % 32;
    for (int i = word_count - 1; i >= 0; --i) {
      uint32_t v = i - whole >= 0 ? words_[i - whole] << part : 0;
      if (part && i - whole - 1 >= 0) v |= words_[i - whole - 1] >> (32 - part);
      words_[i] = v;
    }
  }
  void subtract(const BigInteger& b) {
    uint32_t borrow = 0;
    for (int i = 0; i < word_count; ++i) {
      const uint64_t v = uint64_t{words_[i]} - b.words_[i] - borrow;
      words_[i] = static_cast<uint32_t>(v);
      borrow = (v >> 32) & 1;
    }
  }
  int compare(const BigInteger& b) const {
    for (int i = word_count - 1; i >= 0; --i)
      if (words_[i] != b.words_[i]) return words_[i] < b.words_[i] ? -1 : 1;
    return 0;
  }
  int bit_length() const {
    for (int i = word_count - 1; i >= 0; --i)
      if (words_[i])
        for (int b = 31; b >= 0; --b)
          if (words_[i] >> b & 1) return 32 * i + b + 1;
    return 0;
  }
  bool is_zero() const { return bit_length() == 0; }

 private:
  uint32_t words_[word_count] = {};
};

// Digits kept from the text. Every single and every point halfway between two has at most 113
// significant digits, so the first 120 digits, with a 1 standing for any nonzero digits cut off,
// lie on the same side of every such point as the whole text does.
constexpr int kept_digits = 120;

// floor(numerator / denominator) when it is below 2^26, and whether the remainder is above, at or
// below half the denominator (1, 0, -1); a remainder of zero gives -2.
uint32_t quotient_below_2_26(BigInteger numerator, const BigInteger& denominator, int& half) {
  uint32_t quotient = 0;
  for (int bit = 25; bit >= 0; --bit) {
    BigInteger shifted = denominator;
    shifted.shift_left(bit);
    if (numerator.compare(shifted) >= 0) {
      numerator.subtract(shifted);
      quotient |= uint32_t{1} << bit;
    }
  }
  if (numerator.is_zero()) {
    half = -2;
  } else {
    numerator.shift_left(1);
    half = numerator.compare(denominator);
  }
  return quotient;
}

// The single nearest to digits * 10^exponent (ties to even), as its bit pattern without the sign.
uint32_t nearest_single_bits(const char* digits, int digit_count, int32_t exponent) {
  if (digit_count + exponent > 39) return 0x7F800000;  // at least 10^39: beyond the largest single
  if (digit_count + exponent < -45) return 0;          // below 10^-46: under half the smallest denormal
  BigInteger numerator, denominator;
  for (int i = 0; i < digit_count; ++i) numerator.multiply_add(10, static_cast<uint32_t>(digits[i] - '0'));
  denominator.multiply_add(1, 1);
  for (int32_t e = exponent; e > 0; --e) numerator.multiply_add(10, 0);
  for (int32_t e = exponent; e < 0; ++e) denominator.multiply_add(10, 0);

  // The value lies in [2^(b-1), 2^(b+1)); a quotient by 2^(b-24) has 24 or 25 bits. The binary
  // exponent k of the last kept bit is never below that of the denormals.
  int32_t k = numerator.bit_length() - denominator.bit_length() - 24;
  if (k < -149) k = -149;
  for (;;) {
    BigInteger n = numerator, d = denominator;
    if (k >= 0)
      d.shift_left(static_cast<int>(k));
    else
      n.shift_left(static_cast<int>(-k));
    int half = 0;
    uint32_t q = quotient_below_2_26(n, d, half);
    if (q >= (uint32_t{1} << 24)) {
      ++k;
      continue;
    }
    if (q < (uint32_t{1} << 23) && k > -149) {
      --k;
      continue;
    }
    if (half > 0 || (half == 0 && (q & 1))) ++q;  // a carry to 2^24 moves into the exponent field below
    const uint32_t bits = (static_cast<uint32_t>(k + 149) << 23) + q;
    return bits >= 0x7F800000 ? 0x7F800000 : bits;
  }
}

}  // namespace

int16_t integer_from_text(const char* text, int length) {
  bool negative = length > 0 && text[0] == '-';
  int i = (length > 0 && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  uint16_t value = 0;
  for (; i < length; ++i) value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
  if (negative) value = static_cast<uint16_t>(0 - value);
  return static_cast<int16_t>(value);
}

float real_from_text(const char* text, int length) {
  int i = 0;
  const bool negative = length > 0 && text[0] == '-';
  if (length > 0 && (text[0] == '+' || text[0] == '-')) ++i;

  // The significant digits, leading zeros dropped, and the power of ten of the last one kept.
  char digits[kept_digits + 1];
  int digit_count = 0;
  int32_t exponent = 0;
  bool cut_nonzero = false;
  bool after_point = false;
  for (; i < length && (text[i] == '.' || (text[i] >= '0' && text[i] <= '9')); ++i) {
    if (text[i] == '.') {
      after_point = true;
      continue;
    }
    if (digit_count == 0 && text[i] == '0') {
      if (after_point) --exponent;
      continue;
    }
    if (digit_count < kept_digits) {
      digits[digit_count++] = text[i];
      if (after_point) --exponent;
    } else {
      cut_nonzero = cut_nonzero || text[i] != '0';
      if (!after_point) ++exponent;
    }
  }
  if (cut_nonzero) {
    digits[digit_count++] = '1';
    --exponent;
  }
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool exponent_negative = i < length && text[i] == '-';
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    int32_t written = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
      if (written < 100000) written = written * 10 + (text[i] - '0');  // far beyond any single already
    exponent += exponent_negative ? -written : written;
  }

  const uint32_t bits = digit_count ? nearest_single_bits(digits, digit_count, exponent) : 0;
  const uint32_t with_sign = bits | (negative ? 0x80000000u : 0u);
  float value;
  std::memcpy(&value, &with_sign, sizeof value);
  return value;
}

}  // namespace shell
