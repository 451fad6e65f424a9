// Speed of the escape-time renderer: the one-pixel kernel, the interleaved kernel on one core, the
// threaded engine on one core and on every core this process may use, on the Mandelbrot window
// -2..1 x -1.25..1.25 (modulus 4) at limits 1000 and 10,000 and on a deep zoom 1e-5 wide at 32,767;
// a whole drawing through the emulated PC (parameter screens, plotting, a shift poll per pixel)
// against the engine's compute time alone; independent copies of the picture, one per processor, for
// what the machine itself allows; and the software model of the arithmetic.
//
// After the benchmarks a table gives each speed as a ratio to the one-pixel kernel (the best of the
// repetitions, with --benchmark_repetitions=N). With --json only the figures are printed, as one JSON
// object. "All cores" are the processors this process may use: taskset -c 0,1 gives a 2-core figure.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/threaded_pixel_engine.hpp"
#include "fractal/escape_kernel.hpp"
#include "fractal/fractal.hpp"
#include "fractal/pixel_engine.hpp"
#include "herc/herc.hpp"
#include "pc/machine.hpp"
#include "shell/console.hpp"

namespace {

constexpr int32_t pixels = 720 * 348;

struct Workload {
  std::string name;
  int16_t limit;
  float horizontal_max, horizontal_min, vertical_max, vertical_min;
};

Workload deep_zoom() {  // in the seahorse valley, the screen's proportions
  const float a = -0.743643f, b = 0.1318255f, width = 1e-5f, height = width * 346 / 718;
  return Workload{"deep/32767", 32767, a + width / 2, a - width / 2, b + height / 2, b - height / 2};
}

const std::vector<Workload> workloads = {
    {"worked/1000", 1000, 1.0f, -2.0f, 1.25f, -1.25f},
    {"worked/10000", 10000, 1.0f, -2.0f, 1.25f, -1.25f},
    deep_zoom(),
};

fractal::EscapeParameters parameters_of(const Workload& w) {
  fractal::EscapeParameters p;
  p.iteration_limit = w.limit;
  p.modulus = 4;
  p.horizontal_min = w.horizontal_min;
  p.vertical_min = w.vertical_min;
  fractal::EscapeSteps s = fractal::escape_steps(w.horizontal_max, w.horizontal_min, w.vertical_max, w.vertical_min, 0);
  p.column_step = s.column_step;
  p.row_step = s.row_step;
  return p;
}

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

int64_t one_pixel_picture(const fractal::EscapeParameters& p) {
  int64_t total = 0;
  for (int16_t column = 0; column <= herc::max_x; ++column)
    for (int16_t row = 0; row <= herc::max_y; ++row) total += fractal::escape_count(p, column, row).count;
  return total;
}

int64_t interleaved_picture(const fractal::EscapeParameters& p) {
  thread_local std::vector<fractal::EscapeResult> results(pixels);
  constexpr int32_t run = engine::ThreadedPixelEngine::run_pixels;
  for (int32_t first = 0; first < pixels; first += run) fractal::escape_counts(p, first, run, &results[first]);
  int64_t total = 0;
  for (const fractal::EscapeResult& r : results) total += r.count;
  return total;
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
void kernel(benchmark::State& state, const Workload& w, Picture picture) {
  const fractal::EscapeParameters p = parameters_of(w);
  int64_t total = 0;
  for (auto _ : state) {
    total = picture(p);
    benchmark::DoNotOptimize(total);
  }
  report(state, total, w.name);
}

void engine_on(benchmark::State& state, const Workload& w, int workers, bool one_processor) {
  OneProcessor* pin = one_processor ? new OneProcessor : nullptr;
  engine::ThreadedPixelEngine e(workers);
  kernel(state, w, [&](const fractal::EscapeParameters& p) { return engine_picture(e, p); });
  delete pin;
}

// What the machine itself gives: a copy of the picture per processor, each on its own thread with the
// interleaved kernel and nothing shared. Its time against one copy's bounds the engine's scaling.
int64_t independent_copies(const fractal::EscapeParameters& p, int copies) {
  std::vector<std::thread> threads;
  std::vector<int64_t> totals(copies);
  for (int i = 0; i < copies; ++i) threads.emplace_back([&, i] { totals[i] = interleaved_picture(p); });
  for (std::thread& t : threads) t.join();
  return totals[0];
}

// The whole Mandelbrot action on the emulated PC, with the engine given.
void whole_drawing(benchmark::State& state, const Workload& w, fractal::PixelEngine* pixel_engine) {
  const std::string keys = std::to_string(w.limit) + "\n4\n1\n-2\n1.25\n-1.25\nn ";
  fractal::install_pixel_engine(pixel_engine);
  for (auto _ : state) {
    state.PauseTiming();
    pc::Machine machine;
    machine.tracing = false;
    machine.clock_step = 25;  // the four-second notice passes in a few readings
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
  const double machine = ratio(t("interleaved", workloads[0]), lookup(c.seconds, "copies/worked/1000/real_time"));
  const double compute = t("engine_all", workloads[0]);
  if (json) {
    std::printf("{\"processors\": %d, \"workloads\": [", cores);
    const char* separator = "";
    for (const Workload& w : workloads) {
      const double one = t("one_pixel", w);
      if (one == 0) continue;  // not run
      std::printf(
          "%s\n  {\"name\": \"%s\", \"iterations\": %lld, \"one_pixel_s\": %.6f, \"interleaved_s\": %.6f, "
          "\"engine_1_core_s\": %.6f, \"engine_all_cores_s\": %.6f, \"interleaved_ratio\": %.3f, "
          "\"engine_1_core_ratio\": %.3f, \"engine_all_cores_ratio\": %.3f, \"scaling\": %.3f}",
          separator, w.name.c_str(), static_cast<long long>(iterations_of[w.name]), one, t("interleaved", w),
          t("engine_1", w), t("engine_all", w), ratio(one, t("interleaved", w)), ratio(one, t("engine_1", w)),
          ratio(one, t("engine_all", w)), ratio(t("interleaved", w), t("engine_all", w)) / cores);
      separator = ",";
    }
    std::printf("],\n \"machine_scaling\": %.3f, \"whole_drawing_worked_1000_s\": %.6f, "
                "\"engine_compute_worked_1000_s\": %.6f, \"whole_drawing_over_compute\": %.3f}\n",
                machine, drawing, compute, compute > 0 ? drawing / compute : 0.0);
    return;
  }
  std::printf("\nSpeed against the one-pixel kernel on one core (%d processors; scaling = engine on all\n"
              "cores / (processors x interleaved kernel on one core)):\n\n",
              cores);
  std::printf("%-13s %14s %12s %12s %14s %16s %8s\n", "workload", "iterations", "one-pixel", "interleaved",
              "engine 1 core", "engine all cores", "scaling");
  for (const Workload& w : workloads) {
    const double one = t("one_pixel", w);
    if (one == 0) continue;
    std::printf("%-13s %14lld %9.0f ms %11.2fx %13.2fx %15.2fx %8.2f\n", w.name.c_str(),
                static_cast<long long>(iterations_of[w.name]), one * 1e3, ratio(one, t("interleaved", w)),
                ratio(one, t("engine_1", w)), ratio(one, t("engine_all", w)),
                ratio(t("interleaved", w), t("engine_all", w)) / cores);
  }
  std::printf("\nThe machine itself: %d independent copies of worked/1000 on the interleaved kernel run at\n"
              "%.2f of %d times one copy's speed (the bound on the scaling above).\n",
              cores, machine, cores);
  std::printf("\nWhole drawing of worked/1000 through the emulated PC: %.1f ms; the engine's compute alone:\n"
              "%.1f ms; drawing / compute = %.2f\n",
              drawing * 1e3, compute * 1e3, compute > 0 ? drawing / compute : 0.0);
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

  const int cores = processors();
  static engine::ThreadedPixelEngine all_cores(cores);
  for (const Workload& w : workloads) {
    benchmark::RegisterBenchmark(("one_pixel/" + w.name).c_str(), [w](benchmark::State& s) {
      kernel(s, w, one_pixel_picture);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("interleaved/" + w.name).c_str(), [w](benchmark::State& s) {
      kernel(s, w, interleaved_picture);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("engine_1/" + w.name).c_str(), [w](benchmark::State& s) {
      engine_on(s, w, 1, true);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("engine_all/" + w.name).c_str(), [w, cores](benchmark::State& s) {
      engine_on(s, w, cores, false);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::RegisterBenchmark("copies/worked/1000", [cores](benchmark::State& s) {
    kernel(s, workloads[0], [cores](const fractal::EscapeParameters& p) { return independent_copies(p, cores); });
  })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("drawing_engine/worked/1000", [](benchmark::State& s) {
    whole_drawing(s, workloads[0], &all_cores);
  })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("drawing_one_pixel/worked/1000", [](benchmark::State& s) {
    whole_drawing(s, workloads[0], nullptr);
  })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("model_one_pixel/worked/100", [](benchmark::State& s) {
    const Workload w{"worked/100", 100, 1.0f, -2.0f, 1.25f, -1.25f};
    kernel(s, w, [](const fractal::EscapeParameters& p) {
      int64_t total = 0;
      for (int16_t column = 0; column <= herc::max_x; ++column)
        for (int16_t row = 0; row <= herc::max_y; ++row) total += fractal::escape_count_model(p, column, row).count;
      return total;
    });
  })->Unit(benchmark::kMillisecond)->UseRealTime();

  Collector collector(json);
  benchmark::RunSpecifiedBenchmarks(&collector);
  print_summary(collector, cores, json);
  benchmark::Shutdown();
  return 0;
}
