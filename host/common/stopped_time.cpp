#include "host/common/stopped_time.hpp"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace host {

namespace {

std::atomic<int64_t> stopped_ns{0};  // lock-free, so that the signal handler may add to it

int64_t monotonic_ns() {
  // The clock steady_clock reads, taken with a call that is safe in a signal handler.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void catch_tstp();

// Stops the process with SIGTSTP's default action, from inside the handler with the signal
// unblocked, and counts the time until SIGCONT lets raise return.
extern "C" void stop_and_count(int) {
  const int saved_errno = errno;
  const int64_t before = monotonic_ns();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  catch_tstp();
  stopped_ns.fetch_add(monotonic_ns() - before, std::memory_order_relaxed);
  errno = saved_errno;
}

void catch_tstp() {
  struct sigaction action {};
  action.sa_handler = stop_and_count;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

}  // namespace

StoppedClock::duration time_stopped() {
  return std::chrono::duration_cast<StoppedClock::duration>(
      std::chrono::nanoseconds(stopped_ns.load(std::memory_order_relaxed)));
}

void add_time_stopped(StoppedClock::duration stopped) {
  stopped_ns.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(stopped).count(),
                       std::memory_order_relaxed);
}

void count_stops_by_job_control() {
  static_assert(std::atomic<int64_t>::is_always_lock_free);
  struct sigaction old {};
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  catch_tstp();
}

}  // namespace host
