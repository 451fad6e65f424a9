/*
 * Turns the card's registers and video memory into a frame of dot brightnesses. A full drawing
 * sizes and darkens the frame, then fills it by text cells or by 16-dot words. The cursor redraw
 * needs a frame drawn that way and repaints one cell through the same cell code, which also notes
 * in the frame whether anything blinks.
 */
#include "host/pictures/monitor_render.hpp"

#include <algorithm>

#include "host/common/font_8x14.hpp"
#include "host/common/text_look.hpp"

namespace host {

namespace {

using pc::DisplayState;

bool in_cursor(int line, int start, int end) {
  // A start line below the end line gives the 6845's split cursor: the top and bottom parts.
  return start <= end ? (line >= start && line <= end) : (line >= start || line <= end);
}

// One text cell, drawn into a frame already sized for the screen.
void render_cell(const pc::Machine& machine, const DisplayState& d, bool cursor_on, bool blink_on, int column,
                 int row, MonitorFrame& f) {
  // A cell is two bytes, character then attribute; the mask wraps within 32 KB, so a screen
  // starting near the end continues from the beginning.
  uint32_t offset = static_cast<uint32_t>((d.start_address + row * d.columns + column) * 2) & 0x7FFF;
  const uint8_t ch = machine.card.memory(offset);
  const uint8_t attr = machine.card.memory(offset + 1);
  const CellLook look = look_of(attr, d.blink_enabled);
  const bool shows_glyph = look.visible && !(look.blink && !blink_on);
  const uint8_t lit = look.bright ? dot_bright : dot_normal;
  const uint8_t foreground = look.reverse ? dot_dark : lit;
  const uint8_t background = look.reverse ? lit : dot_dark;
  // Line-drawing characters C0h-DFh carry their eighth column into the ninth, so boxes join up.
  const bool ninth_repeats = ch >= 0xC0 && ch <= 0xDF;
  const bool cursor_here = d.cursor_visible && d.cursor_column == column && d.cursor_row == row;
  const bool has_cursor = cursor_on && cursor_here;
  // Noted in both phases, even while the cursor is dark, so the caller knows the picture will
  // change again.
  if (cursor_here) f.cursor_blinks = true;
  if (look.blink && look.visible) f.text_blinks = true;
  for (int line = 0; line < d.char_height; ++line) {
    // The shift puts the glyph's eight dots in bits 8 to 1 and leaves bit 0 for the ninth column;
    // lines below the glyph stay empty.
    uint16_t bits = line < glyph_height ? static_cast<uint16_t>(font_8x14[ch][line] << 1) : 0;
    if (ninth_repeats) bits |= (bits >> 1) & 1;
    // The order matters: the underline replaces the glyph's dots across all nine columns, and the
    // blanking after it hides both in the dark phase.
    if (look.underline && line == underline_line) bits = 0x1FF;
    if (!shows_glyph) bits = 0;
    uint8_t* out = &f.dots[static_cast<std::size_t>((row * d.char_height + line) * f.width + column * cell_width)];
    const uint8_t back = look.visible ? background : dot_dark;
    for (int x = 0; x < cell_width; ++x) out[x] = (bits >> (8 - x)) & 1 ? foreground : back;
    if (has_cursor && in_cursor(line, d.cursor_start, d.cursor_end))
      std::fill(out, out + cell_width, look.bright && !look.reverse ? dot_bright : dot_normal);
  }
}

// Only whole cells inside the clamped frame are drawn, since the cell code does not clip: 800 dots
// hold 88 columns.
int text_columns(const DisplayState& d, const MonitorFrame& f) { return std::min(d.columns, f.width / cell_width); }
int text_rows(const DisplayState& d, const MonitorFrame& f) {
  return std::min(d.rows, d.char_height > 0 ? f.height / d.char_height : 0);
}

void render_text(const pc::Machine& machine, const DisplayState& d, bool cursor_on, bool blink_on,
                 MonitorFrame& f) {
  const int columns = text_columns(d, f), rows = text_rows(d, f);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) render_cell(machine, d, cursor_on, blink_on, column, row, f);
}

// Graphics: each character row of the CRTC is `char_height` scan lines, and scan line i of a row
// comes from bank i mod 4 (8 KB each) of the page; a character position is two bytes, 16 dots.
void render_graphics(const pc::Machine& machine, const DisplayState& d, MonitorFrame& f) {
  // The clamped frame limits what is drawn, but the step between rows comes from the card's full
  // width, so a cut-off picture keeps its lines aligned.
  const int words = f.width / 16;
  const int total_words = d.width / 16;
  for (int y = 0; y < f.height; ++y) {
    const int bank = (y % d.char_height) & 3;
    const int char_row = y / d.char_height;
    uint8_t* out = &f.dots[static_cast<std::size_t>(y * f.width)];
    for (int w = 0; w < words; ++w) {
      const uint32_t address = (d.start_address + char_row * total_words + w) & 0xFFF;
      const uint32_t offset = d.page_offset | static_cast<uint32_t>(bank << 13) | (address << 1);
      const uint16_t bits = static_cast<uint16_t>(machine.card.memory(offset) << 8 | machine.card.memory(offset + 1));
      for (int x = 0; x < 16; ++x) out[w * 16 + x] = (bits >> (15 - x)) & 1 ? dot_normal : dot_dark;
    }
  }
}

}  // namespace

void render_monitor(const pc::Machine& machine, bool cursor_on, bool blink_on, MonitorFrame& f) {
  const DisplayState d = machine.card.display();
  switch (d.kind) {
    case DisplayState::Kind::text:
      f.width = d.columns * cell_width;
      f.height = d.rows * d.char_height;
      break;
    case DisplayState::Kind::graphics:
      f.width = d.width;
      f.height = d.height;
      break;
    case DisplayState::Kind::blank:
      f.width = 80 * cell_width;  // the monitor keeps its raster, all dark
      f.height = 25 * glyph_height;
      break;
  }
  f.width = std::clamp(f.width, 0, monitor_max_width);
  f.height = std::clamp(f.height, 0, monitor_max_height);
  // A reused frame is darkened throughout, so dots beyond the last whole cell or word keep nothing
  // of an older picture.
  f.dots.assign(static_cast<std::size_t>(f.width * f.height), dot_dark);
  f.cursor_blinks = f.text_blinks = false;
  if (d.kind == DisplayState::Kind::text)
    render_text(machine, d, cursor_on, blink_on, f);
  else if (d.kind == DisplayState::Kind::graphics)
    render_graphics(machine, d, f);
}

}  // namespace host

namespace host {

bool redraw_cursor_cell(const pc::Machine& machine, bool cursor_on, bool blink_on, MonitorFrame& f, Rect& changed) {
  const DisplayState d = machine.card.display();
  // The frame is compared by size alone; that the rest of the screen is unchanged is for the
  // caller to know.
  if (d.kind != DisplayState::Kind::text || f.width != std::min(d.columns * cell_width, monitor_max_width) ||
      f.height != std::min(d.rows * d.char_height, monitor_max_height))
    return false;
  changed = Rect{};
  // The frame matches but no cursor cell lies in it, so this succeeds with an empty rectangle.
  if (!d.cursor_visible || d.cursor_column >= text_columns(d, f) || d.cursor_row >= text_rows(d, f)) return true;
  render_cell(machine, d, cursor_on, blink_on, d.cursor_column, d.cursor_row, f);
  changed = Rect{d.cursor_column * cell_width, d.cursor_row * d.char_height, cell_width, d.char_height};
  return true;
}

}  // namespace host
