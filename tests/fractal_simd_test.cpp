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
#include "step_checks.hpp"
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

using step_checks::StepCase;
using step_checks::stepped;

TEST_P(SimdKernel, TheCheckPassesOnlyStepsWhoseStoredValuesItHasProven) {
  for (const std::string& fault : step_checks::proof_faults(GetParam())) ADD_FAILURE() << fault;
}

TEST_P(SimdKernel, AWeakerMarginPassesWrongSteps) {
  std::vector<std::string> weakened;
  for (const std::string& fault : step_checks::margin_faults(GetParam(), &weakened)) ADD_FAILURE() << fault;
  for (const std::string& w : weakened) std::printf("  passed wrongly with a sixteenth of the margin: %s\n", w.c_str());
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
  std::vector<std::string> faults;
  const std::vector<StepCase> cases = step_checks::step_cases(faults);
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
  std::vector<std::string> faults;
  const std::vector<StepCase> cases = step_checks::step_cases(faults);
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
