// The coprocessor's 80-bit extended real, worked out in software: sign, 15-bit biased exponent and a
// 64-bit significand with an explicit leading bit, every result rounded to nearest even, exceptions
// flagged as the coprocessor flags them with all of them masked. Used where the host has no x87 unit,
// and to find the one operation of a pixel that raised an exception.
#pragma once

#include <cstdint>

namespace fractal {

// Exception flags, at the bit positions of the coprocessor's status word (and of its masks in the
// control word). Denormal-operand and underflow flags are not kept: they are masked and change no
// result.
inline constexpr uint8_t flag_invalid = 0x01;
inline constexpr uint8_t flag_zero_divide = 0x04;
inline constexpr uint8_t flag_overflow = 0x08;
inline constexpr uint8_t flag_precision = 0x20;

// The value as the coprocessor stores it in ten bytes.
struct Ext80 {
  uint64_t significand = 0;
  uint16_t sign_exponent = 0;  // bit 15 the sign, bits 14-0 the exponent biased by 16383
  bool operator==(const Ext80&) const = default;
};

// Each operation ORs the exceptions it raises into flags and returns the masked response: the
// rounded result, an infinity on overflow or division by zero, the indefinite NaN on an invalid
// operation, or the NaN operand that propagates.
Ext80 f32_to_ext80(float a, uint8_t& flags);  // exact; a signalling NaN is invalid
Ext80 i16_to_ext80(int16_t a);                // exact
Ext80 ext80_add(Ext80 a, Ext80 b, uint8_t& flags);
Ext80 ext80_sub(Ext80 a, Ext80 b, uint8_t& flags);
Ext80 ext80_mul(Ext80 a, Ext80 b, uint8_t& flags);
Ext80 ext80_div(Ext80 a, Ext80 b, uint8_t& flags);
// a < b as an ordered comparison: a NaN operand makes it invalid and false.
bool ext80_lt(Ext80 a, Ext80 b, uint8_t& flags);
// The store into a single: rounded to nearest even, gradual underflow, overflow to infinity.
float ext80_to_f32(Ext80 a, uint8_t& flags);

}  // namespace fractal
