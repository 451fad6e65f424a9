/*
 * Starts a thread with its affinity narrowed to chosen processors, then has it widen its own mask
 * before running the body. With glibc the body and the full mask travel in a heap block from the
 * constructor to the new thread; elsewhere std::thread does the work and placement is ignored. In
 * both builds one object at most owns a running thread, and destroying or overwriting that object
 * blocks until the thread ends.
 */
#include "engine/placed_thread.hpp"

#include <sched.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

namespace engine {

int current_processor() {
#if defined(__GLIBC__)
  return sched_getcpu();
#else
  return -1;
#endif
}

// A -1 in `but`, as current_processor may return, matches nothing: allowed 0 to 3 less {1, -1}
// gives {0, 2, 3}.
std::vector<int> processors_but(const std::vector<int>& but) {
  std::vector<int> cpus;
#if defined(__GLIBC__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed) && std::find(but.begin(), but.end(), cpu) == but.end()) cpus.push_back(cpu);
#else
  (void)but;
#endif
  return cpus;
}

#if defined(__GLIBC__)

namespace {

struct Start {
  std::function<void()> body;
  cpu_set_t allowed;  // every processor the process may use
};

extern "C" void* run_placed(void* start) {
  const std::unique_ptr<Start> s(static_cast<Start*>(start));
  // An empty set means the constructor could not read the mask, so the thread keeps the one it
  // has.
  if (CPU_COUNT(&s->allowed) > 0) sched_setaffinity(0, sizeof s->allowed, &s->allowed);
  s->body();
  return nullptr;
}

}  // namespace

PlacedThread::PlacedThread(std::function<void()> body, const std::vector<int>& start_on) {
  auto start = std::make_unique<Start>();
  start->body = std::move(body);
  pthread_attr_t attr;
  if (const int e = pthread_attr_init(&attr)) throw std::system_error(e, std::generic_category(), "pthread_attr_init");
  if (sched_getaffinity(0, sizeof start->allowed, &start->allowed) != 0) CPU_ZERO(&start->allowed);
  cpu_set_t first;
  CPU_ZERO(&first);
  // Processors outside the process's mask are dropped; if none is left, no affinity is set.
  for (int cpu : start_on)
    if (cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &start->allowed)) CPU_SET(cpu, &first);
  if (CPU_COUNT(&first) > 0) pthread_attr_setaffinity_np(&attr, sizeof first, &first);
  const int e = pthread_create(&id_, &attr, run_placed, start.get());
  pthread_attr_destroy(&attr);
  if (e) throw std::system_error(e, std::generic_category(), "pthread_create");
  // Only after success: on a throw above, `start` still frees the block.
  start.release();  // the thread's now
  running_ = true;
}

PlacedThread::~PlacedThread() {
  if (running_) join();
}

PlacedThread::PlacedThread(PlacedThread&& other) noexcept
    : id_(other.id_), running_(std::exchange(other.running_, false)) {}

PlacedThread& PlacedThread::operator=(PlacedThread&& other) noexcept {
  if (this != &other) {
    // Overwriting id_ first would lose the old thread unjoined.
    if (running_) join();
    id_ = other.id_;
    running_ = std::exchange(other.running_, false);
  }
  return *this;
}

bool PlacedThread::joinable() const { return running_; }

void PlacedThread::join() {
  if (!running_) return;
  pthread_join(id_, nullptr);
  running_ = false;
}

#else

PlacedThread::PlacedThread(std::function<void()> body, const std::vector<int>&) : thread_(std::move(body)) {}
PlacedThread::~PlacedThread() {
  if (thread_.joinable()) thread_.join();
}
PlacedThread::PlacedThread(PlacedThread&& other) noexcept = default;
PlacedThread& PlacedThread::operator=(PlacedThread&& other) noexcept {
  if (this != &other) {
    // Assigning to a joinable std::thread would call std::terminate.
    if (thread_.joinable()) thread_.join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}
bool PlacedThread::joinable() const { return thread_.joinable(); }
void PlacedThread::join() {
  if (thread_.joinable()) thread_.join();
}

#endif

}  // namespace engine
