// A pixel engine on worker threads: the drawing's pixels are cut into runs in drawing order, the
// workers take the runs in that order and compute them with the kernel in use, and the program
// thread takes each result when its plotting loop gets there; while the run it needs is not in, it
// computes the next run itself. The workers touch nothing but the parameters and the results of the
// drawing; only the program thread talks to the emulated PC. Between drawings the workers wait,
// parked, for the next one, or take parts of other work the program shares with them. They start
// with the first drawing, or ahead of it, and only as long as a drawing has runs left for them: a
// drawing over before they are all up has not paid for the rest.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/placed_thread.hpp"
#include "fractal/pixel_engine.hpp"
#include "pc/screen_geometry.hpp"

namespace engine {

class ThreadedPixelEngine final : public fractal::PixelEngine {
 public:
  // Pixels of one run: a third of a column. Short enough that a stopped drawing waits little for
  // the runs under way, long enough that the lanes of the kernel stay full.
  static constexpr int32_t run_pixels = 116;
  static constexpr int32_t picture_pixels = pc::graphics_pixels;
  static constexpr int32_t runs = picture_pixels / run_pixels;
  // How long the plotting loop spins on a run the workers have under way before it sleeps (tens
  // of microseconds, about a run's time): near the end of a drawing, which has no run left to take.
  static constexpr int spins_before_sleep = 4000;

  explicit ThreadedPixelEngine(int workers);
  ~ThreadedPixelEngine() override;
  ThreadedPixelEngine(const ThreadedPixelEngine&) = delete;
  ThreadedPixelEngine& operator=(const ThreadedPixelEngine&) = delete;

  // Starts the workers on a thread of their own (tens of microseconds each), without waiting for
  // them, so that they come up while a program about to draw makes ready; they join the drawing
  // under way when they are up. Otherwise the first drawing starts them on its own thread.
  void start();
  // Runs task(0) to task(count - 1), each once, on the calling thread and on the workers free to
  // take a part, and returns when all are done. Between drawings; a task must not throw.
  void share(int count, const std::function<void(int)>& task);
  // Lets the workers end once they are done with what they do: from then on the program thread
  // draws alone. For a program whose last drawing is over, which has no use for them. As they
  // leave they take last(0) to last(count - 1) between them, each once, without the caller waiting:
  // work that the end of the process would do anyway, such as closing files, done side by side
  // while the program ends. Parts no worker has taken when the engine ends, its end takes.
  void retire(std::function<void(int)> last = {}, int count = 0);
  void begin(const fractal::EscapeParameters& parameters) override;
  fractal::EscapeResult result(int16_t column, int16_t row) override {
    const int32_t pixel = column * pc::graphics_height + row;
    if (static_cast<uint32_t>(pixel - current_first_) >= static_cast<uint32_t>(run_pixels)) take_run(pixel);
    return results_[pixel];
  }
  const fractal::EscapeResult* column_results(int16_t column) override;
  void end() noexcept override;

  // Called on the program's thread before it computes a run itself or waits for the workers: the
  // host lets the front-ends see what the drawing has plotted so far (pc::ChangeSignal::publish).
  void set_before_wait(std::function<void()> before_wait) { before_wait_ = std::move(before_wait); }

  int workers() const { return workers_; }
  // Worker threads still at work on a drawing: 0 once end() has returned.
  int busy_workers();

 private:
  class Runs;  // the runs as a worker's kernel takes them
  // A worker's next run, unless the drawing stops or every run is taken.
  fractal::RunSource::Next claim_run(int32_t& first_pixel, int32_t& pixel_count, fractal::EscapeResult*& results);
  void take_run(int32_t pixel);
  void make_results();
  void start_workers(int others);  // the threads_ to start
  bool wants_workers() const;  // with mutex_ held
  void take_tasks();
  void compute_run(int32_t run);
  void publish_run(int32_t run);  // the run's results are in
  void work();

  const int workers_;
  fractal::EscapeParameters parameters_;
  // The results of the whole picture, in memory mapped with its pages already there: one call
  // makes them all, where touching them one by one takes a fault for each (the engine of a short
  // run spends a good part of its time there).
  struct UnmapResults {
    void operator()(fractal::EscapeResult* results) const noexcept;
  };
  std::unique_ptr<fractal::EscapeResult[], UnmapResults> results_;
  std::unique_ptr<std::atomic<int32_t>[]> ready_;  // per run: 1 when its results are in
  std::mutex ready_mutex_;                          // with run_ready_: the plotting loop waits for a run
  std::condition_variable run_ready_;
  std::atomic<bool> sleeping_{false};               // the plotting loop waits on run_ready_
  std::atomic<int32_t> next_run_{0};               // the first run no thread has taken
  std::atomic<bool> stopping_{false};              // the drawing is over: take no more runs
  int32_t current_first_ = -run_pixels;            // the program thread's run: its results may be read

  PlacedThread launcher_;              // start()'s, which starts the other workers and joins them
  std::vector<PlacedThread> threads_;  // the launcher's while it runs
  bool started_ = false;
  int program_processor_ = -1;         // where the program thread was when the workers were started
  std::once_flag results_made_;
  std::mutex mutex_;                 // guards the seven below, and last_ until closing_
  std::condition_variable wake_;     // workers wait for a drawing, a share, or the engine's end
  std::condition_variable launch_;   // the launcher waits for a drawing that wants workers
  std::condition_variable idle_;     // end() and share() wait for the workers to leave
  uint64_t drawing_ = 0;             // counts the drawings begun
  bool open_ = false;                // the current drawing takes workers: it has not ended
  int busy_ = 0;                     // workers in the current drawing
  uint64_t shares_ = 0;              // counts the shares begun
  bool sharing_ = false;             // the current share takes workers
  int sharers_ = 0;                  // workers in the current share
  bool closing_ = false;

  const std::function<void(int)>* task_ = nullptr;  // the current share's
  int task_count_ = 0;
  std::atomic<int> next_task_{0};
  std::function<void(int)> last_;  // retire()'s, set before closing_
  int last_count_ = 0;
  std::atomic<int> next_last_{0};
  void take_last() noexcept;

  // After the members the threads share: set among them it moved them across cache lines, and the
  // workers then slowed one another.
  std::function<void()> before_wait_;
};

// The number of worker threads from the value of VELDRIX_THREADS: unset or empty, one fewer than the
// processors this process may run on (at least one), the program thread taking the last; a number
// from 0 (compute on the program thread, one pixel at a time) to 256. Anything else is an error,
// described in `error`, and gives -1.
int worker_count(const char* setting, std::string& error);

}  // namespace engine
