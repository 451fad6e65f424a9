// What the monochrome monitor shows, dot by dot, from the card's registers and video memory.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pictures/monitor_geometry.hpp"
#include "pc/machine.hpp"

namespace host {

// Brightness of one dot on the screen.
inline constexpr uint8_t dot_dark = 0;
inline constexpr uint8_t dot_normal = 1;
inline constexpr uint8_t dot_bright = 2;

inline constexpr int cell_width = 9;  // 8 dots of the glyph and a ninth column
inline constexpr int underline_line = 13;
// The largest picture kept; a card programmed beyond it shows its top left part.
inline constexpr int monitor_max_width = 800;
inline constexpr int monitor_max_height = 400;

struct MonitorFrame {
  int width = 0, height = 0;  // 720 x 350 in text, 720 x 348 in graphics
  std::vector<uint8_t> dots;  // width * height brightnesses, row by row from the top left
  // Whether the picture changes with the cursor's phase or with blinking text's: a window showing
  // neither need not be looked at again until the card changes.
  bool cursor_blinks = false, text_blinks = false;
  uint8_t at(int x, int y) const { return dots[static_cast<std::size_t>(y * width + x)]; }
};

// The two blink rates of the monitor, from the time in milliseconds: the cursor changes every
// 8 frames of 50 Hz, blinking characters every 16.
inline constexpr uint64_t cursor_phase_ms = 160, blink_phase_ms = 320;
constexpr bool cursor_phase_on(uint64_t ms) { return (ms / cursor_phase_ms) % 2 == 0; }
constexpr bool blink_phase_on(uint64_t ms) { return (ms / blink_phase_ms) % 2 == 0; }

// Draws the picture the card sends at this moment. `cursor_on` and `blink_on` are the phases of the
// cursor and of blinking characters.
void render_monitor(const pc::Machine& machine, bool cursor_on, bool blink_on, MonitorFrame& frame);

// Draws again only the cursor's cell of a text frame whose screen is unchanged but for the cursor's
// phase, and gives its dots in `changed` (empty when no cursor shows); false, and nothing drawn,
// when the frame is not of the text screen the card shows now.
bool redraw_cursor_cell(const pc::Machine& machine, bool cursor_on, bool blink_on, MonitorFrame& frame,
                        Rect& changed);

}  // namespace host
