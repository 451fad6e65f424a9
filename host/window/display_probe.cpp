#include "host/window/display_probe.hpp"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#ifdef VELDRIX_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace host {

namespace {

constexpr int display_answer_seconds = 3;

#ifdef VELDRIX_HAVE_X11
// Connects to the X display named by DISPLAY, for at most `seconds`: a server that accepts the
// connection and never answers would hang the connection set-up forever. A connection still hanging
// when the time is up is left to its thread, which the end of the process takes away.
enum class Probe { answers, missing, silent };
Probe probe_x_display(int seconds) {
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool opened = false;
  };
  auto state = std::make_shared<State>();
  std::thread([state] {
    Display* d = XOpenDisplay(nullptr);
    if (d) XCloseDisplay(d);
    std::lock_guard lock(state->mutex);
    state->finished = true;
    state->opened = d != nullptr;
    state->done.notify_all();
  }).detach();
  std::unique_lock lock(state->mutex);
  if (!state->done.wait_for(lock, std::chrono::seconds(seconds), [&] { return state->finished; })) return Probe::silent;
  return state->opened ? Probe::answers : Probe::missing;
}
#endif

}  // namespace

bool start_video() {
  const char* driver_asked = std::getenv("SDL_VIDEODRIVER");
  bool x11 = std::getenv("DISPLAY");
  const bool wayland = std::getenv("WAYLAND_DISPLAY");
#ifdef VELDRIX_HAVE_X11
  if (x11 && (!driver_asked || std::string_view(driver_asked) == "x11")) {
    switch (probe_x_display(display_answer_seconds)) {
      case Probe::answers:
        break;
      case Probe::missing:
        if (driver_asked) return false;
        x11 = false;
        break;
      case Probe::silent:
        std::fprintf(stderr, "veldrix: the display %s did not answer within %d seconds; no window\n",
                     std::getenv("DISPLAY"), display_answer_seconds);
        if (driver_asked) return false;
        x11 = false;
        break;
    }
    if (!x11 && !wayland) return false;  // the console's screen is no stand-in for a desktop's
  }
#endif
  if (driver_asked) return SDL_Init(SDL_INIT_VIDEO) == 0;
  const char* const drivers[] = {x11 ? "x11" : nullptr, wayland ? "wayland" : nullptr,
                                 !x11 && !wayland ? "KMSDRM" : nullptr};
  for (const char* driver : drivers) {
    if (!driver) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  }
  return false;
}

}  // namespace host
