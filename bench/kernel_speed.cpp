// The kernels side by side on one core, in one run, on the same pixels: the software model, the x87
// kernel (where the build has an x87), every variant of the verified step the build has and the
// processor runs, and the portable variant with its redo on the software model; on the worked window
// at limit 1000 and the deep zoom in the seahorse valley (1e-5 wide) at 32,767. The model is slow, so
// every kernel computes the same sample of columns, spread evenly over the screen. Prints iterations a
// second, the speed against the model and the x87 kernel, and the share of lane-steps that the
// verified step redoes on the exact arithmetic (over the whole picture).
// Needs no benchmark library, so that a cross build has it too:
//   bench_kernels [COLUMNS [REPEATS]]   (default 24 columns, the best of 3 runs)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/workloads.hpp"
#include "fractal/escape_kernel.hpp"
#include "fractal/escape_simd.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t rows = 348, columns = 720;

using bench::parameters_of;
using bench::Workload;

// One way of computing a column of pixels; false when it could not (then the figure is left out).
using Compute = bool (*)(const fractal::EscapeParameters&, int32_t first, fractal::EscapeResult*);

struct Entry {
  std::string name;
  Compute compute;
  fractal::SimdVariant variant = fractal::SimdVariant::portable;
};

fractal::SimdVariant current_variant;

bool on_model(const fractal::EscapeParameters& p, int32_t first, fractal::EscapeResult* r) {
  fractal::escape_counts(fractal::Kernel::model, p, first, rows, r);
  return true;
}
bool on_x87(const fractal::EscapeParameters& p, int32_t first, fractal::EscapeResult* r) {
  fractal::escape_counts(fractal::Kernel::x87, p, first, rows, r);
  return true;
}
bool on_variant(const fractal::EscapeParameters& p, int32_t first, fractal::EscapeResult* r) {
  return fractal::escape_counts_simd(current_variant, p, first, rows, r);
}
[[maybe_unused]] bool on_portable_model_redo(const fractal::EscapeParameters& p, int32_t first, fractal::EscapeResult* r) {
  return fractal::escape_counts_portable(fractal::PortableRedo::model, p, first, rows, r);
}

// The best time of `repeats` runs over the sampled columns, and the iterations they hold.
bool measure(const Entry& e, const fractal::EscapeParameters& p, const std::vector<int32_t>& sample, int repeats,
             double& seconds, int64_t& iterations) {
  std::vector<fractal::EscapeResult> results(rows);
  current_variant = e.variant;
  seconds = 1e300;
  for (int r = 0; r < repeats; ++r) {
    iterations = 0;
    const Clock::time_point start = Clock::now();
    for (int32_t column : sample) {
      if (!e.compute(p, column * rows, results.data())) return false;
      for (const fractal::EscapeResult& x : results) iterations += x.count;
    }
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (t < seconds) seconds = t;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int sample_columns = argc > 1 ? std::atoi(argv[1]) : 24;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  if (sample_columns < 1 || sample_columns > columns || repeats < 1) {
    std::fprintf(stderr, "usage: bench_kernels [COLUMNS (1 to 720) [REPEATS]]\n");
    return 2;
  }
  std::vector<Entry> entries = {{"model", on_model}};
#if VELDRIX_HAS_X87
  entries.push_back({"x87 lanes", on_x87});
#endif
  for (fractal::SimdVariant v : fractal::simd_variants)
    if (fractal::simd_variant_runs(v)) entries.push_back({fractal::simd_variant_name(v), on_variant, v});
#if VELDRIX_HAS_X87
  if (fractal::portable_kernel_built()) entries.push_back({"portable, model redo", on_portable_model_redo});
#endif

  std::vector<int32_t> sample;
  for (int i = 0; i < sample_columns; ++i) sample.push_back((2 * i + 1) * columns / (2 * sample_columns));

  std::printf("%d of 720 columns, best of %d runs, one core\n", sample_columns, repeats);
  for (const Workload& w : {bench::worked_window(1000), bench::deep_zoom()}) {
    const fractal::EscapeParameters p = parameters_of(w);
    std::printf("\n%s\n%-22s %14s %12s %10s %10s\n", w.name.c_str(), "kernel", "iterations", "M iter/s", "/ model", "/ x87");
    double model_rate = 0, x87_rate = 0;
    int64_t model_iterations = 0;
    for (const Entry& e : entries) {
      double seconds = 0;
      int64_t iterations = 0;
      if (!measure(e, p, sample, repeats, seconds, iterations)) {
        std::printf("%-22s could not compute these pixels\n", e.name.c_str());
        continue;
      }
      const double rate = static_cast<double>(iterations) / seconds;
      if (e.compute == on_model) model_rate = rate, model_iterations = iterations;
      if (e.compute == on_x87) x87_rate = rate;
      std::printf("%-22s %14lld %12.1f %9.1fx", e.name.c_str(), static_cast<long long>(iterations), rate / 1e6,
                  model_rate > 0 ? rate / model_rate : 0.0);
      if (x87_rate > 0)
        std::printf(" %9.2fx", rate / x87_rate);
      std::printf("%s\n", iterations != model_iterations ? "  COUNTS DIFFER FROM THE MODEL'S" : "");
    }
    // The check's redo share over every pixel of the picture.
    std::vector<fractal::EscapeResult> results(rows * columns);
    int64_t redone = 0, iterations = 0;
    if (fractal::portable_kernel_built() &&
        fractal::escape_counts_portable(fractal::PortableRedo::build, p, 0, rows * columns, results.data(), &redone)) {
      for (const fractal::EscapeResult& x : results) iterations += x.count;
      std::printf("lane-steps redone over the whole picture: %lld of %lld, one in %.0f\n",
                  static_cast<long long>(redone), static_cast<long long>(iterations),
                  redone ? static_cast<double>(iterations) / static_cast<double>(redone) : 0.0);
    }
  }
  return 0;
}
