// The settings of the processor's double unit that the verified step's proof needs, set for as long
// as a kernel runs and given back afterwards: rounding to nearest, denormals kept (no flush-to-zero
// of results or operands: a denormal single must convert exactly), no exception trapped. On x86-64
// these live in MXCSR, on aarch64 in FPCR; elsewhere the rounding mode of <cfenv> is all there is.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <xmmintrin.h>
#elif !defined(__aarch64__)
#include <cfenv>
#endif

namespace fractal {

#if defined(__x86_64__)
// MXCSR: rounding control, flush-to-zero, denormals-are-zero and the six exception masks.
inline constexpr uint32_t mxcsr_settings_mask = 0xFFC0;
inline constexpr uint32_t mxcsr_settings = 0x1F80;
#elif defined(__aarch64__)
// FPCR: the rounding mode (bits 23-22, 0 is to nearest), FZ (24), the trap enables (15, 12-8), and
// FIZ, AH and NEP (2-0), which flush operands and change results where the processor has them.
inline constexpr uint64_t fpcr_settings_mask = (uint64_t{3} << 22) | (uint64_t{1} << 24) | 0x9F00 | 0x7;
inline constexpr uint64_t fpcr_settings = 0;
inline uint64_t fpcr() {
  uint64_t v;
  asm volatile("mrs %0, fpcr" : "=r"(v));
  return v;
}
inline void set_fpcr(uint64_t v) { asm volatile("msr fpcr, %0" ::"r"(v) : "memory"); }
#endif

class DoubleUnitScope {
 public:
#if defined(__x86_64__)
  DoubleUnitScope() : saved_(_mm_getcsr()) {
    if ((saved_ & mxcsr_settings_mask) != mxcsr_settings) _mm_setcsr((saved_ & ~mxcsr_settings_mask) | mxcsr_settings);
  }
  ~DoubleUnitScope() {
    if ((saved_ & mxcsr_settings_mask) != mxcsr_settings) _mm_setcsr(saved_);
  }
#elif defined(__aarch64__)
  DoubleUnitScope() : saved_(fpcr()) {
    if ((saved_ & fpcr_settings_mask) != fpcr_settings) set_fpcr((saved_ & ~fpcr_settings_mask) | fpcr_settings);
  }
  ~DoubleUnitScope() {
    if ((saved_ & fpcr_settings_mask) != fpcr_settings) set_fpcr(saved_);
  }
#else
  DoubleUnitScope() : saved_(std::fegetround()) {
    if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~DoubleUnitScope() {
    if (saved_ != FE_TONEAREST) std::fesetround(saved_);
  }
#endif
  DoubleUnitScope(const DoubleUnitScope&) = delete;
  DoubleUnitScope& operator=(const DoubleUnitScope&) = delete;

 private:
#if defined(__x86_64__)
  uint32_t saved_;
#elif defined(__aarch64__)
  uint64_t saved_;
#else
  int saved_;
#endif
};

}  // namespace fractal
