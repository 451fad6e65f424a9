// The terminal front-end: the emulated screen drawn in the host terminal (text cells, and pictures
// by the best graphics the terminal offers), keys read raw, Shift/Ctrl/Alt held passed on.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cell_picture.hpp"
#include "host/key_parser.hpp"
#include "host/page_image.hpp"
#include "host/terminal_caps.hpp"
#include "pc/machine.hpp"

namespace host {

struct TerminalOptions {
  GraphicsChoice graphics = GraphicsChoice::automatic;
  int in_fd = STDIN_FILENO, out_fd = STDOUT_FILENO;
  int probe_timeout_ms = 200;  // how long to wait for the terminal's answers at start
  std::chrono::milliseconds stand_in_hold{500};  // how long F12 or Ctrl-\ holds Shift down
};

// Where the held Shift/Ctrl/Alt keys come from.
enum class ShiftSource {
  kitty_keyboard,  // the terminal reports modifier presses and releases
  linux_console,   // the console's shift state, polled
  stand_in,        // neither: F12 or Ctrl-\ holds Shift for a moment
};

class TerminalFrontEnd {
 public:
  explicit TerminalFrontEnd(pc::Machine& machine, TerminalOptions options = {});
  // Takes over the terminal and asks what it can do; false if it is not a terminal that can be made raw.
  bool start();
  // Shows the machine and feeds its keyboard until `done` becomes true.
  void run(const std::atomic<bool>& done);
  // Draws the last screen, leaves the cursor below it and gives the terminal back as it was.
  void finish();

  const TerminalCaps& caps() const { return caps_; }
  GraphicsMethod graphics_method() const { return method_; }
  ShiftSource shift_source() const;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Picture { none, kitty, sixel, cells };  // how the graphics screen is drawn now

  void probe();
  // Reads what the terminal sent; `may_flush`: a sequence left unfinished by quiet input is taken as it is.
  void read_input(bool may_flush);
  void handle(const ParsedKey& event);
  void take_reply(const TerminalReply& reply);
  void enable_kitty_keyboard();
  void update_shift_flags(Clock::time_point now);
  void update_reset_text();
  void query_size();
  bool may_draw(Clock::time_point now);
  void render(bool full);
  void render_text(const pc::DisplayState& d, bool full);
  void render_graphics(const pc::DisplayState& d, bool full);
  void begin_graphics();
  void send_frame(bool graphics);
  void write_out(const std::string& s);

  pc::Machine& machine_;
  TerminalOptions options_;
  KeyParser parser_;
  // Keys that arrived while the BIOS buffer was full (a paste, a burst of type-ahead): handed over
  // as the program takes keys, so a terminal's input is never lost.
  std::deque<pc::Key> held_keys_;
  void pass_held_keys();
  bool showing_drawing_notice(const pc::DisplayState& d) const;
  TerminalCaps caps_;
  GraphicsMethod method_ = GraphicsMethod::half_blocks;
  bool started_ = false;
  bool console_ = false;       // a Linux virtual console
  bool kitty_keys_on_ = false;  // the kitty keyboard protocol is enabled
  Clock::time_point stand_in_until_{};
  Clock::time_point last_input_{};
  std::string out_;

  // Terminal size in cells and pixels.
  int columns_ = 80, rows_ = 25, cell_width_ = 0, cell_height_ = 0;

  // Frames: at a bounded rate, and never more than one unanswered frame on the way to the terminal.
  Clock::time_point next_frame_{};
  int acks_owed_ = 0;
  Clock::time_point ack_deadline_{};
  bool full_pending_ = false;

  // Text screen as shown.
  struct Cell {
    uint8_t ch = 0, attr = 0;
    bool operator==(const Cell&) const = default;
  };
  std::vector<Cell> shown_;
  pc::DisplayState::Kind shown_kind_ = pc::DisplayState::Kind::blank;
  bool shown_blink_ = false;
  bool first_frame_ = true;
  bool cursor_shown_ = false;
  int cursor_row_ = -1, cursor_column_ = -1;
  bool hint_drawn_ = false;     // the stand-in notice under the drawing notice is on the terminal
  bool graphics_seen_ = false;  // the stand-in notice is shown until the first picture

  // Graphics screen as shown.
  Picture picture_ = Picture::none;
  bool images_placed_ = false;  // kitty pictures to delete when the screen is cleared
  PageBytes page_{}, shown_page_{};
  uint64_t seen_writes_ = 0;
  uint16_t shown_offset_ = 0;
  std::optional<CellPicture> cells_;
  CellLayout kitty_layout_;
  int sixel_column_ = 0, sixel_row_ = 0;  // the cell where the sixel picture starts
  bool whole_frames_ = false;             // every frame carries the whole picture
};

}  // namespace host
