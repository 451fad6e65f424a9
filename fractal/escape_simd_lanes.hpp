// The vector kernel, written once for every instruction set. Included only by the variant files, each
// compiled with its own target flags, after defining struct Isa: the vector types D (doubles) and I
// (64-bit integers) of `width` lanes, a lane mask type M with the comparisons less, greater, equal,
// not_equal and at_least of two D giving one, bits(M) (bit k for lane k), and expand(v, lanes, from),
// which gives v with the lanes selected taking from[0], from[1], ... in turn. VectorIsa below gives
// them on the compiler's vector types; a variant may give its own instructions instead. Everything
// here has internal linkage, so no variant's code is ever linked in place of another's.
//
// N vectors of lanes step together to hide the latency of one step's chain of operations. The lanes'
// state stays in registers from step to step: a lane whose pixel ends takes the next pixel from the
// driver's queue in place, the others going on, and a lane whose step the check cannot prove is
// redone exactly on its own.
#pragma once

#include <cstdint>

#include "fractal/escape_simd_job.hpp"

namespace fractal::simd {
namespace {

// Lane masks as the compiler's vectors of 0 and -1.
template <int Width, class Double, class Integer>
struct VectorIsa {
  static constexpr int width = Width;
  using D = Double;
  using I = Integer;
  using M = Integer;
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
};

template <class D, class I>
inline D absolute(D v) {
  return (D)((I)v & (I{} + 0x7FFFFFFFFFFFFFFFll));
}

// The midpoint between singles nearest to t, for t in the normal singles' range (the same binade).
template <class D, class I>
inline D nearest_midpoint(D t) {
  return (D)(((I)t & ~(I{} + single_tail)) | (I{} + single_half));
}

// t rounded to single, as a double, for t in the normal singles' range and not a midpoint.
template <class D, class I>
inline D rounded_to_single(D t) {
  return (D)(((I)t + single_half) & ~(I{} + single_tail));
}

template <class Isa>
struct Stepped {
  typename Isa::D x, y, m;        // the new z as stored singles, and mm
  typename Isa::M proven, below;  // the new z is the 8087's; mm < low
};

// One iteration of every lane in double, and the check that the stored values are the 8087's (the
// argument is in escape_simd_job.hpp).
template <class Isa>
inline Stepped<Isa> vector_step(typename Isa::D x, typename Isa::D y, typename Isa::D cr, typename Isa::D ci,
                                typename Isa::D low, typename Isa::D margin) {
  using D = typename Isa::D;
  using I = typename Isa::I;
  const D xx = x * x, yy = y * y;
  const D difference = xx - yy;
  const D t = difference + cr;
  const D u = (x + x) * y + ci;
  const D d = (absolute<D, I>(difference) + absolute<D, I>(t)) * margin + denormal_floor;
  const D zero{};
  Stepped<Isa> s;
  s.proven = Isa::greater(absolute<D, I>(t - nearest_midpoint<D, I>(t)), d) &
             Isa::not_equal(u, nearest_midpoint<D, I>(u)) &
             (Isa::at_least(absolute<D, I>(u), zero + smallest_normal) | Isa::equal(u, zero));
  s.x = rounded_to_single<D, I>(t);
  s.y = rounded_to_single<D, I>(u);
  s.m = s.x * s.x + s.y * s.y;
  s.below = Isa::less(s.m, low);
  return s;
}

// Whether a lane's whole step is proven, for a lane whose new z is proven: m must lie outside
// (low, high), and below store_limit so that no store overflows.
inline bool step_proven(bool z_proven, double m, const Job& job) {
  return z_proven && (m < job.low || (m > job.high && m < store_limit));
}

template <class Isa>
void step_lanes(StepLanes& s) {
  using D = typename Isa::D;
  constexpr int w = Isa::width;
  Job job{};
  set_bounds(job, s.boundary, s.margin);
  for (int first = 0; first < StepLanes::lanes; first += w) {
    D x, y, cr, ci;
    for (int k = 0; k < w; ++k) {
      x[k] = s.x[first + k], y[k] = s.y[first + k], cr[k] = s.cr[first + k], ci[k] = s.ci[first + k];
    }
    const D zero{};
    const Stepped<Isa> n = vector_step<Isa>(x, y, cr, ci, zero + job.low, zero + s.margin);
    const unsigned proven = Isa::bits(n.proven), below = Isa::bits(n.below);
    for (int k = 0; k < w; ++k) {
      s.x_next[first + k] = static_cast<float>(n.x[k]);
      s.y_next[first + k] = static_cast<float>(n.y[k]);
      s.below[first + k] = (below >> k) & 1;
      s.checked[first + k] = step_proven((proven >> k) & 1, n.m[k], job);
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
  const D low = zero + 3.9999, margin = zero + simd::margin;
  D x[N], y[N], cr[N], ci[N];
  for (int v = 0; v < N; ++v) x[v] = zero + 0.5, y[v] = zero, cr[v] = zero + 0.25, ci[v] = zero;
  unsigned failed = 0;
  for (int64_t i = 0; i < steps; ++i) {
#pragma GCC unroll 8
    for (int v = 0; v < N; ++v) {
      opaque(x[v]);
      const Stepped<Isa> n = vector_step<Isa>(x[v], y[v], cr[v], ci[v], low, margin);
      failed |= ~Isa::bits(n.proven & n.below);
      x[v] = n.x, y[v] = n.y;
    }
    if (failed & ((1u << Isa::width) - 1)) break;
  }
  double sum = 0;
  for (int v = 0; v < N; ++v)
    for (int k = 0; k < Isa::width; ++k) sum += x[v][k] + y[v][k];
  return sum;
}

template <class Isa, int N>
void run_lanes(Job& job) {
  using D = typename Isa::D;
  constexpr int w = Isa::width;
  constexpr int lanes = w * N;
  constexpr unsigned all = (1u << w) - 1;
  static_assert(lanes <= 32);

  const D zero{};
  const D low = zero + job.low, high = zero + job.high, margin = zero + job.margin, limit = zero + job.limit;
  const D top = zero + store_limit;
  D x[N], y[N], cr[N], ci[N];
  D start[N];  // the trip at whose beginning the lane's count was 0; infinite for an idle lane
  int32_t slot[lanes];
  int busy = 0;  // lanes with a pixel

  // The lanes selected in vector v take the next pixels of the queue, from trip `next` on.
  auto take = [&](int v, unsigned lanes_taken, double next) {
    if (job.queue_end - job.queue_next < __builtin_popcount(lanes_taken)) job.fill(job, __builtin_popcount(lanes_taken));
    const int32_t q = job.queue_next;
    x[v] = Isa::expand(x[v], lanes_taken, job.queue_x + q);
    y[v] = Isa::expand(y[v], lanes_taken, job.queue_y + q);
    cr[v] = Isa::expand(cr[v], lanes_taken, job.queue_cr + q);
    ci[v] = Isa::expand(ci[v], lanes_taken, job.queue_ci + q);
    const D at = zero + next;  // whole numbers below 2^53 and infinities: both sums are exact
    start[v] = Isa::expand(start[v] - at, lanes_taken, job.queue_idle + q) + at;
    int32_t j = q;
    for (unsigned d = lanes_taken; d; d &= d - 1) {
      const int32_t s = job.queue_slot[j++];
      slot[v * w + __builtin_ctz(d)] = s;
      busy += s >= 0;
    }
    job.queue_next = j;
  };
  for (int v = 0; v < N; ++v) {
    x[v] = y[v] = cr[v] = ci[v] = start[v] = zero;
    take(v, all, 0);
    if (job.stop) return;
  }
  if (busy == 0) return;  // no pixel was left; later, busy reaches 0 only where lanes end

  // Trip i (from 0) takes every lane's count from i - start to i + 1 - start.
  for (double trip = 0;; trip += 1) {
    Stepped<Isa> n[N];
    const D after = zero + (trip + 1);
    uint32_t ends = 0;
#pragma GCC unroll 8
    for (int v = 0; v < N; ++v) {
      n[v] = vector_step<Isa>(x[v], y[v], cr[v], ci[v], low, margin);
      ends |= (~Isa::bits(n[v].proven & n[v].below & Isa::less(after - start[v], limit)) & all) << (v * w);
    }
    if (!ends) {
      for (int v = 0; v < N; ++v) x[v] = n[v].x, y[v] = n[v].y;
      continue;
    }

    for (int v = 0; v < N; ++v) {
      const unsigned end = (ends >> (v * w)) & all;
      if (!end) {
        x[v] = n[v].x, y[v] = n[v].y;
        continue;
      }
      // Done: proven, and either below (so the limit is reached) or proven to escape.
      const unsigned decided = Isa::bits(n[v].proven & (n[v].below | (Isa::greater(n[v].m, high) &
                                                                       Isa::less(n[v].m, top))));
      unsigned done = end & decided;
      for (unsigned r = end & ~decided; r; r &= r - 1) {
        const int k = __builtin_ctz(r);
        float fx = static_cast<float>(x[v][k]), fy = static_cast<float>(y[v][k]);
        const bool below = exact_iteration(fx, fy, static_cast<float>(cr[v][k]), static_cast<float>(ci[v][k]), job);
        n[v].x[k] = fx, n[v].y[k] = fy;
        if (!below || trip + 1 - start[v][k] >= job.limit) done |= 1u << k;
      }
      x[v] = n[v].x, y[v] = n[v].y;
      if (!done) continue;
      const D count = after - start[v];
      for (unsigned d = done; d; d &= d - 1) {
        const int k = __builtin_ctz(d);
        const int32_t s = slot[v * w + k];
        job.counts[s] = static_cast<int16_t>(count[k]);
        --busy;
        if (--job.remaining[s >> run_shift] == 0) job.run_done(job, s >> run_shift);
      }
      if (job.stop) return;
      take(v, done, trip + 1);
      if (job.stop) return;
    }
    if (busy == 0) return;
  }
}

}  // namespace
}  // namespace fractal::simd
