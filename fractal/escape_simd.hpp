// The vector kernel: the escape_counts of whole runs of pixels on vectors of doubles, every step
// checked to give the 8087's stored singles and redone exactly where the check cannot tell (the
// check, its argument and its bounds are in verified_step.hpp). One variant per instruction set,
// chosen by what the processor has, and one in portable C++ that every build has.
#pragma once

#include <cstdint>

#include "fractal/double_unit.hpp"
#include "fractal/escape_kernel.hpp"
#include "fractal/escape_simd_variants.hpp"

namespace fractal {

// The fastest first. An x86-64 processor without AVX2 takes the portable one: the compiler vectorizes
// it for SSE2, and it ran faster than a variant written for SSE2.
enum class SimdVariant : uint8_t { avx512, avx2, neon, wasm, portable };
inline constexpr SimdVariant simd_variants[] = {SimdVariant::avx512, SimdVariant::avx2, SimdVariant::neon,
                                                SimdVariant::wasm, SimdVariant::portable};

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

// The portable variant, which redoes the steps it cannot prove on the build's exact arithmetic (the
// x87 where there is one, else the software model) or on the software model whatever the build has.
// It is built wherever doubles are evaluated as doubles (not on 16-bit DOS code, for one).
enum class PortableRedo : uint8_t { build, model };
bool portable_kernel_built();
// As escape_counts_simd; adds the number of lane-steps redone to *steps_redone when given.
bool escape_counts_portable(PortableRedo redo, const EscapeParameters& parameters, int32_t first_pixel,
                            int32_t pixel_count, EscapeResult* results, int64_t* steps_redone = nullptr,
                            double margin = simd::margin);
// As escape_counts_simd on a source of runs, the lanes taking the runs one at a time.
bool escape_counts_portable(const EscapeParameters& parameters, RunSource& runs);
void portable_step(simd::StepLanes& lanes);
// The portable step alone, as simd_step_loop; and the lanes it steps at once.
double portable_step_loop(int64_t steps);
inline constexpr int portable_lanes = 8;

}  // namespace fractal
