/*
 * Wakes a waiting thread through a pipe, with atomics beside it that hold the reason.
 */
#include "host/window_wake.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace host {

int window_wake_pipe[2] = {-1, -1};
std::atomic<int> window_quit_signal{0};
std::atomic<bool> window_display_lost{false};
std::atomic<uint32_t> window_wake_event{0};

void open_window_wake_pipe() {
  // Non-blocking, so a full pipe cannot stall a signal handler; a second call keeps the open pipe.
  if (window_wake_pipe[0] < 0 && pipe2(window_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    window_wake_pipe[0] = window_wake_pipe[1] = -1;
}

void write_window_wake() {
  if (window_wake_pipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(window_wake_pipe[1], &b, 1);  // a full pipe wakes anyway
  }
}

void on_window_quit_signal(int sig) {
  // Stored before the write, so the woken thread finds the signal.
  window_quit_signal.store(sig);
  write_window_wake();
}

}  // namespace host
