// Helper of the window's end-to-end test. It runs VELDRIX on an emulated PC with the keys the test
// types, renders what the monitor must show at that moment, and compares that with a screenshot;
// it also closes a window the way a window manager does.
//
//   window_check expect SCRIPT OUT.png        the expected picture (cursor shown)
//   window_check match SCRIPT SHOT.png        the window's own screenshot shows it, dot for dot
//   window_check match-window SCRIPT CAP.png  a capture of the whole window shows it, scaled
//   window_check match-stopped SCRIPT SHOT.png  SHOT shows the drawing of SCRIPT stopped part way:
//                                             every dot up to its last lit one as drawn, the rest
//                                             dark, and more lit dots still to come
//   window_check lit SCRIPT                   succeeds when the picture of SCRIPT has a lit dot
//   window_check close WINDOW-ID              asks the window to close (WM_DELETE_WINDOW)
//
// SCRIPT is "title" (the title screen while it pauses) or "keys:TEXT": the program run from its
// start with TEXT typed, up to the moment it waits for a key that is not there.
#include <X11/Xlib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "herc/herc.hpp"
#include "host/pictures/monitor_geometry.hpp"
#include "host/pictures/monitor_render.hpp"
#include "host/pictures/phosphor.hpp"
#include "host/pictures/png_file.hpp"
#include "pc/machine.hpp"
#include "pc/pc.hpp"
#include "shell/console.hpp"
#include "pc/screen_geometry.hpp"
#include "screen_check.hpp"
#include "shell/shell.hpp"

namespace {

// The script as one line, Enter shown as \n.
std::string shown(std::string script) {
  for (std::size_t i = 0; (i = script.find('\n', i)) != std::string::npos; i += 2) script.replace(i, 1, "\\n");
  return script;
}

using Image = screen_check::RgbImage;
bool read_png(const char* path, Image& image) { return screen_check::read_rgb_png(path, image, "window_check"); }

// Pixel n of a drawing, in the order the renderer plots them: column by column, each from the top.
constexpr int drawing_rows = pc::graphics_height;
bool page_pixel_lit(const pc::Machine& m, uint64_t n) {
  const int x = static_cast<int>(n / drawing_rows), y = static_cast<int>(n % drawing_rows);
  return m.card.memory(pc::graphics_byte_offset(x, y)) & pc::graphics_pixel_mask(x);
}

// The monitor's picture in both phases of the cursor, after the script has run. With `stop_after`
// set, Shift is held from the first lit pixel after that one; `stopped_at` tells which, or -1.
bool expected_frames(const std::string& script, host::MonitorFrame& cursor_on, host::MonitorFrame& cursor_off,
                     int64_t stop_after = -1, int64_t* stopped_at = nullptr) {
  pc::Machine machine;
  if (stopped_at) *stopped_at = -1;
  if (stop_after >= 0) {
    machine.bios.on_shift_poll = [&machine, stop_after, stopped_at](uint64_t n) {
      if (static_cast<int64_t>(n) > stop_after && page_pixel_lit(machine, n) && machine.keyboard.shift_flags == 0) {
        machine.keyboard.shift_flags = pc::shift_left;
        if (stopped_at) *stopped_at = static_cast<int64_t>(n);
      }
    };
  }
  if (!screen_check::run_screen_script(script, machine, "window_check")) return false;
  host::render_monitor(machine, true, true, cursor_on);
  host::render_monitor(machine, false, true, cursor_off);
  return true;
}

// Dots of `frame` that `shot` shows otherwise: `shot` holds one pixel per dot.
long dot_mismatches(const host::MonitorFrame& frame, const Image& shot, const host::Phosphor& ph) {
  if (shot.width != frame.width || shot.height != frame.height) return -1;
  long bad = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) bad += shot.at(x, y) != ph.rgb[frame.at(x, y)];
  return bad;
}

// The brightness whose colour lies nearest to this pixel.
uint8_t nearest_level(uint32_t c, const host::Phosphor& ph) {
  uint8_t best = 0;
  long best_d = -1;
  for (uint8_t level = 0; level < 3; ++level) {
    long d = 0;
    for (int shift : {16, 8, 0}) {
      const long diff = static_cast<long>((c >> shift) & 0xFF) - static_cast<long>((ph.rgb[level] >> shift) & 0xFF);
      d += diff * diff;
    }
    if (best_d < 0 || d < best_d) {
      best = level;
      best_d = d;
    }
  }
  return best;
}

// The brightness of each dot of a screenshot holding one pixel per dot; false if a pixel has none of
// the phosphor's colours.
bool shot_levels(const Image& shot, const host::Phosphor& ph, host::MonitorFrame& f) {
  f.width = shot.width;
  f.height = shot.height;
  f.dots.assign(static_cast<std::size_t>(f.width * f.height), 0);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint32_t c = shot.at(x, y);
      const uint8_t level = nearest_level(c, ph);
      if (ph.rgb[level] != c) return false;
      f.dots[static_cast<std::size_t>(y * f.width + x)] = level;
    }
  return true;
}

int match_stopped(const std::string& script, const char* file, const Image& shot, const host::Phosphor& ph) {
  host::MonitorFrame seen, drawn, unused;
  if (!shot_levels(shot, ph, seen) || seen.height != drawing_rows) {
    std::fprintf(stderr, "window_check: %s is no picture of a drawing\n", file);
    return 1;
  }
  int64_t last_lit = -1;
  for (int64_t n = 0; n < static_cast<int64_t>(seen.dots.size()); ++n)
    if (seen.at(static_cast<int>(n / drawing_rows), static_cast<int>(n % drawing_rows))) last_lit = n;
  if (last_lit < 0) {
    std::fprintf(stderr, "window_check: %s shows nothing drawn\n", file);
    return 1;
  }
  int64_t stopped_at = -1;
  if (!expected_frames(script, drawn, unused, last_lit, &stopped_at)) return 2;
  long bad = 0;
  for (int64_t n = 0; n < static_cast<int64_t>(seen.dots.size()); ++n) {
    const int x = static_cast<int>(n / drawing_rows), y = static_cast<int>(n % drawing_rows);
    bad += seen.at(x, y) != (n <= last_lit ? drawn.at(x, y) : host::dot_dark);
  }
  std::printf("%s: drawn up to column %d, row %d; %ld dots differ from %s\n", file,
              static_cast<int>(last_lit / drawing_rows), static_cast<int>(last_lit % drawing_rows), bad,
              shown(script).c_str());
  if (stopped_at < 0) {
    std::fprintf(stderr, "window_check: %s shows the whole picture: the drawing was not stopped\n", file);
    return 1;
  }
  return bad == 0 ? 0 : 1;
}

// Dots of `frame` whose centres in the window capture look otherwise.
long window_mismatches(const host::MonitorFrame& frame, const Image& cap, const host::Phosphor& ph) {
  const host::Rect r = host::picture_rect(cap.width, cap.height);
  long bad = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const int cx = r.x + static_cast<int>((x + 0.5) * r.w / frame.width);
      const int cy = r.y + static_cast<int>((y + 0.5) * r.h / frame.height);
      bad += nearest_level(cap.at(cx, cy), ph) != frame.at(x, y);
    }
  return bad;
}

int close_window(const char* id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_check: cannot open the display\n");
    return 2;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<Window>(std::strtoul(id, nullptr, 0));
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, e.xclient.window, False, NoEventMask, &e);
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) return close_window(argv[2]);
  const host::Phosphor ph = host::phosphor_from_environment();
  host::MonitorFrame on, off;
  if (argc == 3 && std::strcmp(argv[1], "lit") == 0) {
    if (!expected_frames(argv[2], on, off)) return 2;
    for (uint8_t d : on.dots)
      if (d != host::dot_dark) return 0;
    return 1;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_check expect|match|match-window|match-stopped SCRIPT FILE.png | lit SCRIPT | close WINDOW-ID\n");
    return 2;
  }
  const std::string mode = argv[1];
  const char* file = argv[3];
  if (mode == "match-stopped") {
    Image shot;
    if (!read_png(file, shot)) return 2;
    return match_stopped(argv[2], file, shot, ph);
  }
  if (!expected_frames(argv[2], on, off)) return 2;

  if (mode == "expect") {
    std::string error;
    std::FILE* out = std::fopen(file, "wb");
    if (!out || !host::write_png(out, on, ph, error)) {
      std::fprintf(stderr, "window_check: %s: %s\n", file, out ? error.c_str() : std::strerror(errno));
      return 2;
    }
    std::fclose(out);
    return 0;
  }
  Image shot;
  if (!read_png(file, shot)) return 2;
  long bad_on = 0, bad_off = 0;
  long allowed = 0;
  if (mode == "match") {
    bad_on = dot_mismatches(on, shot, ph);
    bad_off = dot_mismatches(off, shot, ph);
  } else if (mode == "match-window") {
    bad_on = window_mismatches(on, shot, ph);
    bad_off = window_mismatches(off, shot, ph);
    allowed = static_cast<long>(on.dots.size()) / 1000;  // where smoothing meets a dot's edge
  } else {
    std::fprintf(stderr, "window_check: unknown mode \"%s\"\n", mode.c_str());
    return 2;
  }
  const long bad = bad_on < 0 ? bad_off : bad_off < 0 ? bad_on : std::min(bad_on, bad_off);
  if (bad < 0) {
    std::fprintf(stderr, "window_check: %s is %d x %d, the monitor shows %d x %d\n", file, shot.width,
                 shot.height, on.width, on.height);
    return 1;
  }
  std::printf("%s: %ld of %zu dots differ from %s\n", file, bad, on.dots.size(), shown(argv[2]).c_str());
  return bad <= allowed ? 0 : 1;
}
