// The host's x87 unit: its control and status words, and a scope in which it computes with a 64-bit
// significand, rounding to nearest, every exception masked and only collected in the status word.
#pragma once

#include <cstdint>

#include "fractal/escape_kernel.hpp"

#if VELDRIX_HAS_X87

namespace fractal {

inline uint16_t x87_status_word() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=am"(sw)::"memory");
  return sw;
}
inline void x87_clear_exceptions() { asm volatile("fnclex" ::: "memory"); }
inline uint16_t x87_control_word() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw)::"memory");
  return cw;
}
inline void x87_load_control_word(uint16_t cw) { asm volatile("fldcw %0" ::"m"(cw) : "memory"); }

class X87MaskedScope {
 public:
  // Precision control 64 bits, rounding to nearest, all six exceptions masked. The kernel computes
  // with exactly the precision and rounding of the program's control word (0332h,
  // shell::arithmetic_control_word), which this scope sets; a test holds the two together.
  static constexpr uint16_t settings_mask = 0x0F3F;
  static constexpr uint16_t settings = 0x033F;

  X87MaskedScope() : saved_(x87_control_word()) {
    if ((saved_ & settings_mask) != settings)
      x87_load_control_word(static_cast<uint16_t>((saved_ & ~settings_mask) | settings));
    if (x87_status_word() & trappable_flags) x87_clear_exceptions();
  }
  ~X87MaskedScope() {
    if ((saved_ & settings_mask) == settings) return;
    // Flags left pending under a control word that unmasks them would interrupt the next instruction.
    if (x87_status_word() & ~saved_ & 0x3F) x87_clear_exceptions();
    x87_load_control_word(saved_);
  }
  X87MaskedScope(const X87MaskedScope&) = delete;
  X87MaskedScope& operator=(const X87MaskedScope&) = delete;

  // The exceptions raised since the scope began.
  uint8_t raised() const { return static_cast<uint8_t>(x87_status_word() & trappable_flags); }

 private:
  uint16_t saved_;
};

}  // namespace fractal

#endif
