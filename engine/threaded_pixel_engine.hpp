// A pixel engine on worker threads: the drawing's pixels are cut into runs in drawing order, the
// workers take the runs in that order and compute them with the interleaved kernel, and the program
// thread takes each result when its plotting loop gets there. The workers touch nothing but the
// parameters and the results of the drawing; only the program thread talks to the emulated PC.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fractal/pixel_engine.hpp"

namespace engine {

class ThreadedPixelEngine final : public fractal::PixelEngine {
 public:
  // Pixels of one run: a third of a column. Short enough that a stopped drawing waits little for
  // the runs under way, long enough that the lanes of the kernel stay full.
  static constexpr int32_t run_pixels = 116;
  static constexpr int32_t picture_pixels = 720 * 348;
  static constexpr int32_t runs = picture_pixels / run_pixels;

  explicit ThreadedPixelEngine(int workers);
  ~ThreadedPixelEngine() override;
  ThreadedPixelEngine(const ThreadedPixelEngine&) = delete;
  ThreadedPixelEngine& operator=(const ThreadedPixelEngine&) = delete;

  void begin(const fractal::EscapeParameters& parameters) override;
  fractal::EscapeResult result(int16_t column, int16_t row) override {
    const int32_t pixel = column * 348 + row;
    if (static_cast<uint32_t>(pixel - current_first_) >= static_cast<uint32_t>(run_pixels)) take_run(pixel);
    return results_[pixel];
  }
  void end() noexcept override;

  int workers() const { return workers_; }
  // Worker threads of the drawing under way (0 between drawings).
  int running_threads() const { return static_cast<int>(threads_.size()); }

 private:
  void take_run(int32_t pixel);
  void compute_run(int32_t run);
  void work();

  const int workers_;
  fractal::EscapeParameters parameters_;
  std::vector<fractal::EscapeResult> results_;
  std::unique_ptr<std::atomic<int32_t>[]> ready_;  // per run: 1 when its results are in
  std::atomic<int32_t> next_run_{0};               // the first run no thread has taken
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
  int32_t current_first_ = -run_pixels;  // the program thread's run: its results may be read
};

// The number of worker threads from the value of VELDRIX_THREADS: unset or empty, one per processor
// this process may run on; a number from 0 (compute on the program thread, one pixel at a time) to
// 256. Anything else is an error, described in `error`, and gives -1.
int worker_count(const char* setting, std::string& error);

}  // namespace engine
