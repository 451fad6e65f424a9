// Many pixels at once on one thread: the x87's operations take several cycles each, and one pixel's
// iteration is a chain in which every operation waits for the one before. Interleaving independent
// pixels (lanes) keeps the unit busy; a lane takes the next pixel as soon as its own escapes. Each lane
// runs exactly the one-pixel kernel's operations in its order, so every count is the same.
#include <atomic>
#include <bit>
#include <initializer_list>

#include "fractal/escape_iteration.hpp"
#include "fractal/escape_kernel.hpp"
#include "fractal/escape_simd.hpp"
#include "fractal/x87.hpp"

namespace fractal {

namespace {

EscapeResult result_of(int32_t pixel, const EscapeParameters& p) {
  return escape_count(p, static_cast<int16_t>(pixel / column_pixels), static_cast<int16_t>(pixel % column_pixels));
}

#if VELDRIX_HAS_X87
inline constexpr int lanes = 8;

// Returns false when an exception that the one-pixel kernel reports was raised on the way: the results
// are then to be computed pixel by pixel, which tells which pixel raised it.
bool counts_x87(const EscapeParameters& p, int32_t first_pixel, int32_t pixel_count, EscapeResult* results) {
  X87MaskedScope scope;
  X87Arithmetic a;
  if (!takes_iterations(p)) {
    counts_without_iterations(a, p, first_pixel, pixel_count, results);
    return !scope.raised();
  }
  const auto two = a.load(int16_t{2});
  const int16_t limit = p.iteration_limit;
  // The stored m is +0 or more, or a NaN: as unsigned bit patterns, m < modulus exactly when its bits
  // are below the modulus's, and a NaN is never below. This spares the x87 the reload and compare. The
  // compare's one exception, invalid on a NaN, is not lost: with no NaN parameter a NaN comes only
  // from an invalid operation, which the status word already holds.
  const uint32_t modulus_bits = std::bit_cast<uint32_t>(static_cast<float>(p.modulus));

  Orbit orbit[lanes];
  int32_t slot[lanes];  // the lane's pixel, relative to first_pixel; -1 when the lane is idle
  int32_t next = 0;
  int32_t busy = lanes;

  // Gives the lane its next pixel, which takes a first iteration as every pixel does here.
  auto refill = [&](int lane) {
    if (next < pixel_count) {
      const int32_t pixel = first_pixel + next;
      orbit[lane] = start_orbit(a, p, static_cast<int16_t>(pixel / column_pixels),
                                static_cast<int16_t>(pixel % column_pixels));
      slot[lane] = next++;
      return;
    }
    slot[lane] = -1;
    --busy;
  };

  for (int lane = 0; lane < lanes; ++lane) refill(lane);
  while (busy > 0) {
    // All lanes' iterations first, so that their operations overlap, then all tests.
#pragma GCC unroll 8
    for (int lane = 0; lane < lanes; ++lane)
      if (slot[lane] >= 0) iterate_orbit(a, orbit[lane], two);
    for (int lane = 0; lane < lanes; ++lane) {
      if (slot[lane] < 0) continue;
      const Orbit& o = orbit[lane];
      if (std::bit_cast<uint32_t>(o.m) < modulus_bits && o.count < limit) continue;
      results[slot[lane]] = EscapeResult{o.count, 0};
      refill(lane);
    }
  }
  return !scope.raised();
}
#endif

std::atomic<Kernel> kernel_setting{Kernel::simd};

}  // namespace

void use_kernel(Kernel kernel) { kernel_setting.store(kernel, std::memory_order_relaxed); }

Kernel kernel_in_use() { return kernel_setting.load(std::memory_order_relaxed); }

void escape_counts(const EscapeParameters& parameters, int32_t first_pixel, int32_t pixel_count,
                   EscapeResult* results) {
  escape_counts(kernel_in_use(), parameters, first_pixel, pixel_count, results);
}

void escape_counts(Kernel kernel, const EscapeParameters& parameters, int32_t first_pixel, int32_t pixel_count,
                   EscapeResult* results) {
  if (kernel == Kernel::model) {
    for (int32_t i = 0; i < pixel_count; ++i) {
      const int32_t pixel = first_pixel + i;
      results[i] = escape_count_model(parameters, static_cast<int16_t>(pixel / column_pixels),
                                      static_cast<int16_t>(pixel % column_pixels));
    }
    return;
  }
  SimdVariant variant;
  if (kernel == Kernel::simd && best_simd_variant(variant)) {
    if (escape_counts_simd(variant, parameters, first_pixel, pixel_count, results)) return;
  } else if (kernel == Kernel::portable && portable_kernel_built()) {
    if (escape_counts_portable(PortableRedo::build, parameters, first_pixel, pixel_count, results)) return;
  } else {
#if VELDRIX_HAS_X87
    // Without a NaN parameter, the status word tells every invalid operation.
    if (!has_nan(parameters) && counts_x87(parameters, first_pixel, pixel_count, results)) return;
#endif
  }
  for (int32_t i = 0; i < pixel_count; ++i) results[i] = result_of(first_pixel + i, parameters);
}

void escape_counts(Kernel kernel, const EscapeParameters& parameters, RunSource& runs) {
  SimdVariant variant;
  if (kernel == Kernel::simd && best_simd_variant(variant) && escape_counts_simd(variant, parameters, runs)) return;
  int32_t first = 0, count = 0;
  EscapeResult* results = nullptr;
  while (runs.next_run(first, count, results) == RunSource::Next::run) {
    escape_counts(kernel, parameters, first, count, results);
    runs.run_done(first);
  }
}

}  // namespace fractal
