// A screenshot (Print Screen or F12): the monitor's picture saved as a PNG file, with a notice in the
// title either way.
#include <cstdio>

#include "host/pictures/png_file.hpp"
#include "host/window/frontend_sdl.hpp"

namespace host {

void WindowFrontEnd::Impl::screenshot() {
  const uint64_t now = SDL_GetTicks64();
  // Before the first frame is drawn, what the card sends now is what the monitor shows.
  MonitorFrame now_shown;
  if (frame.dots.empty()) render_monitor(machine, cursor_phase_on(now), blink_phase_on(now), now_shown);
  std::string error;
  const std::string name = save_screenshot(frame.dots.empty() ? now_shown : frame, phosphor, shot_shape, error);
  if (name.empty()) {
    std::fprintf(stderr, "veldrix: screenshot not saved: %s\n", error.c_str());
    set_notice("screenshot not saved: " + error, now, 5000);
    return;
  }
  set_notice("saved " + name, now, 3000);
}

}  // namespace host
