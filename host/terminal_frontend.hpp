// The terminal front-end: the emulated text screen drawn in the host terminal, keys read raw.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "host/key_parser.hpp"
#include "pc/machine.hpp"

namespace host {

class TerminalFrontEnd {
 public:
  explicit TerminalFrontEnd(pc::Machine& machine) : machine_(machine) {}
  // Takes over the terminal; false if standard input is not a terminal that can be made raw.
  bool start();
  // Shows the machine and feeds its keyboard until `done` becomes true.
  void run(const std::atomic<bool>& done);
  // Draws the last screen, leaves the terminal's cursor where the BIOS cursor is and restores it.
  void finish();

 private:
  void read_keys(bool quiet);
  void render(bool full);
  void render_text(const pc::DisplayState& d, bool full);
  void render_graphics(const pc::DisplayState& d, bool full);

  pc::Machine& machine_;
  KeyParser parser_;
  std::string out_;
  struct Cell {
    uint8_t ch = 0, attr = 0;
    bool operator==(const Cell&) const = default;
  };
  std::vector<Cell> shown_;  // what the terminal shows now, one entry per text cell
  pc::DisplayState::Kind shown_kind_ = pc::DisplayState::Kind::blank;
  bool shown_blink_ = false;
  bool first_frame_ = true;
};

}  // namespace host
