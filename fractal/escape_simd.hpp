// The vector kernel: the escape_counts of whole runs of pixels on vectors of doubles, every step
// checked to give the 8087's stored singles and redone exactly where the check cannot tell (the
// argument and its bounds are in escape_simd_job.hpp). One variant per instruction set, chosen by
// what the processor has.
#pragma once

#include <cstdint>

#include "fractal/escape_kernel.hpp"
#include "fractal/escape_simd_job.hpp"

namespace fractal {

enum class SimdVariant : uint8_t { avx512, avx2, sse2 };
inline constexpr SimdVariant simd_variants[] = {SimdVariant::avx512, SimdVariant::avx2, SimdVariant::sse2};

const char* simd_variant_name(SimdVariant variant);
bool simd_variant_built(SimdVariant variant);
// Built, and the processor (and its operating system) runs its instructions.
bool simd_variant_runs(SimdVariant variant);
// The fastest variant that runs here; false when none does.
bool best_simd_variant(SimdVariant& variant);

// The results of the pixels as escape_counts gives them, on the variant given (which must run here).
// Returns false, results unfinished, when a parameter is a NaN or an exception was raised on the
// way: the caller then computes the pixels one by one, which tells which pixel raised it. `margin`
// other than simd::margin is for tests that show what a weaker check gets wrong.
bool escape_counts_simd(SimdVariant variant, const EscapeParameters& parameters, int32_t first_pixel,
                        int32_t pixel_count, EscapeResult* results, double margin = simd::margin);
// Every run of the source on the variant given (which must run here), the lanes taking pixels across
// runs. Returns false at once, having taken no run, when a parameter is a NaN or no pixel takes an
// iteration; and false when an exception was raised on the way, once the runs it had taken are done
// pixel by pixel. The caller then computes the runs left run by run.
bool escape_counts_simd(SimdVariant variant, const EscapeParameters& parameters, RunSource& runs);
// The variant's step alone, `steps` times over all its lanes, which never end, their state kept in
// registers: the bound of the kernel's own loop, for the benchmarks.
double simd_step_loop(SimdVariant variant, int64_t steps);
// The lanes a variant steps at once.
int simd_variant_lanes(SimdVariant variant);
// One vector step of the lanes, as the variant takes it inside escape_counts_simd.
void simd_step(SimdVariant variant, simd::StepLanes& lanes);

// B for a modulus of 1 or more: the value midway between the modulus and the single below it.
double simd_boundary(int16_t modulus);

// The vector unit's settings while the kernel runs: rounding to nearest, flush-to-zero and
// denormals-are-zero off (denormal singles must convert exactly), every exception masked.
inline constexpr uint32_t mxcsr_settings_mask = 0xFFC0;
inline constexpr uint32_t mxcsr_settings = 0x1F80;

}  // namespace fractal
