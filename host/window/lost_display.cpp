#include "host/window/lost_display.hpp"

#include <SDL_syswm.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#ifdef VELDRIX_HAVE_X11
#include <X11/Xlib.h>
#endif

#include "host/window/wake.hpp"

namespace host {

namespace {

std::function<void()> display_lost_action;  // ends the process its own way; never returns

#ifdef VELDRIX_HAVE_X11
// The display library's I/O error: its own handlers print a line and exit the process. Here the
// process ends through the action it was given. Returning would leave the library's blocking waits
// spinning on a dead connection, so without an action (the window not running yet) the loss is only
// noted: the library fails every later call on the display and the window's loop ends.
int on_x_io_error(Display*) {
  static std::atomic<bool> ending{false};
  window_display_lost.store(true);
  write_window_wake();
  if (display_lost_action) {
    if (ending.exchange(true)) {
      for (;;) pause();  // another thread ends the process meanwhile
    }
    display_lost_action();
  }
  return 0;
}
void on_x_io_error_exit(Display*, void*) { on_x_io_error(nullptr); }
#endif

}  // namespace

void set_window_display_lost_action(std::function<void()> action) { display_lost_action = std::move(action); }

int watch_x_connection([[maybe_unused]] SDL_Window* window) {
#ifdef VELDRIX_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XSetIOErrorHandler(on_x_io_error);
    XSetIOErrorExitHandler(info.info.x11.display, on_x_io_error_exit, nullptr);
    return ConnectionNumber(info.info.x11.display);
  }
#endif
  return -1;
}

}  // namespace host
