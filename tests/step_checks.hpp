// The check of one step, on operands built to sit on its edges (midpoints of singles, denormals,
// overflow, the bound on m, the argument's worst case), against the exact software arithmetic:
// whether the check proves exactly the steps it may, and what a weaker margin would let through. The
// unit tests run it on every variant this processor runs; the web build's check on WebAssembly's,
// under Node.js. Each check returns what it found wrong, a line a fault.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fractal/drawing_parameters.hpp"
#include "fractal/escape_iteration.hpp"
#include "fractal/escape_kernel.hpp"
#include "fractal/escape_simd.hpp"

namespace step_checks {

using fractal::SimdVariant;

struct StepCase {
  const char* what;
  float x, y, cr, ci;
  int16_t modulus;
  bool redone;  // the check must fail: the step is taken on the exact arithmetic
};

// The stored z' and whether the stored m is below the modulus, on the exact software arithmetic.
struct Exact {
  float x, y;
  bool below;
};
inline Exact exact_step(const StepCase& c) {
  fractal::ModelArithmetic a(0);
  fractal::Orbit o;
  o.x = c.x, o.y = c.y, o.cr = c.cr, o.ci = c.ci;
  fractal::iterate_orbit(a, o, a.load(int16_t{2}));
  return Exact{o.x, o.y, a.less(a.load(o.m), a.load(c.modulus))};
}

// The margin a weakened check is tried with: a sixteenth of it. The argument needs d to reach twice
// the error of x', which stays below 2^-53 (|D| + |t|); with singles for operands the steps found
// below come to 2^-54 of it at most, so an eighth of the margin still passes no wrong step.
constexpr double weakened_margin = fractal::simd::margin / 16;

// Singles X, Y whose X*X + Y*Y rounds to B in double for some modulus while the 80-bit sum lies
// below B (or above it), so that only the exact arithmetic can tell whether the stored m is below the
// modulus. (The exact sum is never B: B scaled to an odd integer is 3 modulo 4, which no sum of two
// squares is.)
inline bool on_the_boundary(bool above, int16_t& modulus, float& x, float& y) {
  for (int m = 1; m < 32767; ++m) {
    const double b = fractal::simd::modulus_boundary(static_cast<int16_t>(m));
    const float root = static_cast<float>(std::sqrt(b));
    for (float candidate : {root, std::nextafter(root, 0.0f)}) {
      const double gap = b - static_cast<double>(candidate) * candidate;  // exact
      if (gap <= 0 || gap > b * 0x1p-27) continue;
      const float near = static_cast<float>(std::sqrt(gap));
      for (float rest : {near, std::nextafter(near, 0.0f), std::nextafter(near, 1.0f)}) {
        const long double sum = static_cast<long double>(candidate) * candidate + static_cast<long double>(rest) * rest;
        if (static_cast<double>(candidate) * candidate + static_cast<double>(rest) * rest != b || sum == b ||
            (sum > b) != above)
          continue;
        modulus = static_cast<int16_t>(m);
        x = candidate;
        y = rest;
        return true;
      }
    }
  }
  return false;
}

// Steps of x' = (x*x - y*y) + cr whose error comes as close to the argument's bound as the operands
// allow: x in [1, 2) and y in [2^-8, 2^-7), so that the difference D needs 64 bits (exact on the
// 8087, rounded by up to half a unit in double), and cr the single nearest -D, so that t = round(D) + cr
// is exact and small and carries the whole rounding error of D. Kept: the steps where a midpoint of
// singles lies between t and the 8087's value, farther from t than the weakened margin allows.
inline std::vector<StepCase> near_the_worst_case() {
  std::vector<StepCase> found;
  std::mt19937 rng(53);  // its numbers are the same in every library
  const uint32_t significand = (1u << 23) - 1;
  for (int trial = 0; trial < 200000 && found.size() < 4; ++trial) {
    const float x = std::bit_cast<float>(0x3F800000u | (static_cast<uint32_t>(rng()) & significand));  // [1, 2)
    const float y = std::bit_cast<float>(0x3B800000u | (static_cast<uint32_t>(rng()) & significand));  // [2^-8, 2^-7)
    const long double exact = static_cast<long double>(x) * x - static_cast<long double>(y) * y;  // D, exact
    const double rounded = static_cast<double>(static_cast<double>(x) * x - static_cast<double>(y) * y);
    for (int k = -1; k <= 1; ++k) {
      const float near = static_cast<float>(rounded);
      const float cr = -(k == 0 ? near : std::nextafter(near, k * 8.0f));
      const double t = rounded + cr;                   // exact
      const long double v = exact + cr;                // exact
      if (static_cast<float>(t) == static_cast<float>(v) || t == 0) continue;
      const double d = weakened_margin * (std::fabs(rounded) + std::fabs(t));
      const double mid = std::bit_cast<double>((std::bit_cast<uint64_t>(t) & ~uint64_t{(1u << 29) - 1}) | (1u << 28));
      if (std::fabs(t - mid) <= d * 1.01 || (mid - t > 0) == (mid - v > 0)) continue;
      found.push_back(StepCase{"x' with its error near the bound, a midpoint between it and the 8087's", x, y, cr,
                               0.5f, 4, true});
    }
  }
  return found;
}

// Every case; what could not be found goes to `faults`.
inline std::vector<StepCase> step_cases(std::vector<std::string>& faults) {
  const float mid = 1 + 0x1p-12f;          // mid * mid = 1 + 2^-11 + 2^-24: half way between two singles
  const float half_mid = mid / 2;          // 2 * half_mid * mid = mid * mid
  const float big = 0x1p63f * 1.4f;        // big * big lies near 2^127
  std::vector<StepCase> cases = {
      // x' = x*x + cr at a midpoint of singles: the double rounds it to the tie, the 8087 past it.
      {"x' just above a midpoint, within the margin", mid, 0, 0x1p-60f, 0, 4, true},
      {"x' just below a midpoint, within the margin", mid, 0, -0x1p-60f, 0, 4, true},
      {"x' exactly on a midpoint", mid, 0, 0, 0, 4, true},
      {"x' above a midpoint, beyond the margin", mid, 0, 0x1p-45f, 0, 4, false},
      {"x' below a midpoint, beyond the margin", mid, 0, -0x1p-45f, 0, 4, false},
      {"y' just above a midpoint, within the margin", half_mid, mid, 0, 0x1p-60f, 4, true},
      {"y' just below a midpoint, within the margin", -half_mid, mid, 0, -0x1p-60f, 4, true},
      {"y' above a midpoint, beyond the margin", half_mid, mid, 0, 0x1p-45f, 4, false},
      // Denormal singles are stored at another bit: every step that gives one is redone.
      {"a denormal x' redone", 0, 0, 0x1p-140f * 3, 0.5f, 4, true},
      {"a denormal y' redone", 0, 0, 0.5f, 0x1p-149f, 4, true},
      {"a sum rounded to a denormal", 3 * 0x1p-76f, 0, 0, 0, 4, true},
      {"a sum half way to the smallest denormal", 0x1p-75f, 0, 0, 0, 4, true},
      {"a product rounded to a denormal", 3 * 0x1p-76f, 5 * 0x1p-78f, 0, 0, 4, true},
      {"x' the smallest normal single taken as it is", 0, 0, 0x1p-126f, 0.5f, 4, false},
      {"x' just below the smallest normal single", 0, 0, std::nextafter(0x1p-126f, 0.0f), 0.5f, 4, true},
      {"y' the smallest normal single taken as it is", 0, 0, 0.5f, -0x1p-126f, 4, false},
      {"y' just below the smallest normal single", 0, 0, 0.5f, -std::nextafter(0x1p-126f, 0.0f), 4, true},
      {"y' of zero taken as it is", 0.5f, 0, 0.25f, 0, 4, false},
      {"x' of zero redone", 0, 0, 0, 0.5f, 4, true},
      // Near the top of the single range: a store or m would overflow.
      {"x' overflows", 0x1p64f, 0, 0, 0, 4, true},
      {"x' just below 2^128, m overflows", big, 0, 0, 0, 4, true},
      {"a huge constant, m overflows", 0, 0, 3e38f, 0, 4, true},
      {"x' of 2^124: m overflows", 0x1p62f, 0, 0, 0, 4, true},
      {"m of 2^100 taken as it is", 0, 0, 0x1p50f, 0, 4, false},
      // Differences that cancel almost entirely.
      {"squares that cancel but for their last bits", 1 + 0x1p-23f, 1, -0x1p-22f, 0, 4, false},
      {"squares that cancel exactly, x' of zero", 0.75f, 0.75f, 0, 0, 4, true},
      {"squares that cancel to a power of two", 1 + 0x1p-23f, 1, -0x1p-22f + 0x1p-46f, 0, 4, false},
      {"a difference rounded, then cancelled by cr", 0x1p20f, 1 + 0x1p-23f, -0x1p40f, 0, 4, true},
      {"a product cancelled by ci but for its last bits", 0x1p10f, 1 + 0x1p-23f, 0, -0x1p11f, 4, false},
      // m at and around the modulus.
      {"m exactly the modulus", 0, 0, 2, 0, 4, false},
      {"m one single below the modulus", 0, 0, 2 - 0x1p-23f, 0, 4, false},
      {"m one single above the modulus", 0, 0, 2 + 0x1p-22f, 0, 4, false},
      {"m above the modulus 32767", 0, 0, 181, 13, 32767, false},
      {"m below the modulus 32767", 0, 0, 181, 2, 32767, false},
      {"m of about 1 against the modulus 1", 0, 0, 0.6f, 0.8f, 1, false},
  };
  const std::vector<StepCase> worst = near_the_worst_case();
  if (worst.empty()) faults.push_back("no step near the argument's worst case");
  cases.insert(cases.end(), worst.begin(), worst.end());
  // A pixel's first step that gives these as z: the lane must end and be redone. Above B the pixel
  // escapes, which a lane taken as below would miss, going on.
  StepCase tie{"m half way below the modulus in double, below it on the 8087", 0, 0, 0, 0, 0, true};
  if (!on_the_boundary(false, tie.modulus, tie.cr, tie.ci)) faults.push_back("no modulus with m below B on the 8087");
  cases.push_back(tie);
  StepCase tie_above{"m half way below the modulus in double, above it on the 8087", 0, 0, 0, 0, 0, true};
  if (!on_the_boundary(true, tie_above.modulus, tie_above.cr, tie_above.ci))
    faults.push_back("no modulus with m above B on the 8087");
  cases.push_back(tie_above);
  for (float sign : {1.0f, -1.0f}) {
    StepCase past = tie;
    past.what = sign > 0 ? "m a step above half way below the modulus" : "m a step below half way below the modulus";
    past.redone = false;
    past.cr = std::nextafter(tie.cr, sign * 1e9f);
    cases.push_back(past);
  }
  return cases;
}

// The step of every case on the variant: for case i, lane k holds case i + k, so that every case
// meets every other in a vector, and lane 0 holds case i.
inline const StepCase& case_in(const std::vector<StepCase>& cases, size_t i, int lane) {
  return cases[(i + static_cast<size_t>(lane)) % cases.size()];
}

inline std::vector<fractal::simd::StepLanes> stepped(SimdVariant variant, const std::vector<StepCase>& cases,
                                                     double margin) {
  std::vector<fractal::simd::StepLanes> out;
  for (size_t i = 0; i < cases.size(); ++i) {
    fractal::simd::StepLanes s;
    s.margin = margin;
    s.boundary = fractal::simd::modulus_boundary(cases[i].modulus);
    for (int lane = 0; lane < fractal::simd::StepLanes::lanes; ++lane) {
      const StepCase& c = case_in(cases, i, lane);
      s.x[lane] = c.x, s.y[lane] = c.y, s.cr[lane] = c.cr, s.ci[lane] = c.ci;
    }
    fractal::simd_step(variant, s);
    out.push_back(s);
  }
  return out;
}


inline bool same_single(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Every lane the check passes holds the 8087's stored z' and bound test, and it fails exactly where
// the case says it must; and the kernel, redoing the step where the check failed, counts as the
// one-pixel kernel does.
inline std::vector<std::string> proof_faults(SimdVariant variant) {
  std::vector<std::string> faults;
  const std::vector<StepCase> cases = step_cases(faults);
  const std::vector<fractal::simd::StepLanes> steps = stepped(variant, cases, fractal::simd::margin);
  for (size_t i = 0; i < cases.size(); ++i) {
    const StepCase& c = cases[i];
    for (int lane = 0; lane < fractal::simd::StepLanes::lanes; ++lane) {
      // The boundary is lane 0's: only lanes of the same modulus are compared.
      const StepCase& in_lane = case_in(cases, i, lane);
      if (in_lane.modulus != c.modulus) continue;
      const Exact want = exact_step(in_lane);
      const fractal::simd::StepLanes& s = steps[i];
      const std::string where = std::string(in_lane.what) + ", lane " + std::to_string(lane);
      if (!s.checked[lane] != in_lane.redone)
        faults.push_back(where + (in_lane.redone ? ": passed, not redone" : ": redone, not passed"));
      if (!s.checked[lane]) continue;
      if (!same_single(s.x_next[lane], want.x) || !same_single(s.y_next[lane], want.y))
        faults.push_back(where + ": passed with another z' than the 8087's");
      if (s.below[lane] != want.below) faults.push_back(where + ": passed with the other bound test");
    }
    // A Julia drawing whose pixels all start at z = (x, y), with c = (cr, ci).
    fractal::DrawingWindow w;
    w.julia = true;
    w.iteration_limit = 40;
    w.modulus = c.modulus;
    w.horizontal_max = w.horizontal_min = c.x;
    w.vertical_max = w.vertical_min = c.y;
    w.p = c.cr, w.q = c.ci;
    const fractal::EscapeParameters p = fractal::drawing_parameters(w, 0).parameters;
    constexpr int32_t first = 1000, n = 40;
    fractal::EscapeResult got[n];
    const bool computed = fractal::escape_counts_simd(variant, p, first, n, got);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t pixel = first + i;
      const fractal::EscapeResult want = fractal::escape_count(p, static_cast<int16_t>(pixel / 348),
                                                               static_cast<int16_t>(pixel % 348));
      if (!computed) got[i] = want;  // handed back to be computed pixel by pixel, as its caller would
      if (got[i].count != want.count || got[i].flags != want.flags) {
        faults.push_back(std::string(c.what) + ": the kernel counts " + std::to_string(got[i].count) + ", not " +
                         std::to_string(want.count));
        break;
      }
    }
  }
  return faults;
}

// The cases whose lane 0 the check with this margin passes with values other than the 8087's.
inline std::vector<std::string> passed_wrongly(SimdVariant variant, const std::vector<StepCase>& cases, double margin) {
  const std::vector<fractal::simd::StepLanes> steps = stepped(variant, cases, margin);
  std::vector<std::string> wrong;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Exact want = exact_step(cases[i]);
    const fractal::simd::StepLanes& s = steps[i];
    if (s.checked[0] && (!same_single(s.x_next[0], want.x) || !same_single(s.y_next[0], want.y) ||
                         s.below[0] != want.below))
      wrong.push_back(cases[i].what);
  }
  return wrong;
}

// The check with the weakened margin passes steps of x' whose stored values differ from the 8087's
// (so the cases reach the margin's edge); with an eighth of the margin, still more than the steps
// need, it passes none. What the weakened one passes goes to `weakened` when given.
inline std::vector<std::string> margin_faults(SimdVariant variant, std::vector<std::string>* weakened = nullptr) {
  std::vector<std::string> faults;
  const std::vector<StepCase> cases = step_cases(faults);
  const std::vector<std::string> wrong = passed_wrongly(variant, cases, weakened_margin);
  bool some_x = false;
  for (const std::string& w : wrong) some_x = some_x || w.starts_with("x'");
  if (!some_x) faults.push_back("the weakened check still rejected every x' it could not prove");
  for (const std::string& w : passed_wrongly(variant, cases, fractal::simd::margin / 8))
    faults.push_back(w + ": passed wrongly with an eighth of the margin");
  if (weakened) *weakened = wrong;
  return faults;
}

}  // namespace step_checks
