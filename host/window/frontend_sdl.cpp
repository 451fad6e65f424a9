// The window front-end on SDL2: opening and closing the window, and its loop. The main thread handles
// the window's events and draws the monitor; the program runs on its own thread meanwhile. The main
// thread sleeps until an event, a change the machine reports, or the next blink of the cursor or of
// blinking text: an idle menu costs nothing.
#include "host/window/frontend_sdl.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "host/window/display_probe.hpp"
#include "host/window/lost_display.hpp"
#include "host/window/wake.hpp"

namespace host {

WindowFrontEnd::WindowFrontEnd(pc::Machine& machine, const DrawingTimer* drawing_timer,
                               const DrawingRecord* drawing_record)
    : impl_(std::make_unique<Impl>(machine, drawing_timer, drawing_record)) {}
WindowFrontEnd::~WindowFrontEnd() { finish(); }

bool WindowFrontEnd::start() { return impl_->open(); }
void WindowFrontEnd::finish() { impl_->close(); }
void WindowFrontEnd::wake() {
  write_window_wake();
  if (impl_->x11_fd < 0 && impl_->sdl_started && window_wake_event.load() != 0) {
    SDL_Event e{};
    e.type = window_wake_event.load();
    SDL_PushEvent(&e);
  }
}
void WindowFrontEnd::set_display_lost_action(std::function<void()> action) {
  set_window_display_lost_action(std::move(action));
}
bool WindowFrontEnd::display_lost() const { return window_display_lost.load(); }
int WindowFrontEnd::quit_signal() const { return window_quit_signal.load(); }

bool WindowFrontEnd::Impl::open() {
  // A desktop program among others: the compositor stays on and the screensaver may start. SIGINT
  // and SIGTERM stay the program's: SDL would turn them into a quit event nobody reads while a
  // display hangs.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!start_video()) return false;
  sdl_started = true;
  // The window paints its own pixels and sends only the changed ones. On X11 the display's own
  // picture memory takes them; a GL texture would be drawn whole at every change. Other drivers
  // have only the texture.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string_view(driver) == "x11")
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Rect desktop{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &desktop);
  const Rect size = initial_window_size(desktop.w, desktop.h);
  window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window || !SDL_GetWindowSurface(window)) {
    close();
    return false;
  }
  SDL_SetWindowMinimumSize(window, 360, 270);
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
    frame_ms = std::max(1, 1000 / mode.refresh_rate);
  phosphor = phosphor_from_environment();
  shot_shape = screenshot_shape_from_environment();
  SDL_StartTextInput();

  open_window_wake_pipe();
  window_wake_event.store(SDL_RegisterEvents(1));
  if (window_wake_pipe.load()) x11_fd = watch_x_connection(window);
  // Waiting on the X connection and the pipe keeps the program thread away from the display: SDL's
  // own wake-up would write to the display from that thread.
  const bool own_wait = x11_fd >= 0;
  machine.changes.set_listener([own_wait] {
    write_window_wake();
    if (!own_wait) {
      SDL_Event e{};
      e.type = window_wake_event.load();
      SDL_PushEvent(&e);
    }
  });

  struct sigaction sa {};
  sa.sa_handler = on_window_quit_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old_int);
  sigaction(SIGTERM, &sa, &old_term);
  signals_set = true;
  return true;
}

void WindowFrontEnd::Impl::close() {
  if (signals_set) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    signals_set = false;
  }
  machine.changes.set_listener(nullptr);
  // A lost display takes every call on it nowhere: the window is left as it is.
  if (!window_display_lost.load()) {
    if (canvas) SDL_FreeSurface(canvas);
    if (window) SDL_DestroyWindow(window);
    if (sdl_started) SDL_Quit();
  }
  canvas = nullptr;
  window = nullptr;
  sdl_started = false;
  x11_fd = -1;
}

void WindowFrontEnd::run(const std::atomic<bool>& done) {
  Impl& w = *impl_;
  uint64_t last_look = 0;
  bool look_due = true;
  while (!done.load() && !w.closed && !window_display_lost.load()) {
    if (window_quit_signal.load()) {
      w.closed = true;
      break;
    }
    const uint64_t now = SDL_GetTicks64();
    // At most one look a frame: a drawing reports a change at every pixel.
    if (look_due && now >= last_look + w.frame_ms) {
      look_due = false;
      last_look = now;
      w.machine.changes.arm();  // armed before looking, so no later change goes unseen
      w.look(now);
      continue;
    }
    const int timeout = look_due ? static_cast<int>(last_look + w.frame_ms - now) : w.next_timed_change(now);
    w.wait(timeout);
    look_due = true;
  }
  if (w.closed && !window_display_lost.load()) {
    // The window is gone for the user at once; the program ends at its next key wait, shift poll or
    // clock reading.
    SDL_HideWindow(w.window);
  }
  if (w.closed || window_display_lost.load()) w.machine.dos.request_quit(0);
}

// One look at the machine: the shift keys, the title, and the picture drawn again if it changed.
void WindowFrontEnd::Impl::look(uint64_t now_ms) {
  update_shift_flags();
  update_status(now_ms);
  show_picture(now_ms);
}

}  // namespace host
