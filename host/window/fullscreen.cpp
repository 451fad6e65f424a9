// Full screen (F11): the window manager's to give where one runs; with none, the window itself
// covers the screen.
#include <SDL_syswm.h>

#include <algorithm>

#ifdef VELDRIX_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include "host/window/frontend_sdl.hpp"

namespace host {

void WindowFrontEnd::Impl::toggle_fullscreen() {
  redraw = true;
  if (own_fullscreen) {
    // Back to the window's own place and size.
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, windowed.w, windowed.h);
    SDL_SetWindowPosition(window, windowed.x, windowed.y);
    own_fullscreen = false;
    return;
  }
  const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (full || window_manager_runs()) {
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // With no window manager SDL would believe it went full screen while the window kept its size, and
  // draw a picture cut short.
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds) != 0) return;
  SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
  SDL_GetWindowSize(window, &windowed.w, &windowed.h);
  SDL_SetWindowBordered(window, SDL_FALSE);
  SDL_SetWindowPosition(window, bounds.x, bounds.y);
  SDL_SetWindowSize(window, bounds.w, bounds.h);
  own_fullscreen = true;
}

// Whether a window manager runs on the window's X display (one that follows the desktop conventions
// says so on the root window). True where it cannot be told: other displays have one by design.
bool WindowFrontEnd::Impl::window_manager_runs() const {
#ifdef VELDRIX_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* d = info.info.x11.display;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                        &items, &after, &data) == Success &&
                     type == XA_WINDOW && items == 1;
  if (data) XFree(data);
  return found;
#else
  return true;
#endif
}

}  // namespace host
