// Iterations per second of the escape-time renderer on the Mandelbrot window -2..1 x -1.25..1.25
// (modulus 4): the kernel alone on each kind of arithmetic, and a whole drawing through the emulated
// PC (parameter screens, plotting, a shift poll per pixel).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "fractal/escape_kernel.hpp"
#include "fractal/fractal.hpp"
#include "herc/herc.hpp"
#include "pc/machine.hpp"
#include "shell/console.hpp"

namespace {

fractal::EscapeParameters worked_window(int16_t limit) {
  fractal::EscapeParameters p;
  p.iteration_limit = limit;
  p.modulus = 4;
  p.horizontal_min = -2.0f;
  p.vertical_min = -1.25f;
  fractal::EscapeSteps s = fractal::escape_steps(1.0f, -2.0f, 1.25f, -1.25f, 0);
  p.column_step = s.column_step;
  p.row_step = s.row_step;
  return p;
}

template <fractal::EscapeResult (*count)(const fractal::EscapeParameters&, int16_t, int16_t)>
int64_t picture_iterations(const fractal::EscapeParameters& p) {
  int64_t total = 0;
  for (int16_t column = 0; column <= herc::max_x; ++column)
    for (int16_t row = 0; row <= herc::max_y; ++row) total += count(p, column, row).count;
  return total;
}

void report(benchmark::State& state, int64_t iterations_per_picture) {
  state.counters["iterations"] = static_cast<double>(iterations_per_picture);
  state.counters["iter/s"] = benchmark::Counter(static_cast<double>(iterations_per_picture),
                                                benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pixels/s"] = benchmark::Counter(720.0 * 348.0, benchmark::Counter::kIsIterationInvariantRate);
}

template <fractal::EscapeResult (*count)(const fractal::EscapeParameters&, int16_t, int16_t)>
void kernel(benchmark::State& state) {
  const fractal::EscapeParameters p = worked_window(static_cast<int16_t>(state.range(0)));
  int64_t total = 0;
  for (auto _ : state) {
    total = picture_iterations<count>(p);
    benchmark::DoNotOptimize(total);
  }
  report(state, total);
}

void whole_drawing(benchmark::State& state) {
  const auto limit = static_cast<int16_t>(state.range(0));
  const int64_t total = picture_iterations<fractal::escape_count>(worked_window(limit));
  const std::string keys = std::to_string(limit) + "\n4\n1\n-2\n1.25\n-1.25\nn ";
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
  report(state, total);
}

}  // namespace

#if VELDRIX_HAS_X87
BENCHMARK(kernel<fractal::escape_count_x87>)->Name("kernel_x87")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(kernel<fractal::escape_count_model>)->Name("kernel_model")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(whole_drawing)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
