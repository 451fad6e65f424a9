// Speed of the escape-time renderer: the one-pixel kernel; the interleaved x87 kernel and the vector
// kernel on one core; the threaded engine with each kernel on one core and on every core this process
// may use, against a bare all-core kernel (threads taking runs, nothing else) for the engine's own
// scaling; on the Mandelbrot window -2..1 x -1.25..1.25 (modulus 4) at limits 1000 and 10,000 and on a
// deep zoom 1e-5 wide at 32,767; a whole drawing through the emulated PC (parameter screens,
// plotting, a shift poll per pixel) against the engine's compute time alone; and the software model.
//
// After the benchmarks a table gives each speed as a ratio to the one-pixel kernel (the best of the
// repetitions, with --benchmark_repetitions=N), then the vector kernel against the x87 one. With
// --json only the figures are printed, as one JSON object. "All cores" are the processors this
// process may use (the engine on them: as many workers as VELDRIX gives it by default, the program
// thread taking the last processor): taskset -c 0,1 gives a 2-core figure.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdint>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/workloads.hpp"
#include "engine/threaded_pixel_engine.hpp"
#include "fractal/escape_kernel.hpp"
#include "fractal/escape_simd.hpp"
#include "fractal/fractal.hpp"
#include "fractal/pixel_engine.hpp"
#include "herc/herc.hpp"
#include "pc/machine.hpp"
#include "shell/console.hpp"

namespace {

constexpr int32_t pixels = 720 * 348;

using bench::parameters_of;
using bench::Workload;

const std::vector<Workload> workloads = {bench::worked_window(1000), bench::worked_window(10000), bench::deep_zoom()};

int processors() {
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

// Keeps the calling thread, and the threads it starts, on the first processor it may use.
class OneProcessor {
 public:
  OneProcessor() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OneProcessor() { sched_setaffinity(0, sizeof saved_, &saved_); }

 private:
  cpu_set_t saved_;
};

std::map<std::string, int64_t> iterations_of;  // per workload, from the one-pixel kernel
std::map<std::string, double> lane_steps_of;   // per vector variant, in one run of its step loop

int64_t one_pixel_picture(const fractal::EscapeParameters& p) {
  int64_t total = 0;
  for (int16_t column = 0; column <= herc::max_x; ++column)
    for (int16_t row = 0; row <= herc::max_y; ++row) total += fractal::escape_count(p, column, row).count;
  return total;
}

// The picture's runs of the engine in order, as one worker takes them.
class PictureRuns final : public fractal::RunSource {
 public:
  explicit PictureRuns(std::vector<fractal::EscapeResult>& results) : results_(results) {}
  Next next_run(int32_t& first_pixel, int32_t& pixel_count, fractal::EscapeResult*& results) override {
    constexpr int32_t run = engine::ThreadedPixelEngine::run_pixels;
    if (next_ >= pixels) return Next::none;
    first_pixel = next_, pixel_count = run, results = &results_[next_];
    next_ += run;
    return Next::run;
  }
  void run_done(int32_t) override {}

 private:
  std::vector<fractal::EscapeResult>& results_;
  int32_t next_ = 0;
};

int64_t total_of(const std::vector<fractal::EscapeResult>& results) {
  int64_t total = 0;
  for (const fractal::EscapeResult& r : results) total += r.count;
  return total;
}

// The picture in the engine's runs, on one thread, as a worker computes them.
int64_t picture_in_runs(const fractal::EscapeParameters& p, fractal::Kernel kernel) {
  thread_local std::vector<fractal::EscapeResult> results(pixels);
  PictureRuns runs(results);
  fractal::escape_counts(kernel, p, runs);
  return total_of(results);
}

// The same on the vector kernel's variant given.
int64_t picture_on_variant(const fractal::EscapeParameters& p, fractal::SimdVariant variant) {
  thread_local std::vector<fractal::EscapeResult> results(pixels);
  PictureRuns runs(results);
  if (!fractal::escape_counts_simd(variant, p, runs)) return -1;
  return total_of(results);
}

// The variant's step alone, over lanes that never end: lane-steps per second, the kernel's bound.
void step_loop(benchmark::State& state, fractal::SimdVariant variant) {
  constexpr int64_t steps = 1 << 21;
  double sum = 0;
  for (auto _ : state) {
    sum += fractal::simd_step_loop(variant, steps);
    benchmark::DoNotOptimize(sum);
  }
  const double lane_steps = static_cast<double>(steps) * fractal::simd_variant_lanes(variant);
  state.counters["lane-steps/s"] = benchmark::Counter(lane_steps, benchmark::Counter::kIsIterationInvariantRate);
  lane_steps_of[fractal::simd_variant_name(variant)] = lane_steps;
}

// The picture's runs for several threads, taken in order.
class SharedRuns final : public fractal::RunSource {
 public:
  explicit SharedRuns(std::vector<fractal::EscapeResult>& results) : results_(results) {}
  Next next_run(int32_t& first_pixel, int32_t& pixel_count, fractal::EscapeResult*& results) override {
    constexpr int32_t run = engine::ThreadedPixelEngine::run_pixels;
    const int32_t first = next_.fetch_add(run, std::memory_order_relaxed);
    if (first >= pixels) return Next::none;
    first_pixel = first, pixel_count = run, results = &results_[first];
    return Next::run;
  }
  void run_done(int32_t) override {}

 private:
  std::vector<fractal::EscapeResult>& results_;
  std::atomic<int32_t> next_{0};
};

// The picture's runs on `threads` threads that take them in order: the engine without its program
// thread, its hand-over of results or its parked workers (threads are started for each picture).
int64_t bare_all_cores(const fractal::EscapeParameters& p, fractal::Kernel kernel, int threads) {
  static std::vector<fractal::EscapeResult> results(pixels);
  SharedRuns runs(results);
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) workers.emplace_back([&] { fractal::escape_counts(kernel, p, runs); });
  for (std::thread& t : workers) t.join();
  return total_of(results);
}

int64_t engine_picture(engine::ThreadedPixelEngine& e, const fractal::EscapeParameters& p) {
  e.begin(p);
  int64_t total = 0;
  for (int16_t column = 0; column <= herc::max_x; ++column)
    for (int16_t row = 0; row <= herc::max_y; ++row) total += e.result(column, row).count;
  e.end();
  return total;
}

void report(benchmark::State& state, int64_t iterations_per_picture, const std::string& workload) {
  state.counters["iterations"] = static_cast<double>(iterations_per_picture);
  state.counters["iter/s"] = benchmark::Counter(static_cast<double>(iterations_per_picture),
                                                benchmark::Counter::kIsIterationInvariantRate);
  auto known = iterations_of.find(workload);
  if (known == iterations_of.end())
    iterations_of[workload] = iterations_per_picture;
  else if (known->second != iterations_per_picture)
    state.SkipWithError("the counts differ from the one-pixel kernel's");
}

template <class Picture>
void measure(benchmark::State& state, const Workload& w, Picture picture) {
  const fractal::EscapeParameters p = parameters_of(w);
  int64_t total = 0;
  for (auto _ : state) {
    total = picture(p);
    benchmark::DoNotOptimize(total);
  }
  report(state, total, w.name);
}

void engine_on(benchmark::State& state, const Workload& w, int workers, bool one_processor, fractal::Kernel kernel) {
  OneProcessor* pin = one_processor ? new OneProcessor : nullptr;
  engine::ThreadedPixelEngine e(workers);
  fractal::use_kernel(kernel);
  measure(state, w, [&](const fractal::EscapeParameters& p) { return engine_picture(e, p); });
  fractal::use_kernel(fractal::Kernel::simd);
  delete pin;
}

// The whole Mandelbrot action on the emulated PC, with the engine given.
void whole_drawing(benchmark::State& state, const Workload& w, fractal::PixelEngine* pixel_engine) {
  const std::string keys = std::to_string(w.limit) + "\n4\n1\n-2\n1.25\n-1.25\nn ";
  fractal::install_pixel_engine(pixel_engine);
  for (auto _ : state) {
    state.PauseTiming();
    pc::Machine machine;
    machine.clock.step = 25;  // the four-second notice passes in a few readings
    herc::init_pages();
    shell::reset_console();
    machine.keyboard.type(keys);
    state.ResumeTiming();
    pc::run_program(fractal::mandelbrot);
  }
  fractal::install_pixel_engine(nullptr);
  auto known = iterations_of.find(w.name);
  if (known != iterations_of.end()) report(state, known->second, w.name);
}

// Every result computed before the drawing begins: a whole drawing on it is the program thread's
// own work (screens, plotting, shift polls), with no wait for a pixel.
class ReadyEngine final : public fractal::PixelEngine {
 public:
  explicit ReadyEngine(const Workload& w) : results_(pixels) {
    const fractal::EscapeParameters p = parameters_of(w);
    fractal::escape_counts(p, 0, pixels, results_.data());
  }
  void begin(const fractal::EscapeParameters&) override {}
  fractal::EscapeResult result(int16_t column, int16_t row) override { return results_[column * 348 + row]; }
  const fractal::EscapeResult* column_results(int16_t column) override { return &results_[column * 348]; }
  void end() noexcept override {}

 private:
  std::vector<fractal::EscapeResult> results_;
};

// The time per picture in seconds of each benchmark, the best of its repetitions.
class Collector : public benchmark::ConsoleReporter {
 public:
  explicit Collector(bool quiet) : quiet_(quiet) {}
  bool ReportContext(const Context& context) override { return quiet_ || ConsoleReporter::ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations <= 0 || r.run_type != Run::RT_Iteration) continue;
      const double t = r.real_accumulated_time / static_cast<double>(r.iterations);
      auto [it, added] = seconds.emplace(r.benchmark_name(), t);
      if (!added && t < it->second) it->second = t;  // the best of the repetitions
    }
    if (!quiet_) ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;

 private:
  bool quiet_;
};

double lookup(const std::map<std::string, double>& m, const std::string& name) {
  auto it = m.find(name);
  return it == m.end() ? 0.0 : it->second;
}

double ratio(double base, double t) { return t > 0 ? base / t : 0.0; }

void print_summary(const Collector& c, int cores, bool json) {
  const auto t = [&](const std::string& kind, const Workload& w) {
    return lookup(c.seconds, kind + "/" + w.name + "/real_time");
  };
  const double drawing = lookup(c.seconds, "drawing_engine/worked/1000/real_time");
  const double compute = t("engine_all_simd", workloads[0]);
  const double drawing_10000 = lookup(c.seconds, "drawing_engine/worked/10000/real_time");
  const double program_thread = lookup(c.seconds, "drawing_ready/worked/1000/real_time");
  const double compute_10000 = t("engine_all_simd", workloads[1]);
  // The step loop's lane-steps a second, and a variant's useful iterations a second against it.
  const auto loop_rate = [&](fractal::SimdVariant v) {
    const std::string name = fractal::simd_variant_name(v);
    const double seconds = lookup(c.seconds, "loop_" + name + "/real_time");
    return seconds > 0 ? lane_steps_of[name] / seconds : 0.0;
  };
  const auto of_loop = [&](const Workload& w, fractal::SimdVariant v) {
    const double seconds = t(std::string("variant_") + fractal::simd_variant_name(v), w);
    const double rate = loop_rate(v);
    return seconds > 0 && rate > 0 ? static_cast<double>(iterations_of[w.name]) / seconds / rate : 0.0;
  };
  fractal::SimdVariant variant;
  const char* vector = fractal::best_simd_variant(variant) ? fractal::simd_variant_name(variant) : "none";
  if (json) {
    std::printf("{\"processors\": %d, \"vector_kernel\": \"%s\", ", cores, vector);
    for (fractal::SimdVariant v : fractal::simd_variants)
      if (fractal::simd_variant_runs(v))
        std::printf("\"step_loop_%s_lane_steps_per_s\": %.0f, ", fractal::simd_variant_name(v), loop_rate(v));
    std::printf("\"workloads\": [");
    const char* separator = "";
    for (const Workload& w : workloads) {
      const double one = t("one_pixel", w);
      if (one == 0) continue;  // not run
      std::printf("%s\n  {\"name\": \"%s\", \"iterations\": %lld, \"one_pixel_s\": %.6f", separator, w.name.c_str(),
                  static_cast<long long>(iterations_of[w.name]), one);
      for (const char* kind : {"interleaved", "simd", "engine_1", "engine_1_simd", "engine_all", "engine_all_simd",
                               "bare_all", "bare_all_simd"})
        std::printf(", \"%s_s\": %.6f", kind, t(kind, w));
      for (fractal::SimdVariant v : fractal::simd_variants)
        if (fractal::simd_variant_runs(v))
          std::printf(", \"variant_%s_s\": %.6f, \"variant_%s_over_step_loop\": %.3f", fractal::simd_variant_name(v),
                      t(std::string("variant_") + fractal::simd_variant_name(v), w), fractal::simd_variant_name(v),
                      of_loop(w, v));
      std::printf(", \"simd_over_x87_one_core\": %.3f, \"simd_over_x87_engine_all_cores\": %.3f, "
                  "\"engine_over_bare_x87\": %.3f, \"engine_over_bare_simd\": %.3f}",
                  ratio(t("interleaved", w), t("simd", w)), ratio(t("engine_all", w), t("engine_all_simd", w)),
                  ratio(t("bare_all", w), t("engine_all", w)), ratio(t("bare_all_simd", w), t("engine_all_simd", w)));
      separator = ",";
    }
    std::printf("],\n \"whole_drawing_worked_1000_s\": %.6f, \"engine_compute_worked_1000_s\": %.6f, "
                "\"whole_drawing_over_compute\": %.3f, \"whole_drawing_worked_10000_s\": %.6f, "
                "\"engine_compute_worked_10000_s\": %.6f, \"whole_drawing_over_compute_10000\": %.3f, "
                "\"program_thread_ns_per_pixel\": %.2f}\n",
                drawing, compute, ratio(drawing, compute), drawing_10000, compute_10000,
                ratio(drawing_10000, compute_10000), program_thread * 1e9 / pixels);
    return;
  }
  std::printf("\nSpeed against the one-pixel kernel on one core (%d processors, vector kernel %s):\n\n", cores, vector);
  std::printf("%-13s %13s %11s %9s %9s %10s %10s %11s %11s\n", "workload", "iterations", "one-pixel", "x87 lanes",
              "vector", "engine 1", "engine 1", "engine all", "engine all");
  std::printf("%-13s %13s %11s %9s %9s %10s %10s %11s %11s\n", "", "", "", "1 core", "1 core", "x87", "vector", "x87",
              "vector");
  for (const Workload& w : workloads) {
    const double one = t("one_pixel", w);
    if (one == 0) continue;
    std::printf("%-13s %13lld %8.0f ms %8.2fx %8.2fx %9.2fx %9.2fx %10.2fx %10.2fx\n", w.name.c_str(),
                static_cast<long long>(iterations_of[w.name]), one * 1e3, ratio(one, t("interleaved", w)),
                ratio(one, t("simd", w)), ratio(one, t("engine_1", w)), ratio(one, t("engine_1_simd", w)),
                ratio(one, t("engine_all", w)), ratio(one, t("engine_all_simd", w)));
  }
  std::printf("\nThe vector kernel against the x87 kernel, and the engine against a bare all-core kernel of the\n"
              "same kind (threads taking the runs, nothing else; 1.00 = no cost of its own):\n\n");
  std::printf("%-13s %14s %16s %16s %16s\n", "workload", "vector / x87", "vector / x87", "engine / bare", "engine / bare");
  std::printf("%-13s %14s %16s %16s %16s\n", "", "1 core", "engine all cores", "x87", "vector");
  for (const Workload& w : workloads) {
    if (t("one_pixel", w) == 0) continue;
    std::printf("%-13s %13.2fx %15.2fx %16.2f %16.2f\n", w.name.c_str(), ratio(t("interleaved", w), t("simd", w)),
                ratio(t("engine_all", w), t("engine_all_simd", w)), ratio(t("bare_all", w), t("engine_all", w)),
                ratio(t("bare_all_simd", w), t("engine_all_simd", w)));
  }
  std::printf("\nEach variant of the vector kernel that runs here, on one core, against the x87 kernel and, after\n"
              "the slash, its useful iterations a second against the lane-steps a second of its own step\n"
              "alone, in registers over lanes that never end (1.00 = the kernel at that bound):\n\n%-13s",
              "workload");
  for (fractal::SimdVariant v : fractal::simd_variants)
    if (fractal::simd_variant_runs(v)) std::printf(" %10s", fractal::simd_variant_name(v));
  std::printf("\n");
  for (const Workload& w : workloads) {
    if (t("one_pixel", w) == 0) continue;
    std::printf("%-13s", w.name.c_str());
    for (fractal::SimdVariant v : fractal::simd_variants)
      if (fractal::simd_variant_runs(v))
        std::printf(" %7.2fx / %4.2f", ratio(t("interleaved", w), t(std::string("variant_") + fractal::simd_variant_name(v), w)),
                    of_loop(w, v));
    std::printf("\n");
  }
  std::printf("%-13s", "step loop");
  for (fractal::SimdVariant v : fractal::simd_variants)
    if (fractal::simd_variant_runs(v)) std::printf(" %10.0f M", loop_rate(v) / 1e6);
  std::printf("  lane-steps a second\n");
  std::printf("\nWhole drawings through the emulated PC on the vector engine, against the engine's compute alone:\n"
              "worked/1000: %.1f ms, compute %.1f ms, drawing / compute = %.2f\n"
              "worked/10000: %.1f ms, compute %.1f ms, drawing / compute = %.2f\n"
              "the program thread alone, screens included (every result ready): %.1f ms, %.2f ns a pixel\n",
              drawing * 1e3, compute * 1e3, ratio(drawing, compute), drawing_10000 * 1e3, compute_10000 * 1e3,
              ratio(drawing_10000, compute_10000), program_thread * 1e3, program_thread * 1e9 / pixels);
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0)
      json = true;
    else
      args.push_back(argv[i]);
  }
  int arg_count = static_cast<int>(args.size());
  benchmark::Initialize(&arg_count, args.data());

  using fractal::Kernel;
  const int cores = processors();
  std::string unused;
  const int workers = engine::worker_count(nullptr, unused);  // with the program thread: every core
  static engine::ThreadedPixelEngine all_cores(workers);
  const auto add = [](const std::string& name, auto&& run) {
    benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  for (fractal::SimdVariant v : fractal::simd_variants)
    if (fractal::simd_variant_runs(v))
      add(std::string("loop_") + fractal::simd_variant_name(v), [v](benchmark::State& s) { step_loop(s, v); });
  for (const Workload& w : workloads) {
    add("one_pixel/" + w.name, [w](benchmark::State& s) { measure(s, w, one_pixel_picture); });
    add("interleaved/" + w.name, [w](benchmark::State& s) {
      measure(s, w, [](const fractal::EscapeParameters& p) { return picture_in_runs(p, Kernel::x87); });
    });
    add("simd/" + w.name, [w](benchmark::State& s) {
      measure(s, w, [](const fractal::EscapeParameters& p) { return picture_in_runs(p, Kernel::simd); });
    });
    for (fractal::SimdVariant v : fractal::simd_variants)
      if (fractal::simd_variant_runs(v))
        add(std::string("variant_") + fractal::simd_variant_name(v) + "/" + w.name, [w, v](benchmark::State& s) {
          measure(s, w, [v](const fractal::EscapeParameters& p) { return picture_on_variant(p, v); });
        });
    add("engine_1/" + w.name, [w](benchmark::State& s) { engine_on(s, w, 1, true, Kernel::x87); });
    add("engine_1_simd/" + w.name, [w](benchmark::State& s) { engine_on(s, w, 1, true, Kernel::simd); });
    add("engine_all/" + w.name, [w, workers](benchmark::State& s) { engine_on(s, w, workers, false, Kernel::x87); });
    add("engine_all_simd/" + w.name,
        [w, workers](benchmark::State& s) { engine_on(s, w, workers, false, Kernel::simd); });
    add("bare_all/" + w.name, [w, cores](benchmark::State& s) {
      measure(s, w, [cores](const fractal::EscapeParameters& p) { return bare_all_cores(p, Kernel::x87, cores); });
    });
    add("bare_all_simd/" + w.name, [w, cores](benchmark::State& s) {
      measure(s, w, [cores](const fractal::EscapeParameters& p) { return bare_all_cores(p, Kernel::simd, cores); });
    });
  }
  add("drawing_engine/worked/1000", [](benchmark::State& s) { whole_drawing(s, workloads[0], &all_cores); });
  add("drawing_engine/worked/10000", [](benchmark::State& s) { whole_drawing(s, workloads[1], &all_cores); });
  add("drawing_one_pixel/worked/1000", [](benchmark::State& s) { whole_drawing(s, workloads[0], nullptr); });
  add("drawing_ready/worked/1000", [](benchmark::State& s) {
    ReadyEngine ready(workloads[0]);
    whole_drawing(s, workloads[0], &ready);
  });
  add("model_one_pixel/worked/100", [](benchmark::State& s) {
    const Workload w = bench::worked_window(100);
    measure(s, w, [](const fractal::EscapeParameters& p) {
      int64_t total = 0;
      for (int16_t column = 0; column <= herc::max_x; ++column)
        for (int16_t row = 0; row <= herc::max_y; ++row) total += fractal::escape_count_model(p, column, row).count;
      return total;
    });
  });

  Collector collector(json);
  benchmark::RunSpecifiedBenchmarks(&collector);
  print_summary(collector, cores, json);
  benchmark::Shutdown();
  return 0;
}
