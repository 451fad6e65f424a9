// The window's display going away: on X11 the window waits on the display's connection itself and
// ends the process its own way when the connection dies.
#pragma once

#include <SDL.h>

#include <functional>

namespace host {

// What ends the process when the display is lost; it must not return.
void set_window_display_lost_action(std::function<void()> action);
// The X connection of `window`, for the window's wait to watch, with the lost-display handler set on
// it; -1 when the window is not on X11 (SDL's own wait then serves).
int watch_x_connection(SDL_Window* window);

}  // namespace host
