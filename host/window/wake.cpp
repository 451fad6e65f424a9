#include "host/window/wake.hpp"

namespace host {

std::atomic<const WakePipe*> window_wake_pipe{nullptr};
std::atomic<int> window_quit_signal{0};
std::atomic<bool> window_display_lost{false};
std::atomic<uint32_t> window_wake_event{0};

void open_window_wake_pipe() {
  static const WakePipe pipe;  // lives as long as the process, as the signal handlers that write it
  if (pipe.read_fd() >= 0) window_wake_pipe.store(&pipe);
}

void write_window_wake() {
  if (const WakePipe* pipe = window_wake_pipe.load()) pipe->wake();
}

void on_window_quit_signal(int sig) {
  window_quit_signal.store(sig);
  write_window_wake();
}

}  // namespace host
