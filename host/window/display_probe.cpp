#include "host/window/display_probe.hpp"

#include <SDL.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#ifdef VELDRIX_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace host {

namespace {

constexpr int display_answer_seconds = 3;

enum class Probe { answers, missing, silent };

// Milliseconds left until `deadline` on the monotonic clock, never below 0.
int ms_left(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long ms = (deadline.tv_sec - now.tv_sec) * 1000L + (deadline.tv_nsec - now.tv_nsec) / 1'000'000L;
  return ms > 0 ? static_cast<int>(ms) : 0;
}

// Waits for `events` on fd until the deadline; the events seen, or 0 when the time ran out.
short wait_until(int fd, short events, const timespec& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, ms_left(deadline));
    if (r > 0) return p.revents;
    if (r == 0 || errno != EINTR) return 0;
  }
}

// Asks the Wayland compositor named by WAYLAND_DISPLAY (a socket in XDG_RUNTIME_DIR, or a path) for
// one round trip, as the video library's connection does first, for at most `seconds`: a compositor
// that accepts the connection and never answers would hang that round trip forever. The request is
// wl_display.sync (object 1, request 0) with a new callback, object 2; any answer will do.
Probe probe_wayland_display(int seconds) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  std::string path = name ? name : "";
  if (path.empty()) return Probe::missing;
  if (path[0] != '/') {
    if (!runtime_dir || !*runtime_dir) return Probe::missing;  // no compositor can be reached either
    path = std::string(runtime_dir) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return Probe::missing;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += seconds;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Probe::missing;
  Probe result = Probe::missing;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EAGAIN &&
      errno != EINPROGRESS) {
    ::close(fd);
    return Probe::missing;
  }
  if (!(wait_until(fd, POLLOUT, deadline) & POLLOUT)) {
    result = Probe::silent;  // a backlog that never takes the connection
  } else {
    const uint32_t sync[3] = {1, 12u << 16 | 0u, 2};  // object, size and request, new callback id
    if (send(fd, sync, sizeof sync, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof sync)) {
      const short seen = wait_until(fd, POLLIN, deadline);
      if (seen == 0) {
        result = Probe::silent;
      } else if (seen & POLLIN) {
        char answer[64];
        result = recv(fd, answer, sizeof answer, 0) > 0 ? Probe::answers : Probe::missing;
      }
    }
  }
  ::close(fd);
  return result;
}

#ifdef VELDRIX_HAVE_X11
// Connects to the X display named by DISPLAY, for at most `seconds`: a server that accepts the
// connection and never answers would hang the connection set-up forever. A connection still hanging
// when the time is up is left to its thread, which the end of the process takes away.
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

void tell_silent(const char* name) {
  std::fprintf(stderr, "veldrix: the display %s did not answer within %d seconds; no window\n", name,
               display_answer_seconds);
}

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
        tell_silent(std::getenv("DISPLAY"));
        if (driver_asked) return false;
        x11 = false;
        break;
    }
    if (!x11 && !wayland) return false;  // the console's screen is no stand-in for a desktop's
  }
#endif
  // Wayland only where it is the one tried: when X11 is there, the video library takes that. A socket
  // handed over in WAYLAND_SOCKET is the caller's own.
  if (wayland && !x11 && !std::getenv("WAYLAND_SOCKET") &&
      (!driver_asked || std::string_view(driver_asked) == "wayland")) {
    const Probe probe = probe_wayland_display(display_answer_seconds);
    if (probe == Probe::silent) tell_silent(std::getenv("WAYLAND_DISPLAY"));
    if (probe != Probe::answers) return false;  // nothing else stands in for the desktop
  }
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
