#include "engine/threaded_pixel_engine.hpp"

#include <sched.h>
#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <system_error>

#include "fractal/x87.hpp"

#ifdef __EMSCRIPTEN_PTHREADS__
#include <pthread.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace engine {

namespace {

// A pause in a spin-wait, which leaves the core's other thread the execution units.
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

constexpr std::size_t results_bytes = sizeof(fractal::EscapeResult) * ThreadedPixelEngine::picture_pixels;

// Zeroed pages, all made at once where the system can (Linux's MAP_POPULATE).
fractal::EscapeResult* mapped_results() {
#ifdef MAP_POPULATE
  constexpr int populate = MAP_POPULATE;
#else
  constexpr int populate = 0;
#endif
  void* p = ::mmap(nullptr, results_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<fractal::EscapeResult*>(p);
}

}  // namespace

static_assert(ThreadedPixelEngine::picture_pixels % ThreadedPixelEngine::run_pixels == 0);
static_assert(348 % ThreadedPixelEngine::run_pixels == 0, "a run lies within one column");

ThreadedPixelEngine::ThreadedPixelEngine(int workers)
    : workers_(workers < 0 ? 0 : workers), ready_(std::make_unique<std::atomic<int32_t>[]>(runs)) {}

void ThreadedPixelEngine::UnmapResults::operator()(fractal::EscapeResult* results) const noexcept {
  ::munmap(results, results_bytes);
}

ThreadedPixelEngine::~ThreadedPixelEngine() {
  before_wait_ = nullptr;  // what it shows may be gone already
  end();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  launch_.notify_all();
  if (launcher_.joinable()) launcher_.join();  // threads_ is the launcher's until it is done
  for (PlacedThread& t : threads_) t.join();
  take_last();
}

void ThreadedPixelEngine::make_results() {
  std::call_once(results_made_, [this] { results_.reset(mapped_results()); });
}

bool ThreadedPixelEngine::wants_workers() const {
  return drawing_ == 0 || (open_ && next_run_.load(std::memory_order_relaxed) < runs);
}

void ThreadedPixelEngine::start_workers(int others) {
  // Each on a processor of its own, elsewhere than the program thread and this one.
  const std::vector<int> order = processors_but({program_processor_, current_processor()});
  std::unique_lock lock(mutex_);
  while (static_cast<int>(threads_.size()) < others) {
    std::vector<int> start_on;
    if (!order.empty()) start_on.push_back(order[threads_.size() % order.size()]);
    // Ahead of the first drawing, or while one has runs that no thread has taken; a drawing that
    // has none left makes the rest wait for the next.
    launch_.wait(lock, [this] { return closing_ || wants_workers(); });
    if (closing_) return;
    lock.unlock();
    try {
      threads_.emplace_back([this] { work(); }, start_on);
    } catch (const std::system_error&) {
      return;  // its share goes to the others, or to the program thread
    }
    lock.lock();
  }
}

void ThreadedPixelEngine::start() {
  if (started_ || workers_ == 0) return;
  started_ = true;
  program_processor_ = current_processor();
  try {
    // The launcher starts the others and then works as the last of them, on the processor it has:
    // a thread more than there are processors would share one with a worker until the load is
    // balanced, milliseconds later.
    launcher_ = PlacedThread(
        [this] {
          try {
            make_results();  // the first drawing finds them made
          } catch (const std::bad_alloc&) {
          }  // the drawing tries again, and tells
          start_workers(workers_ - 1);
          work();
        },
        processors_but({program_processor_}));
  } catch (const std::system_error&) {
    start_workers(workers_);
  }
}

void ThreadedPixelEngine::begin(const fractal::EscapeParameters& parameters) {
  end();
  if (!started_) {
    started_ = true;
    program_processor_ = current_processor();
    start_workers(workers_);
  }
  // Made now unless the launcher makes them: then the program thread readies the rest of the drawing
  // meanwhile, and whatever needs them first waits for them.
  if (!launcher_.joinable()) make_results();
  parameters_ = parameters;
  for (int32_t run = 0; run < runs; ++run) ready_[run].store(0, std::memory_order_relaxed);
  next_run_.store(0, std::memory_order_relaxed);
  stopping_.store(false, std::memory_order_relaxed);
  current_first_ = -run_pixels;
  {
    std::lock_guard lock(mutex_);
    ++drawing_;
    open_ = true;
  }
  wake_.notify_all();
  launch_.notify_all();
}

void ThreadedPixelEngine::end() noexcept {
  if (before_wait_) before_wait_();
  stopping_.store(true, std::memory_order_relaxed);
  std::unique_lock lock(mutex_);
  open_ = false;  // no worker joins it now
  idle_.wait(lock, [this] { return busy_ == 0; });
}

void ThreadedPixelEngine::take_tasks() {
  for (int task; (task = next_task_.fetch_add(1, std::memory_order_relaxed)) < task_count_;) (*task_)(task);
}

void ThreadedPixelEngine::share(int count, const std::function<void(int)>& task) {
  task_ = &task;
  task_count_ = count;
  next_task_.store(0, std::memory_order_relaxed);
  {
    std::lock_guard lock(mutex_);
    ++shares_;
    sharing_ = true;
  }
  for (int k = 1; k < count; ++k) wake_.notify_one();  // one worker a part beyond the caller's
  take_tasks();
  std::unique_lock lock(mutex_);
  sharing_ = false;  // no worker joins it now
  idle_.wait(lock, [this] { return sharers_ == 0; });
}

void ThreadedPixelEngine::retire(std::function<void(int)> last, int count) {
  {
    std::lock_guard lock(mutex_);
    if (!closing_) {
      last_ = std::move(last);
      last_count_ = count;
    }
    closing_ = true;
  }
  wake_.notify_all();
  launch_.notify_all();
}

void ThreadedPixelEngine::take_last() noexcept {
  for (int part; (part = next_last_.fetch_add(1, std::memory_order_relaxed)) < last_count_;) last_(part);
}

int ThreadedPixelEngine::busy_workers() {
  std::lock_guard lock(mutex_);
  return busy_;
}

void ThreadedPixelEngine::compute_run(int32_t run) {
  fractal::escape_counts(parameters_, run * run_pixels, run_pixels, &results_[run * run_pixels]);
  publish_run(run);
}

void ThreadedPixelEngine::publish_run(int32_t run) {
  // The plotting loop is woken only when it sleeps: every run taking the mutex would have the
  // workers queue on it, hundreds of times a column when runs are quick. The store and the load
  // are both sequentially consistent, as are the loop's store of sleeping_ and its load of the run
  // before it sleeps, so at least one side sees the other: the loop does not sleep on a run that is
  // in, or this wakes it.
  ready_[run].store(1, std::memory_order_seq_cst);
  if (!sleeping_.load(std::memory_order_seq_cst)) return;
  // Through a mutex and condition variable rather than the atomic's own wait: GCC 12's atomic wait
  // could miss this wake-up and leave the plotting loop asleep on a run that is done.
  { std::lock_guard lock(ready_mutex_); }
  run_ready_.notify_all();
}

// The drawing's runs in order, as the workers take them, for a kernel that keeps its lanes busy
// from one run to the next.
class ThreadedPixelEngine::Runs final : public fractal::RunSource {
 public:
  explicit Runs(ThreadedPixelEngine& engine) : engine_(engine) {}
  Next next_run(int32_t& first_pixel, int32_t& pixel_count, fractal::EscapeResult*& results) override {
    return engine_.claim_run(first_pixel, pixel_count, results);
  }
  void run_done(int32_t first_pixel) override { engine_.publish_run(first_pixel / ThreadedPixelEngine::run_pixels); }

 private:
  ThreadedPixelEngine& engine_;
};

fractal::RunSource::Next ThreadedPixelEngine::claim_run(int32_t& first_pixel, int32_t& pixel_count,
                                                        fractal::EscapeResult*& results) {
  if (stopping_.load(std::memory_order_relaxed)) return fractal::RunSource::Next::stop;
  const int32_t run = next_run_.fetch_add(1, std::memory_order_relaxed);
  if (run >= runs) return fractal::RunSource::Next::none;
  first_pixel = run * run_pixels;
  pixel_count = run_pixels;
  results = &results_[first_pixel];
  return fractal::RunSource::Next::run;
}

void ThreadedPixelEngine::work() {
#ifdef __EMSCRIPTEN_PTHREADS__
  // A thread that may be cancelled waits in slices of 100 ms there, to look for the cancel: ten
  // wake-ups a second for each idle worker. Nothing cancels these, and an idle one costs nothing.
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
#endif
#if VELDRIX_HAS_X87
  // A new thread's x87 settings are not promised: 64-bit significands, rounding to nearest, all masked.
  fractal::x87_load_control_word(static_cast<uint16_t>(
      (fractal::x87_control_word() & ~fractal::X87MaskedScope::settings_mask) | fractal::X87MaskedScope::settings));
#endif
  // The kernel's tables for this thread are made now, with no run to compute, rather than in the
  // worker's first drawing: a drawing under way then does not wait on their pages.
  {
    class NoRuns final : public fractal::RunSource {
     public:
      Next next_run(int32_t&, int32_t&, fractal::EscapeResult*&) override { return Next::none; }
      void run_done(int32_t) override {}
    } none;
    fractal::EscapeParameters warm_up;
    warm_up.iteration_limit = 1;
    warm_up.modulus = 4;
    fractal::escape_counts(fractal::kernel_in_use(), warm_up, none);
  }
  uint64_t done = 0;    // the last drawing this worker took part in
  uint64_t shared = 0;  // and the last share
  for (;;) {
    {
      // A worker that starts while a drawing is under way joins it.
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closing_ || (open_ && drawing_ != done) || (sharing_ && shares_ != shared); });
      if (closing_) {
        lock.unlock();
        take_last();
        return;
      }
      if (!open_ || drawing_ == done) {
        shared = shares_;
        ++sharers_;
        lock.unlock();
        take_tasks();
        lock.lock();
        if (--sharers_ == 0) idle_.notify_all();
        continue;
      }
      done = drawing_;
      ++busy_;
    }
    bool results = true;
    try {
      make_results();
    } catch (const std::bad_alloc&) {
      results = false;  // the runs are the program thread's, which tells
    }
    if (results) {
      Runs source(*this);
      fractal::escape_counts(fractal::kernel_in_use(), parameters_, source);
    }
    std::lock_guard lock(mutex_);
    if (--busy_ == 0) idle_.notify_all();
  }
}

// The plotting loop reached a pixel outside its run: until the pixel's run is in, computes the next
// run no thread has taken (its own, at the start or with no worker at all), so that waiting costs
// no core; with every run taken, spins a while on the run (the workers are on their last runs)
// before it sleeps.
void ThreadedPixelEngine::take_run(int32_t pixel) {
  make_results();
  const int32_t run = pixel / run_pixels;
  if (ready_[run].load(std::memory_order_acquire) == 0 && before_wait_) before_wait_();
  while (ready_[run].load(std::memory_order_acquire) == 0) {
    if (next_run_.load(std::memory_order_relaxed) < runs) {
      const int32_t next = next_run_.fetch_add(1, std::memory_order_relaxed);
      if (next < runs) compute_run(next);
      continue;
    }
    for (int spin = 0; spin < spins_before_sleep && ready_[run].load(std::memory_order_acquire) == 0; ++spin)
      pause();
    if (ready_[run].load(std::memory_order_acquire) == 0) {
      std::unique_lock lock(ready_mutex_);
      sleeping_.store(true, std::memory_order_seq_cst);
      run_ready_.wait(lock, [&] { return ready_[run].load(std::memory_order_seq_cst) != 0; });
      sleeping_.store(false, std::memory_order_relaxed);
    }
  }
  current_first_ = run * run_pixels;
}

const fractal::EscapeResult* ThreadedPixelEngine::column_results(int16_t column) {
  const int32_t first = column * pc::graphics_height;
  for (int32_t pixel = first; pixel < first + pc::graphics_height; pixel += run_pixels) take_run(pixel);
  return &results_[first];
}

int worker_count(const char* setting, std::string& error) {
  if (!setting || !*setting) {
    // The program thread is the last processor's: it plots, and computes runs while it waits.
#ifdef __EMSCRIPTEN__
    const int n = static_cast<int>(std::thread::hardware_concurrency());  // the browser's processors
#else
    cpu_set_t cpus;
    int n = 0;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
      n = CPU_COUNT(&cpus);
    else
      n = static_cast<int>(std::thread::hardware_concurrency());
#endif
    return n > 1 ? n - 1 : 1;
  }
  // Digits only: strtol alone would also take leading blanks and a sign.
  long n = 0;
  bool digits = true;
  for (const char* c = setting; *c && digits; ++c) {
    digits = *c >= '0' && *c <= '9';
    if (n <= 256) n = n * 10 + (*c - '0');
  }
  if (!digits || n > 256) {
    error = std::string("VELDRIX_THREADS=") + setting + " is not a number of threads from 0 to 256";
    return -1;
  }
  return static_cast<int>(n);
}

}  // namespace engine
