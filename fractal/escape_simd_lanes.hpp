// The vector kernel, written once for every instruction set. Included only by the variant files, each
// compiled with its own target flags, after defining struct Isa: the vector types D (doubles) and I
// (64-bit integers) of `width` lanes; round_pairs(x_low, x_high, y_low, y_high, x, y), which rounds
// the four to single and gives x_low and y_low back as doubles (exactly) in x and y, with a bit set
// for each lane where x_low and x_high round to the same single and so do y_low and y_high; and
// lane_bits(m), bit k set when lane k of the mask m is set. Everything here has internal linkage, so
// no variant's code is ever linked in place of another's.
//
// N vectors of lanes step together to hide the latency of one step's chain of operations. A lane
// whose pixel ends takes the next pixel in place while the others go on; a lane whose step fails a
// check is redone exactly on its own.
#pragma once

#include <cstdint>

#include "fractal/escape_simd_job.hpp"

namespace fractal::simd {
namespace {

template <class D, class I>
inline D absolute(D v) {
  return (D)((I)v & (I{} + 0x7FFFFFFFFFFFFFFFll));
}

// One iteration of every lane in double (the exactness argument is in escape_simd_job.hpp): the new
// z in xn, yn, and mm < low in below. Returns the lanes whose new z is proven to be the 8087's.
template <class Isa>
inline unsigned vector_step(typename Isa::D x, typename Isa::D y, typename Isa::D cr, typename Isa::D ci,
                            typename Isa::D low, typename Isa::D margin, typename Isa::D& xn, typename Isa::D& yn,
                            typename Isa::I& below) {
  using D = typename Isa::D;
  using I = typename Isa::I;
  const D xx = x * x, yy = y * y;
  const D difference = xx - yy;
  const D t = difference + cr;
  const D u = (x + x) * y + ci;
  const D dt = (absolute<D, I>(difference) + absolute<D, I>(t)) * margin;
  const D du = absolute<D, I>(u) * margin;
  const unsigned same = Isa::round_pairs(t - dt, t + dt, u - du, u + du, xn, yn);
  below = (xn * xn + yn * yn) < low;
  return same;
}

// Whether a lane's whole step is proven, for a lane whose new z (x, y) is proven (same): m must lie
// outside (low, high), and below store_limit so that no store overflows. A lane that goes on has mm
// below low, so the vector loop asks this only for lanes that end.
inline bool step_proven(bool same, double x, double y, const Job& job) {
  const double mm = x * x + y * y;
  return same && (mm < job.low || (mm > job.high && mm < store_limit));
}

template <class Isa>
void step_lanes(StepLanes& s) {
  using D = typename Isa::D;
  using I = typename Isa::I;
  constexpr int w = Isa::width;
  Job job{};
  set_bounds(job, s.boundary, s.margin);
  for (int first = 0; first < StepLanes::lanes; first += w) {
    D x, y, cr, ci, xn, yn;
    I below;
    for (int k = 0; k < w; ++k) {
      x[k] = s.x[first + k], y[k] = s.y[first + k], cr[k] = s.cr[first + k], ci[k] = s.ci[first + k];
    }
    const unsigned same = vector_step<Isa>(x, y, cr, ci, D{} + job.low, D{} + s.margin, xn, yn, below);
    for (int k = 0; k < w; ++k) {
      s.x_next[first + k] = static_cast<float>(xn[k]);
      s.y_next[first + k] = static_cast<float>(yn[k]);
      s.below[first + k] = below[k] != 0;
      s.checked[first + k] = step_proven((same >> k) & 1, xn[k], yn[k], job);
    }
  }
}

template <class Isa, int N>
void run_lanes(Job& job) {
  using D = typename Isa::D;
  using I = typename Isa::I;
  constexpr int w = Isa::width;
  constexpr int lanes = w * N;
  constexpr double idle_count = -1e300;  // an idle lane computes z = 0 forever and never ends
  static_assert(lanes <= 32);

  // The lanes' state in memory, where lanes change pixels; in vectors between changes.
  alignas(64) double x[lanes], y[lanes], cr[lanes], ci[lanes], count[lanes], old_x[lanes], old_y[lanes];
  int32_t slot[lanes];
  int32_t next = 0, busy = 0;
  auto start = [&](int lane) {
    if (next < job.pixel_count) {
      const int32_t i = next++;
      x[lane] = job.start_x[i], y[lane] = job.start_y[i], cr[lane] = job.start_cr[i], ci[lane] = job.start_ci[i];
      count[lane] = 0;
      slot[lane] = i;
      ++busy;
    } else {
      x[lane] = y[lane] = cr[lane] = ci[lane] = 0;
      count[lane] = idle_count;
      slot[lane] = -1;
    }
  };
  for (int lane = 0; lane < lanes; ++lane) start(lane);

  const D low = D{} + job.low, margin = D{} + job.margin, limit = D{} + job.limit, one = D{} + 1.0;
  constexpr uint32_t all = (uint32_t{1} << w) - 1;
  D vx[N], vy[N], vcr[N], vci[N], vc[N];
  auto load = [&] {
    for (int v = 0; v < N; ++v) {
      __builtin_memcpy(&vx[v], &x[v * w], sizeof(D));
      __builtin_memcpy(&vy[v], &y[v * w], sizeof(D));
      __builtin_memcpy(&vcr[v], &cr[v * w], sizeof(D));
      __builtin_memcpy(&vci[v], &ci[v * w], sizeof(D));
      __builtin_memcpy(&vc[v], &count[v * w], sizeof(D));
    }
  };
  load();
  while (busy > 0) {
    D xn[N], yn[N];
    uint32_t same = 0;    // lanes whose new z is proven
    uint32_t events = 0;  // lanes whose new z is not proven or whose pixel ends
#pragma GCC unroll 8
    for (int v = 0; v < N; ++v) {
      I below;
      const unsigned proven = vector_step<Isa>(vx[v], vy[v], vcr[v], vci[v], low, margin, xn[v], yn[v], below);
      vc[v] += one;
      const unsigned goes_on = proven & Isa::lane_bits(below & (vc[v] < limit));
      same |= proven << (v * w);
      events |= (~goes_on & all) << (v * w);
    }
    if (!events) {
      for (int v = 0; v < N; ++v) vx[v] = xn[v], vy[v] = yn[v];
      continue;
    }
    for (int v = 0; v < N; ++v) {
      __builtin_memcpy(&old_x[v * w], &vx[v], sizeof(D));
      __builtin_memcpy(&old_y[v * w], &vy[v], sizeof(D));
      __builtin_memcpy(&x[v * w], &xn[v], sizeof(D));
      __builtin_memcpy(&y[v * w], &yn[v], sizeof(D));
      __builtin_memcpy(&count[v * w], &vc[v], sizeof(D));
    }
    while (events) {
      const int lane = __builtin_ctz(events);
      events &= events - 1;
      if (slot[lane] < 0) continue;
      bool goes_on;
      if (step_proven((same >> lane) & 1, x[lane], y[lane], job)) {
        goes_on = x[lane] * x[lane] + y[lane] * y[lane] < job.low && count[lane] < job.limit;
      } else {
        float fx = static_cast<float>(old_x[lane]), fy = static_cast<float>(old_y[lane]);
        const bool below = exact_iteration(fx, fy, static_cast<float>(cr[lane]), static_cast<float>(ci[lane]), job);
        x[lane] = fx, y[lane] = fy;
        goes_on = below && count[lane] < job.limit;
      }
      if (goes_on) continue;
      job.counts[slot[lane]] = static_cast<int16_t>(count[lane]);
      --busy;
      start(lane);
    }
    load();
  }
}

}  // namespace
}  // namespace fractal::simd
