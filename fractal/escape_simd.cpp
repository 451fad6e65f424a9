// The vector kernel's driver, in baseline code: the processor's variants, the vector unit's settings,
// the pixels' starts and the exact redo of a step, both on the build's own arithmetic.
#include "fractal/escape_simd.hpp"

#include <memory>

#include "fractal/escape_iteration.hpp"
#include "fractal/x87.hpp"

#ifndef VELDRIX_SIMD
#define VELDRIX_SIMD 0  // the instruction-set variants are built on x86-64, aarch64 and WebAssembly only
#endif

namespace fractal {

namespace simd {

bool exact_iteration(float& x, float& y, float cr, float ci, Job& job) {
#if VELDRIX_HAS_X87
  X87Arithmetic a;  // inside the driver's X87MaskedScope, which collects the exceptions
#else
  ModelArithmetic a(0);
#endif
  Orbit o;
  o.x = x, o.y = y, o.cr = cr, o.ci = ci;
  iterate_orbit(a, o, a.load(int16_t{2}));
  x = o.x;
  y = o.y;
  const bool below = a.less(a.load(o.m), a.load(job.modulus));
#if !VELDRIX_HAS_X87
  job.flags |= a.flags();
#endif
  return below;
}

}  // namespace simd

namespace {

#if VELDRIX_SIMD
using Run = void (*)(simd::Job&);

// A variant's entry points: its kernel, its step alone in a loop, and one step of given lanes.
struct VariantCalls {
  Run run;
  double (*loop)(int64_t steps);
  void (*step)(simd::StepLanes& lanes);
};
VariantCalls calls_of(SimdVariant variant) {
  switch (variant) {
#if defined(__aarch64__)
    default: return {simd::run_neon, simd::loop_neon, simd::step_neon};
#elif defined(__wasm__)
    default: return {simd::run_wasm, simd::loop_wasm, simd::step_wasm};
#else
    case SimdVariant::avx512: return {simd::run_avx512, simd::loop_avx512, simd::step_avx512};
    default: return {simd::run_avx2, simd::loop_avx2, simd::step_avx2};
#endif
  }
}

struct Flight {
  int32_t first_pixel, pixel_count;
  EscapeResult* results;  // nullptr: the entry is free
};

// The driver's tables: the runs under way, their pixels' counts, and the queue of the pixels' starts.
struct DriverTables {
  // A run stays under way while a pixel of it holds a lane, waits in the queue or has its count in a
  // variant's log. When the queue is filled for the lanes that ended in a step (at most max_lanes),
  // the lanes hold pixels of at most max_lanes runs and the log at most log_flush_entries - 1 counts,
  // and each run taken adds at least one pixel to the queue until it holds as many as the lanes that
  // ended: a run taken finds at most 2 * max_lanes + log_flush_entries - 2 under way.
  static constexpr int runs_at_once = 64;
  static_assert(runs_at_once >= 2 * simd::max_lanes + simd::log_flush_entries - 1,
                "a run taken finds a free entry");
  // The fill leaves fewer than max_lanes entries of the queue before the last run it takes.
  static constexpr int32_t queue_pixels = max_run_pixels + 64;
  static_assert(queue_pixels >= max_run_pixels + simd::max_lanes - 1);
  static constexpr int32_t queue_room = queue_pixels + 16;  // a vector read past the last entry
  static_assert(max_run_pixels <= (1 << simd::run_shift));

  Flight flights[runs_at_once];
  int32_t remaining[runs_at_once];
  int16_t counts[runs_at_once << simd::run_shift];
  double x[queue_room], y[queue_room], cr[queue_room], ci[queue_room], idle[queue_room], key[queue_room];
};
// About 100 KB: one set a thread, which computes one run source at a time, kept off the stack, which
// a worker or the web page's program may have small. Made by each thread at its first run source and
// kept for its life: in a thread's static storage it would be cleared by whichever thread starts it,
// for one thread after another, which doubles the time a drawing's workers take to start.
DriverTables& driver_tables() {
  thread_local const std::unique_ptr<DriverTables> tables = std::make_unique<DriverTables>();
  return *tables;
}

// The runs a variant's lanes are computing, the queue of their pixels' starts, and their counts.
template <class Arithmetic>
class Driver {
 public:
  Driver(Arithmetic& a, const EscapeParameters& p, RunSource& source, double margin)
      : a_(a), p_(p), source_(source), t_(driver_tables()) {
    job_.queue_x = t_.x, job_.queue_y = t_.y, job_.queue_cr = t_.cr, job_.queue_ci = t_.ci;
    job_.queue_idle = t_.idle, job_.queue_key = t_.key;
    job_.queue_next = job_.queue_end = 0;
    job_.queued = 0;
    job_.exhausted = false;
    job_.counts = t_.counts;
    job_.remaining = t_.remaining;
    job_.fill = fill;
    job_.run_done = done;
    job_.driver = this;
    job_.boundary = simd::modulus_boundary(p.modulus);
    job_.margin = margin;
    job_.limit = p.iteration_limit;
    job_.modulus = p.modulus;
    for (Flight& f : t_.flights) f.results = nullptr;
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Returns false when an exception was raised: the runs not yet done are left in the table.
  bool compute(Run run) {
    run(job_);
    return !poisoned_;
  }

  // The runs taken and not yet done, pixel by pixel on the one-pixel kernel.
  void finish_one_by_one() {
    for (Flight& f : t_.flights) {
      if (!f.results) continue;
      for (int32_t i = 0; i < f.pixel_count; ++i) {
        const int32_t pixel = f.first_pixel + i;
        f.results[i] = escape_count(p_, static_cast<int16_t>(pixel / column_pixels),
                                    static_cast<int16_t>(pixel % column_pixels));
      }
      f.results = nullptr;
      source_.run_done(f.first_pixel);
    }
  }

 private:
  static constexpr int flights = DriverTables::runs_at_once;

  bool raised() {
#if VELDRIX_HAS_X87
    return x87_status_word() & trappable_flags;
#else
    return (job_.flags | a_.flags()) & trappable_flags;
#endif
  }

  static void fill(simd::Job& job, int32_t wanted) { static_cast<Driver*>(job.driver)->fill(wanted); }
  static void done(simd::Job& job, int32_t run) { static_cast<Driver*>(job.driver)->done(run); }

  void fill(int32_t wanted) {
    int32_t n = job_.queue_end - job_.queue_next;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t from = job_.queue_next + i;
      t_.x[i] = t_.x[from], t_.y[i] = t_.y[from], t_.cr[i] = t_.cr[from], t_.ci[i] = t_.ci[from];
      t_.idle[i] = t_.idle[from], t_.key[i] = t_.key[from];
    }
    while (n < wanted && !job_.exhausted) {
      int32_t first = 0, count = 0;
      EscapeResult* results = nullptr;
      const RunSource::Next next = source_.next_run(first, count, results);
      if (next == RunSource::Next::stop) {
        job_.stop = true;
        return;
      }
      if (next == RunSource::Next::none) {
        job_.exhausted = true;
        break;
      }
      int f = free_flight_;
      while (t_.flights[f].results) f = (f + 1) % flights;
      free_flight_ = (f + 1) % flights;
      t_.flights[f] = Flight{first, count, results};
      t_.remaining[f] = count;
      for (int32_t i = 0; i < count; ++i, ++n) {
        const int32_t pixel = first + i;
        const Orbit o = start_orbit(a_, p_, static_cast<int16_t>(pixel / column_pixels),
                                    static_cast<int16_t>(pixel % column_pixels));
        t_.x[n] = o.x, t_.y[n] = o.y, t_.cr[n] = o.cr, t_.ci[n] = o.ci, t_.idle[n] = 0;
        t_.key[n] = static_cast<double>(((f << simd::run_shift) | i) << simd::count_bits);
      }
      job_.queued += count;
    }
    // No pixel is left: idle lanes, z = 0.5 with c = 0.25, which stays put exactly and never ends.
    for (; n < wanted; ++n) {
      t_.x[n] = 0.5, t_.y[n] = 0, t_.cr[n] = 0.25, t_.ci[n] = 0, t_.idle[n] = __builtin_inf();
      t_.key[n] = 0;
    }
    job_.queue_next = 0;
    job_.queue_end = n;
  }

  void done(int32_t run) {
    if (raised()) {  // which pixel raised it is for the one-pixel kernel to find
      poisoned_ = true;
      job_.stop = true;
      return;
    }
    Flight& f = t_.flights[run];
    const int16_t* counts = t_.counts + (run << simd::run_shift);
    for (int32_t i = 0; i < f.pixel_count; ++i) f.results[i] = EscapeResult{counts[i], 0};
    f.results = nullptr;
    source_.run_done(f.first_pixel);
  }

  Arithmetic& a_;
  const EscapeParameters& p_;
  RunSource& source_;
  DriverTables& t_;
  simd::Job job_{};
  bool poisoned_ = false;
  int free_flight_ = 0;
};

// One range of pixels as runs of at most max_run_pixels.
class RangeRuns final : public RunSource {
 public:
  RangeRuns(int32_t first_pixel, int32_t pixel_count, EscapeResult* results)
      : next_(first_pixel), end_(first_pixel + pixel_count), first_(first_pixel), results_(results) {}
  Next next_run(int32_t& first_pixel, int32_t& pixel_count, EscapeResult*& results) override {
    if (next_ >= end_) return Next::none;
    first_pixel = next_;
    pixel_count = end_ - next_ < max_run_pixels ? end_ - next_ : max_run_pixels;
    results = results_ + (next_ - first_);
    next_ += pixel_count;
    return Next::run;
  }
  void run_done(int32_t) override {}

 private:
  int32_t next_, end_, first_;
  EscapeResult* results_;
};

// The runs on the variant under the kernel's settings of both units. Returns false when an exception
// was raised, the runs taken then done pixel by pixel when `finish` is set.
bool compute_runs(SimdVariant variant, const EscapeParameters& p, RunSource& source, double margin, bool finish) {
  DoubleUnitScope unit;
#if VELDRIX_HAS_X87
  X87MaskedScope scope;
  X87Arithmetic a;
#else
  ModelArithmetic a(0);
#endif
  Driver<decltype(a)> driver(a, p, source, margin);
  if (driver.compute(calls_of(variant).run)) return true;
  if (finish) driver.finish_one_by_one();
  return false;
}
#endif

}  // namespace

namespace {
#if defined(__x86_64__)
constexpr bool on_x86_64 = true;
#else
constexpr bool on_x86_64 = false;
#endif
#if defined(__aarch64__)
constexpr bool on_aarch64 = true;
#else
constexpr bool on_aarch64 = false;
#endif
#if defined(__wasm__)
constexpr bool on_wasm = true;
#else
constexpr bool on_wasm = false;
#endif
}  // namespace

const char* simd_variant_name(SimdVariant variant) {
  switch (variant) {
    case SimdVariant::avx512: return "avx512";
    case SimdVariant::avx2: return "avx2";
    case SimdVariant::neon: return "neon";
    case SimdVariant::wasm: return "wasm";
    default: return "portable";
  }
}

bool simd_variant_built(SimdVariant variant) {
  switch (variant) {
    case SimdVariant::portable: return portable_kernel_built();
    case SimdVariant::neon: return VELDRIX_SIMD && on_aarch64;
    case SimdVariant::wasm: return VELDRIX_SIMD && on_wasm;
    default: return VELDRIX_SIMD && on_x86_64;
  }
}

bool simd_variant_runs(SimdVariant variant) {
  if (!simd_variant_built(variant)) return false;
  switch (variant) {
#if defined(__x86_64__)
    case SimdVariant::avx512: return __builtin_cpu_supports("avx512f");
    case SimdVariant::avx2: return __builtin_cpu_supports("avx2");
#endif
    // Advanced SIMD is part of aarch64; a WebAssembly module with SIMD loads only where it runs; the
    // portable one runs anywhere.
    default: return true;
  }
}

bool best_simd_variant(SimdVariant& variant) {
  static const int best = [] {
    for (SimdVariant v : simd_variants)
      if (simd_variant_runs(v)) return static_cast<int>(v);
    return -1;
  }();
  if (best < 0) return false;
  variant = static_cast<SimdVariant>(best);
  return true;
}

bool escape_counts_simd(SimdVariant variant, const EscapeParameters& parameters, int32_t first_pixel,
                        int32_t pixel_count, EscapeResult* results, double margin) {
  if (variant == SimdVariant::portable)
    return escape_counts_portable(PortableRedo::build, parameters, first_pixel, pixel_count, results, nullptr, margin);
#if VELDRIX_SIMD
  if (has_nan(parameters)) return false;  // without one, the redo collects every invalid operation
  if (!takes_iterations(parameters)) {
#if VELDRIX_HAS_X87
    X87MaskedScope scope;
    X87Arithmetic a;
#else
    ModelArithmetic a(0);
#endif
    counts_without_iterations(a, parameters, first_pixel, pixel_count, results);
#if VELDRIX_HAS_X87
    return !scope.raised();
#else
    return !a.flags();
#endif
  }
  RangeRuns runs(first_pixel, pixel_count, results);
  return compute_runs(variant, parameters, runs, margin, false);
#else
  (void)variant, (void)parameters, (void)first_pixel, (void)pixel_count, (void)results, (void)margin;
  return false;
#endif
}

bool escape_counts_simd(SimdVariant variant, const EscapeParameters& parameters, RunSource& runs) {
  if (variant == SimdVariant::portable) return escape_counts_portable(parameters, runs);
#if VELDRIX_SIMD
  if (has_nan(parameters) || !takes_iterations(parameters)) return false;
  return compute_runs(variant, parameters, runs, simd::margin, true);
#else
  (void)variant, (void)parameters, (void)runs;
  return false;
#endif
}

int simd_variant_lanes(SimdVariant variant) {
  switch (variant) {
    case SimdVariant::avx512: return simd::avx512_lanes;
    case SimdVariant::avx2: return simd::avx2_lanes;
    case SimdVariant::neon: return simd::neon_lanes;
    case SimdVariant::wasm: return simd::wasm_lanes;
    default: return portable_lanes;
  }
}

double simd_step_loop(SimdVariant variant, int64_t steps) {
  if (variant == SimdVariant::portable) return portable_step_loop(steps);
#if VELDRIX_SIMD
  DoubleUnitScope unit;
  return calls_of(variant).loop(steps);
#else
  (void)variant, (void)steps;
  return 0;
#endif
}

void simd_step(SimdVariant variant, simd::StepLanes& lanes) {
  if (variant == SimdVariant::portable) return portable_step(lanes);
#if VELDRIX_SIMD
  DoubleUnitScope unit;
  calls_of(variant).step(lanes);
#else
  (void)variant, (void)lanes;
#endif
}

}  // namespace fractal
