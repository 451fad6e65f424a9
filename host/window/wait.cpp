// The window's main thread asleep: until an event, a change the machine reports, a signal, or the
// next moment the picture changes by itself.
#include <poll.h>

#include <algorithm>

#include "host/window/frontend_sdl.hpp"
#include "host/window/wake.hpp"

namespace host {

namespace {
constexpr uint64_t zoom_key_poll_ms = 10;  // keys of a zoom beyond the full BIOS buffer wait this long for room
}

// Sleeps until an event comes, the machine reports a change, or `timeout_ms` passes (-1: no limit),
// then handles every event waiting.
void WindowFrontEnd::Impl::wait(int timeout_ms) {
  SDL_Event e;
  bool any = false;
  while (SDL_PollEvent(&e)) {
    handle(e);
    any = true;
  }
  if (any || closed || window_display_lost.load()) return;
  if (x11_fd >= 0) {
    // SDL_PollEvent has read everything the display sent, so the connection shows the next event.
    const WakePipe* pipe = window_wake_pipe.load();  // there is one whenever x11_fd is watched
    pollfd fds[2] = {{x11_fd, POLLIN, 0}, {pipe->read_fd(), POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) > 0 && (fds[1].revents & POLLIN)) pipe->drain();
  } else {
    // SDL's own wait cannot watch the pipe: a signal is seen within half a second.
    timeout_ms = timeout_ms < 0 ? 500 : std::min(timeout_ms, 500);
    if (SDL_WaitEventTimeout(&e, timeout_ms)) handle(e);
  }
  while (!window_display_lost.load() && SDL_PollEvent(&e)) handle(e);
}

// Milliseconds to the next moment the window must look without being told: the cursor's or blinking
// text's next phase, the end of a notice; -1 when nothing is timed.
int WindowFrontEnd::Impl::next_timed_change(uint64_t now_ms) const {
  uint64_t next_ms = UINT64_MAX;
  if (frame.cursor_blinks) next_ms = std::min(next_ms, (now_ms / cursor_phase_ms + 1) * cursor_phase_ms);
  if (frame.text_blinks) next_ms = std::min(next_ms, (now_ms / blink_phase_ms + 1) * blink_phase_ms);
  if (notice_until_ms != 0) next_ms = std::min(next_ms, notice_until_ms);
  if (zoom_keys_left) next_ms = std::min(next_ms, now_ms + zoom_key_poll_ms);
  if (next_ms == UINT64_MAX) return -1;
  return next_ms <= now_ms ? 0 : static_cast<int>(next_ms - now_ms);
}

}  // namespace host
