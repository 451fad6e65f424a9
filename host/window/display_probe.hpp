// Finding a display for the window: one the user can see, and one that answers in time.
#pragma once

namespace host {

// Starts SDL's video on a display the user can see: the X server or Wayland compositor that the
// environment names, else the console's own screen, never SDL's invisible offscreen driver. A
// driver chosen through SDL_VIDEODRIVER is taken as it is. An X display or a Wayland compositor that
// takes the connection but does not answer within a few seconds is given up with a message.
bool start_video();

}  // namespace host
