// The card's text screen in the terminal's cells: each frame sends only the cells that changed,
// then a host line below the emulated screen where the terminal has a row for it, then the cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/colours.hpp"
#include "pc/machine.hpp"

namespace host {

// Moves the terminal's cursor to a zero-based cell.
void move_to(std::string& out, int row, int column);
// Text from the host (a file name, a message) made safe to write to a terminal: control characters
// shown as '?', so that none starts an escape sequence.
std::string printable(const std::string& text);
// The text screen `d` as plain lines, each ended by a line feed: the rows that show anything, without
// the blanks around their text (what a program leaves on the screen when it ends, for the shell's).
std::string text_screen_lines(const pc::Machine& machine, const pc::DisplayState& d);

class TextView {
 public:
  // The terminal's screen was cleared: nothing of the text is on it.
  void forget();
  // Appends what brings the terminal to the text screen `d` of `machine`. `status`: the host line
  // for the row below the emulated screen (null: the terminal has no such row); at most
  // `terminal_columns` of it are shown.
  void draw(const pc::Machine& machine, const pc::DisplayState& d, const TerminalColours& colours,
            const std::string* status, int terminal_columns, std::string& out);

 private:
  struct Cell {
    uint8_t ch = 0, attr = 0;
    bool operator==(const Cell&) const = default;
  };
  std::vector<Cell> shown_;  // empty: nothing shown
  bool shown_blink_ = false;
  std::string shown_status_;
  bool cursor_shown_ = false;
  int cursor_row_ = -1, cursor_column_ = -1;
};

}  // namespace host
