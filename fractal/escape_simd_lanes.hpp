// The vector kernel, written once for every instruction set. Included only by the variant files, each
// compiled with its own target flags, after defining struct Isa: what verified_step.hpp needs of one,
// with D and I of `width` lanes, and bits(M) (bit k for lane k), expand(v, lanes, from), which gives v
// with the lanes selected taking from[0], from[1], ... in turn, compress(v, lanes), which gives the
// lanes selected first, in order (the others any value), store(to, v), and stepped(x, y), told each
// vector's new z in the hot loop as it is computed (nothing to do on most). VectorIsa below gives them
// on the compiler's vector types; a variant may give its own instructions instead. Everything here has
// internal linkage, so no variant's code is ever linked in place of another's.
//
// N vectors of lanes step together to hide the latency of one step's chain of operations. The lanes'
// state stays in registers from step to step: a lane whose pixel ends takes the next pixel from the
// driver's queue in place, the others going on, and a lane whose step the check cannot prove is
// redone exactly on its own.
#pragma once

#include <cstdint>

#include "fractal/escape_simd_variants.hpp"
#include "fractal/verified_step.hpp"

namespace fractal::simd {
namespace {

// Lane masks as the compiler's vectors of 0 and -1.
template <int Width, class Double, class Integer>
struct VectorIsa {
  static constexpr int width = Width;
  using D = Double;
  using I = Integer;
  using M = Integer;
  static I bits_of(D v) { return (I)v; }
  static D double_of(I v) { return (D)v; }
  static M less(D a, D b) { return a < b; }
  static M greater(D a, D b) { return a > b; }
  static M equal(D a, D b) { return a == b; }
  static M not_equal(D a, D b) { return a != b; }
  static M at_least(D a, D b) { return a >= b; }
  static D expand(D v, unsigned lanes, const double* from) {
    for (int k = 0; k < Width; ++k)
      if ((lanes >> k) & 1) v[k] = *from++;
    return v;
  }
  static D compress(D v, unsigned lanes) {
    D packed = v;
    int j = 0;
    for (int k = 0; k < Width; ++k)
      if ((lanes >> k) & 1) packed[j++] = v[k];
    return packed;
  }
  static void store(double* to, D v) { __builtin_memcpy(to, &v, sizeof v); }
  static void stepped(D&, D&) {}
};

// One step of the lanes given, for tests of the check.
template <class Isa>
void step_lanes(StepLanes& s) {
  using D = typename Isa::D;
  constexpr int w = Isa::width;
  for (int first = 0; first < StepLanes::lanes; first += w) {
    D x, y, cr, ci;
    for (int k = 0; k < w; ++k) {
      x[k] = s.x[first + k], y[k] = s.y[first + k], cr[k] = s.cr[first + k], ci[k] = s.ci[first + k];
    }
    const D zero{};
    const D boundary = zero + s.boundary;
    const Stepped<Isa> n = verified_step<Isa>(x, y, cr, ci, boundary, zero + s.margin);
    const unsigned proven = Isa::bits(step_proven<Isa>(n, boundary)), below = Isa::bits(n.below);
    for (int k = 0; k < w; ++k) {
      s.x_next[first + k] = static_cast<float>(n.x[k]);
      s.y_next[first + k] = static_cast<float>(n.y[k]);
      s.below[first + k] = (below >> k) & 1;
      s.checked[first + k] = (proven >> k) & 1;
    }
  }
}

// Keeps the compiler from knowing v's value, so that a loop over values that stay put is not folded
// away; v stays in its register.
template <class D>
inline void opaque(D& v) {
#if defined(__x86_64__)
  asm volatile("" : "+v"(v));
#elif defined(__aarch64__)
  asm volatile("" : "+w"(v));
#else
  asm volatile("" : "+m"(v));
#endif
}

// The step alone, over N vectors of lanes that never end (z = 0.5 with c = 0.25 stays put exactly),
// with the kernel's own test of every lane: the loop that run_lanes approaches.
template <class Isa, int N>
double step_loop(int64_t steps) {
  using D = typename Isa::D;
  const D zero{};
  const D boundary = zero + 3.9999, margin = zero + simd::margin;
  D x[N], y[N], cr[N], ci[N];
  for (int v = 0; v < N; ++v) x[v] = zero + 0.5, y[v] = zero, cr[v] = zero + 0.25, ci[v] = zero;
  unsigned failed = 0;
  for (int64_t i = 0; i < steps; ++i) {
#pragma GCC unroll 8
    for (int v = 0; v < N; ++v) {
      opaque(x[v]);
      const Stepped<Isa> n = verified_step<Isa>(x[v], y[v], cr[v], ci[v], boundary, margin);
      failed |= ~Isa::bits(n.proven & n.below);
      x[v] = n.x, y[v] = n.y;
      Isa::stepped(x[v], y[v]);
    }
    if (failed & ((1u << Isa::width) - 1)) break;
  }
  double sum = 0;
  for (int v = 0; v < N; ++v)
    for (int k = 0; k < Isa::width; ++k) sum += x[v][k] + y[v][k];
  return sum;
}

// The lanes of one vector whose step the check left undecided, redone exactly (rare): their new z
// into x_next, y_next. Returns those of them whose pixel ends. Takes the vectors by value, so that
// the hot loop's stay in registers.
template <class Isa>
__attribute__((noinline, cold)) unsigned redo_lanes(typename Isa::D x, typename Isa::D y, typename Isa::D cr,
                                                    typename Isa::D ci, typename Isa::D after,
                                                    typename Isa::D deadline, unsigned lanes,
                                                    typename Isa::D& x_next, typename Isa::D& y_next, Job& job) {
  unsigned ended = 0;
  for (unsigned r = lanes; r; r &= r - 1) {
    const int k = __builtin_ctz(r);
    float fx = static_cast<float>(x[k]), fy = static_cast<float>(y[k]);
    const bool below = exact_iteration(fx, fy, static_cast<float>(cr[k]), static_cast<float>(ci[k]), job);
    x_next[k] = fx, y_next[k] = fy;
    if (!below || after[k] >= deadline[k]) ended |= 1u << k;
  }
  return ended;
}

// The pixels' counts as the lanes leave them: each entry is key + count (escape_simd_variants.hpp), written
// a vector at a time and taken over into the counts a few at a time, so that a lane's end costs no
// branch of its own.
struct EndLog {
  static constexpr int flush_entries = log_flush_entries;  // or after flush_trips, whichever comes first
  static constexpr double flush_trips = 256;
  static constexpr int capacity = 64;
  double entry[capacity];
  int count = 0;
  double flush_at = 0;  // the trip by which the entries must be taken over, while count > 0

  // Takes every entry over; false when the driver wants no more results.
  bool flush(Job& job) {
    for (int i = 0; i < count; ++i) {
      const auto e = static_cast<int32_t>(entry[i]);
      const int32_t slot = e >> count_bits;
      job.counts[slot] = static_cast<int16_t>(e & count_mask);
      if (--job.remaining[slot >> run_shift] == 0) job.run_done(job, slot >> run_shift);
    }
    count = 0;
    return !job.stop;
  }
};

template <class Isa, int N>
void run_lanes(Job& job) {
  using D = typename Isa::D;
  constexpr int w = Isa::width;
  constexpr int lanes = w * N;
  constexpr unsigned all = (1u << w) - 1;
  // A step appends at most `lanes` entries to fewer than flush_entries, writing a vector past the last.
  static_assert(lanes <= 32 && lanes <= max_lanes && EndLog::flush_entries - 1 + lanes + w <= EndLog::capacity);

  const D zero{};
  const D boundary = zero + job.boundary, margin = zero + job.margin;
  // Per lane: z and c; the trip at whose end the count reaches the limit (infinite for an idle lane,
  // which never ends); and key - (the trip at whose beginning the count was 0), so that an ending
  // lane's log entry is one sum.
  D x[N], y[N], cr[N], ci[N], deadline[N];
  D base[N];
  EndLog log;
  int32_t done_total = 0;

  // The lanes selected in vector v take the next pixels of the queue, counting from trip `next` on.
  auto take = [&](int v, unsigned taken, double next) {
    const int32_t q = job.queue_next;
    x[v] = Isa::expand(x[v], taken, job.queue_x + q);
    y[v] = Isa::expand(y[v], taken, job.queue_y + q);
    cr[v] = Isa::expand(cr[v], taken, job.queue_cr + q);
    ci[v] = Isa::expand(ci[v], taken, job.queue_ci + q);
    // Whole numbers below 2^53 and infinities: every sum here is exact.
    const D at = zero + (next + job.limit), from = zero + next;
    deadline[v] = Isa::expand(deadline[v] - at, taken, job.queue_idle + q) + at;
    base[v] = Isa::expand(base[v] + from, taken, job.queue_key + q) - from;
    job.queue_next = q + __builtin_popcount(taken);
  };
  job.fill(job, lanes);
  if (job.stop) return;
  for (int v = 0; v < N; ++v) {
    x[v] = y[v] = cr[v] = ci[v] = deadline[v] = base[v] = zero;
    take(v, all, 0);
  }
  if (job.exhausted && job.queued == 0) return;  // no pixel was left

  // Trip i (from 0) takes every lane's count from i - start to i + 1 - start. The hot loop keeps only
  // the new z, so that nothing else of the step has to outlive it in registers or go through memory;
  // when a lane ends, every vector steps again from the old z for the check and the bound.
  for (D after = zero + 1;; after += 1) {
    D nx[N], ny[N];
    uint32_t ends = 0;
#pragma GCC unroll 8
    for (int v = 0; v < N; ++v) {
      const Stepped<Isa> n = verified_step<Isa>(x[v], y[v], cr[v], ci[v], boundary, margin);
      nx[v] = n.x, ny[v] = n.y;
      ends |= (~Isa::bits(n.proven & n.below & Isa::less(after, deadline[v])) & all) << (v * w);
      Isa::stepped(nx[v], ny[v]);
    }
    if (__builtin_expect(!ends, 1)) {
      for (int v = 0; v < N; ++v) x[v] = nx[v], y[v] = ny[v];
      continue;
    }

    // Done: proven, and either below (so the limit is reached) or proven to escape; the others redone.
    uint32_t done = 0;
    for (int v = 0; v < N; ++v) {
      const unsigned end = (ends >> (v * w)) & all;
      Stepped<Isa> n = verified_step<Isa>(x[v], y[v], cr[v], ci[v], boundary, margin);
      unsigned d = end & Isa::bits(step_proven<Isa>(n, boundary));
      if (const unsigned undecided = end & ~d)
        d |= redo_lanes<Isa>(x[v], y[v], cr[v], ci[v], after, deadline[v], undecided, n.x, n.y, job);
      x[v] = n.x, y[v] = n.y;
      done |= d << (v * w);
    }
    if (!done) continue;

    const int ended = __builtin_popcount(done);
    const double trip = after[0] - 1;
    if (log.count == 0) log.flush_at = trip + EndLog::flush_trips;
    if (job.queue_end - job.queue_next < ended) {
      job.fill(job, ended);
      if (job.stop) return;
    }
    for (int v = 0; v < N; ++v) {
      const unsigned d = (done >> (v * w)) & all;
      Isa::store(log.entry + log.count, Isa::compress(base[v] + after, d));
      log.count += __builtin_popcount(d);
      take(v, d, trip + 1);
    }
    done_total += ended;
    if (job.exhausted && done_total == job.queued) {
      log.flush(job);
      return;
    }
    if ((log.count >= EndLog::flush_entries || trip >= log.flush_at) && !log.flush(job)) return;
  }
}

}  // namespace
}  // namespace fractal::simd
