// What veldrix-render adds to the engine's work: the deep zoom at limit 32,767 computed by the engine
// alone, drawn in-process into the page, and rendered by the veldrix-render program into a screen
// file and a PNG picture, each the best of several runs. Prints the figures and the ratio of the
// program's time to the engine's.
// usage: bench_render_overhead [VELDRIX_RENDER] [RUNS]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/workloads.hpp"
#include "engine/threaded_pixel_engine.hpp"
#include "fractal/escape_kernel.hpp"
#include "herc/herc.hpp"
#include "host/batch/drawing.hpp"
#include "pc/machine.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string text(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.9g", static_cast<double>(v));  // reads back as the same single
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : VELDRIX_RENDER_PATH;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string error;
  const int workers = engine::worker_count(std::getenv("VELDRIX_THREADS"), error);
  if (workers < 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }

  // The deep zoom of the other benchmarks.
  const host::DrawingWindow w = bench::window_of(bench::deep_zoom());
  const fractal::EscapeParameters p = bench::parameters_of(bench::deep_zoom());

  engine::ThreadedPixelEngine threaded(workers);
  fractal::PixelEngine& engine = workers > 0 ? static_cast<fractal::PixelEngine&>(threaded) : fractal::pixel_engine();
  double compute = 1e30, drawing = 1e30, whole = 1e30;
  int64_t iterations = 0;
  char dir[] = "/tmp/veldrix-render-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string scr = std::string(dir) + "/deep.scr", png = std::string(dir) + "/deep.png";
  std::vector<std::string> args = {program, "mandelbrot", "32767", "4", text(w.horizontal_max),
                                   text(w.horizontal_min), text(w.vertical_max), text(w.vertical_min),
                                   "--scr", scr, "-o", png, "--quiet"};
  std::vector<char*> argv_child;
  for (std::string& s : args) argv_child.push_back(s.data());
  argv_child.push_back(nullptr);

  // The three in turn, so that a busy machine slows each of them alike.
  pc::Machine machine;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    engine.begin(p);
    int64_t total = 0;
    for (int16_t column = 0; column <= herc::max_x; ++column)
      for (int16_t row = 0; row <= herc::max_y; ++row) total += engine.result(column, row).count;
    engine.end();
    compute = std::min(compute, seconds_since(start));
    iterations = total;

    start = Clock::now();
    host::draw_window(w, engine, nullptr);
    drawing = std::min(drawing, seconds_since(start));

    // Started as a shell starts it: posix_spawn shares this process's memory until the program
    // runs, where a fork would first copy this process's page tables (its engine and threads make
    // that about half a millisecond here), which the program's time should not count.
    start = Clock::now();
    pid_t child = -1;
    if (const int e = posix_spawn(&child, argv_child[0], nullptr, nullptr, argv_child.data(), environ)) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), std::strerror(e));
      return 1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double t = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s failed (status %d)\n", program.c_str(), status);
      return 1;
    }
    whole = std::min(whole, t);
  }
  std::remove(scr.c_str());
  std::remove(png.c_str());
  rmdir(dir);

  std::printf("Deep zoom at limit 32767, %lld iterations, %d worker threads, best of %d runs:\n",
              static_cast<long long>(iterations), workers, runs);
  std::printf("  engine compute alone          %8.1f ms\n", compute * 1e3);
  std::printf("  drawn into the page           %8.1f ms  (%.3f x compute)\n", drawing * 1e3, drawing / compute);
  std::printf("  veldrix-render, .scr and .png %8.1f ms  (%.3f x compute; goal at most 1.1)\n", whole * 1e3,
              whole / compute);
  return 0;
}
