// The vector kernel, each variant the build has and this processor runs (the others report
// themselves skipped): every count and flag of whole pictures and of random windows against the
// one-pixel kernel; the check of a single step on operands built to sit on its edges, against the
// exact arithmetic; what a weaker check would get wrong; the vector unit's settings.
#include <gtest/gtest.h>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "drawing_windows.hpp"
#include "fractal/escape_iteration.hpp"
#include "fractal/escape_kernel.hpp"
#include "fractal/escape_simd.hpp"

namespace fractal {
// Names the variant in test messages.
void PrintTo(SimdVariant variant, std::ostream* out) { *out << simd_variant_name(variant); }
}  // namespace fractal

namespace {

constexpr int32_t pixels = 720 * 348;
using fractal::EscapeResult;
using fractal::SimdVariant;

class SimdKernel : public testing::TestWithParam<SimdVariant> {
 protected:
  void SetUp() override {
    if (!fractal::simd_variant_built(GetParam())) GTEST_SKIP() << "the build has no vector kernel";
    if (!fractal::simd_variant_runs(GetParam()))
      GTEST_SKIP() << "this processor does not run " << fractal::simd_variant_name(GetParam());
  }

  // The pixels from first on, as escape_counts computes them on this variant.
  std::vector<EscapeResult> counts(const fractal::EscapeParameters& p, int32_t first, int32_t n, int32_t run,
                                   bool& fell_back) {
    std::vector<EscapeResult> r(n);
    fell_back = false;
    for (int32_t at = 0; at < n; at += run) {
      const int32_t k = std::min(run, n - at);
      if (fractal::escape_counts_simd(GetParam(), p, first + at, k, &r[at])) continue;
      fell_back = true;
      for (int32_t i = 0; i < k; ++i) {
        const int32_t pixel = first + at + i;
        r[at + i] = fractal::escape_count(p, static_cast<int16_t>(pixel / 348), static_cast<int16_t>(pixel % 348));
      }
    }
    return r;
  }
};

std::vector<EscapeResult> one_pixel(const fractal::EscapeParameters& p, int32_t first, int32_t n) {
  std::vector<EscapeResult> r;
  for (int32_t pixel = first; pixel < first + n; ++pixel)
    r.push_back(fractal::escape_count(p, static_cast<int16_t>(pixel / 348), static_cast<int16_t>(pixel % 348)));
  return r;
}

int32_t first_difference(const std::vector<EscapeResult>& a, const std::vector<EscapeResult>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].count != b[i].count || a[i].flags != b[i].flags) return static_cast<int32_t>(i);
  return -1;
}

bool any_flags(const std::vector<EscapeResult>& r) {
  for (const EscapeResult& e : r)
    if (e.flags) return true;
  return false;
}

TEST_P(SimdKernel, GivesTheOnePixelResultsOnEveryPixelOfThePictures) {
  for (const PictureCase& c : picture_cases) {
    const fractal::EscapeParameters p = parameters_of(c.window, c.trap_flags);
    const std::vector<EscapeResult> want = one_pixel(p, 0, pixels);
    bool fell_back = false;
    EXPECT_EQ(first_difference(counts(p, 0, pixels, 116, fell_back), want), -1) << c.what;
    // Without an exception or a NaN the kernel computes every pixel itself.
    const bool nan = c.window.p != c.window.p;
    EXPECT_EQ(fell_back, any_flags(want) || nan) << c.what;
    EXPECT_EQ(first_difference(counts(p, 0, pixels, 1001, fell_back), want), -1) << c.what << ", runs of 1001";
  }
}

// Runs of uneven lengths handed out one after another, each taken once and reported done once; a
// source that says stop after `stop_after` runs.
class TestRuns final : public fractal::RunSource {
 public:
  TestRuns(std::vector<EscapeResult>& results, int32_t stop_after = -1) : results_(results), stop_after_(stop_after) {}
  Next next_run(int32_t& first_pixel, int32_t& pixel_count, EscapeResult*& results) override {
    static constexpr int32_t lengths[] = {1, 116, 512, 7, 348, 2, 300};
    if (given_ == stop_after_) return Next::stop;
    if (next_ >= static_cast<int32_t>(results_.size())) return Next::none;
    pixel_count = std::min(lengths[given_++ % std::size(lengths)], static_cast<int32_t>(results_.size()) - next_);
    first_pixel = next_, results = &results_[next_];
    starts.push_back(next_);
    lengths_given.push_back(pixel_count);
    next_ += pixel_count;
    return Next::run;
  }
  void run_done(int32_t first_pixel) override { done.push_back(first_pixel); }
  std::vector<int32_t> starts, lengths_given, done;

 private:
  std::vector<EscapeResult>& results_;
  int32_t stop_after_, given_ = 0, next_ = 0;
};

// The lanes take pixels across the ends of runs: every run's results are the one-pixel kernel's and
// each run is reported done once, in whatever order. Where an exception is raised the runs taken are
// finished pixel by pixel, and the kernel says so.
TEST_P(SimdKernel, RunsTakenAcrossTheirEndsGiveTheOnePixelResults) {
  for (const PictureCase& c : picture_cases) {
    const fractal::EscapeParameters p = parameters_of(c.window, c.trap_flags);
    const std::vector<EscapeResult> want = one_pixel(p, 0, pixels);
    std::vector<EscapeResult> got(pixels);
    TestRuns runs(got);
    const bool computed = fractal::escape_counts_simd(GetParam(), p, runs);
    std::vector<int32_t> done = runs.done;
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, runs.starts) << c.what;
    if (computed) {
      EXPECT_EQ(first_difference(got, want), -1) << c.what;
      continue;
    }
    // Not computed: an exception, a NaN or no iteration at all. The runs it took are right.
    for (size_t run = 0; run < runs.starts.size(); ++run)
      for (int32_t i = runs.starts[run]; i < runs.starts[run] + runs.lengths_given[run]; ++i)
        EXPECT_TRUE(got[i].count == want[i].count && got[i].flags == want[i].flags) << c.what << ", pixel " << i;
    EXPECT_TRUE(any_flags(want) || c.window.p != c.window.p || p.iteration_limit <= 0 || p.modulus <= 0) << c.what;
  }
}

// A source with nothing left, or one that stops, ends the kernel at once: a worker that comes late
// to a drawing finds every run taken.
TEST_P(SimdKernel, ASourceWithNoRunOrThatStopsEndsTheKernel) {
  const fractal::EscapeParameters p = parameters_of(worked_mandelbrot);
  std::vector<EscapeResult> none;
  TestRuns empty(none);
  EXPECT_TRUE(fractal::escape_counts_simd(GetParam(), p, empty));
  std::vector<EscapeResult> got(pixels);
  TestRuns stopping(got, 3);
  EXPECT_TRUE(fractal::escape_counts_simd(GetParam(), p, stopping));
  EXPECT_EQ(stopping.starts.size(), 3u);
  EXPECT_LE(stopping.done.size(), 3u) << "runs left when it stopped need not be done";
}

// Windows from 3 wide down to 1e-6 around points near the set's edge, Mandelbrot and Julia, with
// moduli from 1 to 32,767 and limits up to 300, on every variant that runs here. In shards that run
// side by side; the one-pixel results of a window are computed once for all variants.
class SimdRandomWindows : public testing::TestWithParam<int> {};

TEST_P(SimdRandomWindows, GiveTheOnePixelResultsOnEveryPixelOnEveryVariant) {
  constexpr int windows = 30;  // per shard
  std::mt19937 rng(20261224 + GetParam());
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const float edge[][2] = {{-0.743643f, 0.1318255f}, {-0.1010963f, 0.9562865f}, {-1.7490811f, 0.0f},
                           {0.2501f, 0.0f},          {-0.75f, 0.1f},           {-1.25f, 0.0f},
                           {0.28693f, 0.01428f},     {-0.16f, 1.0405f}};
  std::vector<SimdVariant> variants;
  for (SimdVariant v : fractal::simd_variants)
    if (fractal::simd_variant_runs(v)) variants.push_back(v);
  if (variants.empty()) GTEST_SKIP() << "no vector kernel runs here";
  for (int window = 0; window < windows; ++window) {
    const double width = 3.0 * std::pow(1e-6 / 3.0, unit(rng));
    const float* point = edge[rng() % std::size(edge)];
    const float a = point[0] + static_cast<float>((unit(rng) - 0.5) * width);
    const float b = point[1] + static_cast<float>((unit(rng) - 0.5) * width);
    const bool julia = rng() % 3 == 0;
    const int16_t limit = static_cast<int16_t>(1 + std::pow(300.0, unit(rng)));
    exact::Window w = julia ? zoom(true, limit, 0, 0, static_cast<float>(std::max(width, 0.01) * 1.5), a, b)
                            : zoom(false, limit, a, b, static_cast<float>(width));
    w.modulus = static_cast<int16_t>(std::pow(32767.0, unit(rng)));
    const fractal::EscapeParameters p = parameters_of(w);
    const std::vector<EscapeResult> want = one_pixel(p, 0, pixels);
    for (SimdVariant v : variants) {
      std::vector<EscapeResult> got(pixels);
      bool computed = true;
      for (int32_t first = 0; first < pixels; first += 348)
        computed = fractal::escape_counts_simd(v, p, first, 348, &got[first]) && computed;
      EXPECT_TRUE(computed);
      EXPECT_EQ(first_difference(got, want), -1)
          << fractal::simd_variant_name(v) << (julia ? ": Julia" : ": Mandelbrot") << " window " << window
          << " of shard " << GetParam() << ", width " << width << ", limit " << limit << ", modulus " << w.modulus;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, SimdRandomWindows, testing::Range(0, 4));

// ---- The check of one step ----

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
Exact exact_step(const StepCase& c) {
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

// Singles X, Y with X*X + Y*Y within a margin of B for some modulus, so that only the exact
// arithmetic can tell on which side of B the 80-bit m lies, the double sum on the other side. (It is never exactly B: B scaled to an
// odd integer is 3 modulo 4, which no sum of two squares is.)
void near_the_boundary(int16_t& modulus, float& x, float& y) {
  for (int m = 1; m < 32767; ++m) {
    const double b = fractal::simd::modulus_boundary(static_cast<int16_t>(m));
    const float root = static_cast<float>(std::sqrt(b));
    for (float candidate : {root, std::nextafter(root, 0.0f)}) {
      const double gap = b - static_cast<double>(candidate) * candidate;  // exact
      if (gap <= 0 || gap > b * 0x1p-27) continue;
      const float rest = static_cast<float>(std::sqrt(gap));
      const long double sum = static_cast<long double>(candidate) * candidate + static_cast<long double>(rest) * rest;
      // The double sum lands on B itself, the 80-bit one does not.
      if (static_cast<double>(candidate) * candidate + static_cast<double>(rest) * rest != b || sum == b) continue;
      modulus = static_cast<int16_t>(m);
      x = candidate;
      y = rest;
      return;
    }
  }
  ADD_FAILURE() << "no modulus with such a boundary";
}

// Steps of x' = (x*x - y*y) + cr whose error comes as close to the argument's bound as the operands
// allow: x in [1, 2) and y in [2^-8, 2^-7), so that the difference D needs 64 bits (exact on the
// 8087, rounded by up to half a unit in double), and cr the single nearest -D, so that t = round(D) + cr
// is exact and small and carries the whole rounding error of D. Kept: the steps where a midpoint of
// singles lies between t and the 8087's value, farther from t than the weakened margin allows.
std::vector<StepCase> near_the_worst_case() {
  std::vector<StepCase> found;
  std::mt19937 rng(53);
  std::uniform_int_distribution<uint32_t> significand(0, (1u << 23) - 1);
  for (int trial = 0; trial < 200000 && found.size() < 4; ++trial) {
    const float x = std::bit_cast<float>(0x3F800000u | significand(rng));   // [1, 2)
    const float y = std::bit_cast<float>(0x3B800000u | significand(rng));   // [2^-8, 2^-7)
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
  EXPECT_FALSE(found.empty()) << "no step near the argument's worst case";
  return found;
}

std::vector<StepCase> step_cases() {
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
  for (const StepCase& c : near_the_worst_case()) cases.push_back(c);
  StepCase tie{"m half way below the modulus in double, not on the 8087", 0, 0, 0, 0, 0, true};
  near_the_boundary(tie.modulus, tie.cr, tie.ci);
  cases.push_back(tie);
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
const StepCase& case_in(const std::vector<StepCase>& cases, size_t i, int lane) {
  return cases[(i + static_cast<size_t>(lane)) % cases.size()];
}

std::vector<fractal::simd::StepLanes> stepped(SimdVariant variant, const std::vector<StepCase>& cases,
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

TEST_P(SimdKernel, TheCheckPassesOnlyStepsWhoseStoredValuesItHasProven) {
  const std::vector<StepCase> cases = step_cases();
  const std::vector<fractal::simd::StepLanes> steps = stepped(GetParam(), cases, fractal::simd::margin);
  for (size_t i = 0; i < cases.size(); ++i) {
    const StepCase& c = cases[i];
    for (int lane = 0; lane < fractal::simd::StepLanes::lanes; ++lane) {
      // The boundary is lane 0's: only lanes of the same modulus are compared.
      const StepCase& in_lane = case_in(cases, i, lane);
      if (in_lane.modulus != c.modulus) continue;
      const Exact want = exact_step(in_lane);
      const fractal::simd::StepLanes& s = steps[i];
      EXPECT_EQ(!s.checked[lane], in_lane.redone) << in_lane.what << ", lane " << lane;
      if (!s.checked[lane]) continue;
      EXPECT_EQ(std::bit_cast<uint32_t>(s.x_next[lane]), std::bit_cast<uint32_t>(want.x)) << in_lane.what;
      EXPECT_EQ(std::bit_cast<uint32_t>(s.y_next[lane]), std::bit_cast<uint32_t>(want.y)) << in_lane.what;
      EXPECT_EQ(s.below[lane], want.below) << in_lane.what;
    }
    // The kernel, redoing the step where the check failed, counts as the one-pixel kernel does:
    // a Julia drawing whose pixels all start at z = (x, y), with c = (cr, ci).
    const fractal::EscapeParameters p = parameters_of(julia_window(40, c.modulus, c.x, c.x, c.y, c.y, c.cr, c.ci));
    bool fell_back = false;
    EXPECT_EQ(first_difference(counts(p, 1000, 40, 40, fell_back), one_pixel(p, 1000, 40)), -1) << c.what;
  }
}

// The check with the weakened margin passes steps whose stored values differ from the 8087's; with an
// eighth of it, still more than the steps need, it passes none.
TEST_P(SimdKernel, AWeakerMarginPassesWrongSteps) {
  const std::vector<StepCase> cases = step_cases();
  const auto wrong_with = [&](double margin) {
    const std::vector<fractal::simd::StepLanes> steps = stepped(GetParam(), cases, margin);
    std::vector<std::string> wrong;
    for (size_t i = 0; i < cases.size(); ++i) {
      const Exact want = exact_step(cases[i]);
      const fractal::simd::StepLanes& s = steps[i];
      if (s.checked[0] && (std::bit_cast<uint32_t>(s.x_next[0]) != std::bit_cast<uint32_t>(want.x) ||
                           std::bit_cast<uint32_t>(s.y_next[0]) != std::bit_cast<uint32_t>(want.y) ||
                           s.below[0] != want.below))
        wrong.push_back(cases[i].what);
    }
    return wrong;
  };
  const std::vector<std::string> wrong = wrong_with(weakened_margin);
  EXPECT_NE(std::find_if(wrong.begin(), wrong.end(), [](const std::string& w) { return w.starts_with("x'"); }),
            wrong.end())
      << "the weakened check still rejected every x' it could not prove";
  for (const std::string& w : wrong) std::printf("  passed wrongly with a sixteenth of the margin: %s\n", w.c_str());
  EXPECT_TRUE(wrong_with(fractal::simd::margin / 8).empty());
}

#if defined(__x86_64__) || defined(__aarch64__)
// Every lane of every case stepped alike, bit for bit, under two sets of the caller's settings.
void expect_the_same_steps(const std::vector<StepCase>& cases, const std::vector<fractal::simd::StepLanes>& got,
                           const std::vector<fractal::simd::StepLanes>& want) {
  for (size_t i = 0; i < cases.size(); ++i)
    for (int lane = 0; lane < fractal::simd::StepLanes::lanes; ++lane) {
      EXPECT_EQ(std::bit_cast<uint32_t>(got[i].x_next[lane]), std::bit_cast<uint32_t>(want[i].x_next[lane]))
          << cases[i].what;
      EXPECT_EQ(std::bit_cast<uint32_t>(got[i].y_next[lane]), std::bit_cast<uint32_t>(want[i].y_next[lane]))
          << cases[i].what;
      EXPECT_EQ(got[i].checked[lane], want[i].checked[lane]) << cases[i].what;
    }
}
#endif

#if defined(__x86_64__)
// Flush-to-zero and denormals-are-zero, set by the caller, would lose the denormal singles: the
// kernel computes with them off and leaves the caller's settings as they were.
TEST_P(SimdKernel, TheCallersVectorSettingsChangeNoResultAndAreKept) {
  const std::vector<StepCase> cases = step_cases();
  const std::vector<fractal::simd::StepLanes> plain = stepped(GetParam(), cases, fractal::simd::margin);
  const uint32_t saved = _mm_getcsr();
  const uint32_t odd = (saved & ~0xFFC0u) | 0x8000u | 0x0040u | 0x4000u | 0x1F80u;  // FTZ, DAZ, rounding down
  _mm_setcsr(odd);
  const std::vector<fractal::simd::StepLanes> under_odd = stepped(GetParam(), cases, fractal::simd::margin);
  const fractal::EscapeParameters p = parameters_of(mandelbrot_window(20, 4, 1e-38f, -1e-38f, 1e-39f, -1e-39f));
  bool fell_back = false;
  const std::vector<EscapeResult> denormal_picture = counts(p, 0, 3480, 116, fell_back);
  const uint32_t after = _mm_getcsr() & 0xFFC0u;
  _mm_setcsr(saved);
  EXPECT_EQ(after, odd & 0xFFC0u) << "the caller's settings are back";
  EXPECT_EQ(first_difference(denormal_picture, one_pixel(p, 0, 3480)), -1);
  expect_the_same_steps(cases, under_odd, plain);
}

#elif defined(__aarch64__)
// Flush-to-zero and a rounding mode other than to nearest, set by the caller in FPCR, would lose the
// denormal singles and move the roundings: the kernel computes without them and gives them back.
TEST_P(SimdKernel, TheCallersFpcrSettingsChangeNoResultAndAreKept) {
  const std::vector<StepCase> cases = step_cases();
  const std::vector<fractal::simd::StepLanes> plain = stepped(GetParam(), cases, fractal::simd::margin);
  const uint64_t saved = fractal::fpcr();
  const uint64_t odd = (saved & ~fractal::fpcr_settings_mask) | (uint64_t{1} << 24) | (uint64_t{3} << 22);  // FZ, to zero
  fractal::set_fpcr(odd);
  const uint64_t in_force = fractal::fpcr();
  const std::vector<fractal::simd::StepLanes> under_odd = stepped(GetParam(), cases, fractal::simd::margin);
  const fractal::EscapeParameters p = parameters_of(mandelbrot_window(20, 4, 1e-38f, -1e-38f, 1e-39f, -1e-39f));
  bool fell_back = false;
  const std::vector<EscapeResult> denormal_picture = counts(p, 0, 3480, 116, fell_back);
  const uint64_t after = fractal::fpcr();
  fractal::set_fpcr(saved);
  ASSERT_EQ(in_force & fractal::fpcr_settings_mask, odd & fractal::fpcr_settings_mask) << "the processor took FZ";
  EXPECT_EQ(after, in_force) << "the caller's settings are back";
  EXPECT_EQ(first_difference(denormal_picture, one_pixel(p, 0, 3480)), -1);
  expect_the_same_steps(cases, under_odd, plain);
}
#endif

INSTANTIATE_TEST_SUITE_P(Variants, SimdKernel, testing::ValuesIn(fractal::simd_variants),
                         [](const testing::TestParamInfo<SimdVariant>& info) {
                           return std::string(fractal::simd_variant_name(info.param));
                         });

}  // namespace

namespace {

// The portable variant with its redo on the software model, whatever the build has: the path of every
// build without an x87, taken here too. Whole pictures and deep zooms give the one-pixel results, the
// redo is taken, and an exception that traps hands the run back to be computed pixel by pixel.
TEST(PortableKernel, WithTheModelAsItsRedoGivesTheOnePixelResults) {
  if (!fractal::portable_kernel_built()) GTEST_SKIP() << "doubles are not evaluated as doubles here";
  if (!VELDRIX_HAS_X87) GTEST_SKIP() << "the build's own redo is the model: the variant's tests take this path";
  int64_t redone = 0;
  for (const PictureCase& c : picture_cases) {
    const fractal::EscapeParameters p = parameters_of(c.window, c.trap_flags);
    const std::vector<EscapeResult> want = one_pixel(p, 0, pixels);
    std::vector<EscapeResult> got(pixels);
    bool computed = true;
    for (int32_t first = 0; first < pixels; first += 1001) {
      const int32_t n = std::min(1001, pixels - first);
      if (fractal::escape_counts_portable(fractal::PortableRedo::model, p, first, n, &got[first], &redone)) continue;
      computed = false;
      for (int32_t i = first; i < first + n; ++i) got[i] = one_pixel(p, i, 1)[0];
    }
    EXPECT_EQ(first_difference(got, want), -1) << c.what;
    const bool trapped_or_nan = any_flags(want) || c.window.p != c.window.p;
    EXPECT_EQ(computed, !trapped_or_nan) << c.what;
  }
  EXPECT_GT(redone, 0) << "no step was redone on the model";
}

}  // namespace
