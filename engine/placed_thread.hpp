// A thread that starts on the processors it is given. Linux puts a new thread on its creator's
// processor whenever the others are not much idler, and there it waits until the creator blocks or
// its time slice ends, milliseconds later when the creator computes; several threads started one
// after another may also land on one processor and share it until the load is balanced. A thread
// started here is first allowed only the processors given, so that it starts at once where it is
// placed; its first act is to take back every processor the process may use.
#pragma once

#include <functional>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace engine {

class PlacedThread {
 public:
  PlacedThread() = default;
  // Runs `body` on a new thread that starts on one of `start_on` (anywhere when it is empty, or
  // where the system does not place threads). Throws std::system_error when no thread can be started.
  PlacedThread(std::function<void()> body, const std::vector<int>& start_on);
  ~PlacedThread();  // joins the thread
  PlacedThread(PlacedThread&& other) noexcept;
  PlacedThread& operator=(PlacedThread&& other) noexcept;
  PlacedThread(const PlacedThread&) = delete;
  PlacedThread& operator=(const PlacedThread&) = delete;

  bool joinable() const;
  void join();

 private:
#if defined(__GLIBC__)
  pthread_t id_{};
  bool running_ = false;
#else
  std::thread thread_;
#endif
};

// The processor the calling thread is on, or -1 where the system does not tell.
int current_processor();
// The processors the process may run on, in order, less those in `but`; empty where the system
// does not tell.
std::vector<int> processors_but(const std::vector<int>& but);

}  // namespace engine
