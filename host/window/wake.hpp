// What wakes the window's main thread from its wait, and why it was woken: the machine's change
// listener, the quit signals and the lost display's handler each write a byte to a pipe that the wait
// watches. They only write(), which is safe in a signal handler.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/common/wake_pipe.hpp"

namespace host {

extern std::atomic<const WakePipe*> window_wake_pipe;  // none until the window first opens
extern std::atomic<int> window_quit_signal;       // SIGINT or SIGTERM received while the window is open
extern std::atomic<bool> window_display_lost;     // the X server went away
extern std::atomic<uint32_t> window_wake_event;   // the SDL event that wakes a wait without the pipe

// Makes the pipe, once; there stays none if that fails.
void open_window_wake_pipe();
void write_window_wake();
// The SIGINT and SIGTERM handler while the window is open.
void on_window_quit_signal(int sig);

}  // namespace host
