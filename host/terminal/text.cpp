#include "host/terminal/text.hpp"

#include <algorithm>

#include "host/common/cp437.hpp"
#include "host/common/text_look.hpp"

namespace host {

void move_to(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Replaces control characters by '?' so that the text cannot start an escape sequence; other bytes
// pass unchanged.
std::string printable(const std::string& text) {
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      s += '?';
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      s += '?';  // a C1 control in UTF-8
      // The second byte is consumed too: C2 9B gives one '?', not two.
      ++i;
    } else {
      s += static_cast<char>(b);
    }
  }
  return s;
}

std::string text_screen_lines(const pc::Machine& machine, const pc::DisplayState& d) {
  std::string lines;
  for (int row = 0; row < d.rows; ++row) {
    std::string line;
    std::size_t shown = 0;  // the line up to its last visible character
    for (int column = 0; column < d.columns; ++column) {
      // A cell is two bytes, character then attribute, and the mask wraps the address within 32
      // KB: cell 0x4000 gives 0x8000, which becomes 0.
      const uint32_t offset = static_cast<uint32_t>((d.start_address + row * d.columns + column) * 2) & 0x7FFF;
      const uint8_t ch = machine.card.memory(offset);
      const bool blank = ch == 0x00 || ch == 0x20 || ch == 0xFF ||
                         !look_of(machine.card.memory(offset + 1), d.blink_enabled).visible;
      // Leading blanks are dropped here, trailing ones by the cut at shown: "  A B  " becomes "A
      // B". A row with nothing visible adds no line.
      if (blank && line.empty()) continue;
      line += blank ? " " : cp437_utf8[ch];
      if (!blank) shown = line.size();
    }
    if (shown) lines += line.substr(0, shown) + "\n";
  }
  return lines;
}

void TextView::forget() {
  shown_.clear();
  shown_status_.clear();
  cursor_shown_ = false;
}

void TextView::draw(const pc::Machine& machine, const pc::DisplayState& d, const TerminalColours& colours,
                    const std::string* status, int terminal_columns, std::string& out) {
  const int columns = d.columns, rows = d.rows;
  bool full = false;
  if (shown_.size() != static_cast<std::size_t>(columns * rows) || d.blink_enabled != shown_blink_) {
    shown_.assign(static_cast<std::size_t>(columns * rows), Cell{});
    full = true;
  }
  shown_blink_ = d.blink_enabled;
  // Every cell is drawn anew: the terminal is cleared first, so that nothing of a screen of another
  // geometry (one caught while the card switched modes reaches far below 25 rows) stays outside.
  std::string cells = full ? "\x1b[0m\x1b[2J" : "";
  int last_attr = -1;
  int at_row = -1, at_column = -1;  // where the terminal's cursor is after the last cell written
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      uint32_t offset = static_cast<uint32_t>((d.start_address + row * columns + column) * 2) & 0x7FFF;
      Cell c{machine.card.memory(offset), machine.card.memory(offset + 1)};
      Cell& old = shown_[static_cast<std::size_t>(row * columns + column)];
      if (!full && c == old) continue;
      old = c;
      if (row != at_row || column != at_column) move_to(cells, row, column);
      if (c.attr != last_attr) {
        cells += cell_sgr(c.attr, d.blink_enabled, colours);
        last_attr = c.attr;
      }
      cells += look_of(c.attr, d.blink_enabled).visible ? cp437_utf8[c.ch] : " ";
      at_row = row;
      at_column = column + 1;
    }
  }
  // The host's line, in the terminal's own colours.
  const std::string wanted = status ? status->substr(0, static_cast<std::size_t>(std::max(terminal_columns, 0))) : "";
  if (status && (wanted != shown_status_ || (full && !wanted.empty()))) {
    move_to(cells, rows, 0);
    cells += "\x1b[0m" + wanted + "\x1b[K";
  }
  shown_status_ = wanted;
  const bool cursor_moved = d.cursor_visible != cursor_shown_ ||
                            (d.cursor_visible && (d.cursor_row != cursor_row_ || d.cursor_column != cursor_column_));
  if (cells.empty() && !cursor_moved) return;
  out += "\x1b[?25l";  // no cursor while cells change
  out += cells;
  out += "\x1b[0m";
  cursor_shown_ = d.cursor_visible;
  cursor_row_ = d.cursor_row;
  cursor_column_ = d.cursor_column;
  if (d.cursor_visible) {
    move_to(out, d.cursor_row, d.cursor_column);
    out += "\x1b[3 q\x1b[?25h";  // a blinking underline, like the card's
  }
}

}  // namespace host
