// The terminal front-end: the emulated screen drawn in the host terminal (text cells, and pictures
// by the best graphics the terminal offers), keys read raw, Shift/Ctrl/Alt held passed on. It sleeps
// until the terminal sends something, the machine changes, a signal comes or a deadline is due.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "host/common/drawing_progress.hpp"
#include "host/drawing/zoom_box.hpp"
#include "host/terminal/frame_pacing.hpp"
#include "host/terminal/key_parser.hpp"
#include "host/terminal/caps.hpp"
#include "host/terminal/colours.hpp"
#include "host/terminal/picture.hpp"
#include "host/terminal/text.hpp"
#include "host/common/wake_pipe.hpp"
#include "pc/machine.hpp"

namespace host {

struct TerminalOptions {
  GraphicsChoice graphics = GraphicsChoice::automatic;
  int in_fd = STDIN_FILENO, out_fd = STDOUT_FILENO;
  int probe_timeout_ms = 200;  // how long to wait for the terminal's answers at start
  std::chrono::milliseconds stand_in_hold{500};  // how long F12 or Ctrl-\ holds Shift down
  PhosphorChoice phosphor;                       // the colours, where the terminal can show them
  // Draw on the terminal's alternate screen, so that the shell's screen comes back as it was when
  // VELDRIX ends or stops; false leaves the last screen in the terminal.
  bool alternate_screen = true;
  const DrawingTimer* drawing_timer = nullptr;  // times the drawings whose progress the title tells
  // The drawings begun, for the zoom box: with it, a mouse where the terminal reports one zooms into a
  // finished picture (host/drawing/zoom_box.hpp).
  const DrawingRecord* drawing_record = nullptr;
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
  ~TerminalFrontEnd();
  // Takes over the terminal and asks what it can do; false if it is not a terminal that can be made
  // raw. It sets the machine's change listener: call it before the program runs.
  bool start();
  // Shows the machine and feeds its keyboard until `done` becomes true (whoever sets it then calls
  // the machine's notify_change, which wakes this loop).
  void run(const std::atomic<bool>& done);
  // Gives the terminal back as it was. On the alternate screen, the shell's screen comes back, and
  // with `program_ended` (the program ended on its own) the text it left on its screen follows on
  // it, below the command that started VELDRIX; otherwise the last screen stays, the cursor below it.
  void finish(bool program_ended = false);

  const TerminalCaps& caps() const { return caps_; }
  GraphicsMethod graphics_method() const { return method_; }
  ShiftSource shift_source() const;
  const TerminalColours& colours() const { return colours_; }
  // How often the loop has woken up so far (for tests that check it sleeps).
  uint64_t wake_ups() const { return wake_ups_.load(); }

 private:
  using Clock = std::chrono::steady_clock;

  // What the machine shows and does that a frame may depend on.
  struct Snapshot {
    uint64_t video_writes = 0, shift_polls = 0;
    std::size_t file_errors = 0;
    bool waiting = false;
    pc::DisplayState display;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() const;

  void probe();
  // Keeps the terminal's title and enters the alternate screen, as asked: at start and on resuming.
  void take_over_screen();
  // Reads what the terminal sent; `may_flush`: a sequence left unfinished by quiet input is taken as it is.
  void read_input(bool may_flush);
  void handle(const ParsedKey& event);
  void take_reply(const TerminalReply& reply);
  void enable_kitty_keyboard();
  void update_shift_flags(Clock::time_point now);
  void update_reset_text();
  void query_size();
  void pass_held_keys();
  // How long poll may sleep: until the earliest deadline, -1 for none.
  int sleep_ms(Clock::time_point now, bool polling_console) const;
  // Gives the terminal back and stops (job control); takes it over again once continued.
  void suspend();
  void resumed(bool set_up_again);
  void take_file_errors();
  // The zoom box (mouse.cpp): the mouse's reports on the picture, its reporting switched on while a
  // picture is shown, and the zoom's keys handed to the keyboard.
  void handle_mouse(const MouseReport& report);
  void set_mouse_reporting(bool on);
  void look_at_zoom();

  void render(bool full);
  void send_frame(bool graphics);
  void write_out(const std::string& s);
  // The host's notice of the moment (a failed file, a picture the terminal may not show), "" if none.
  std::string notice() const;
  std::string status_line(const pc::DisplayState& d) const;
  std::string title(const pc::DisplayState& d, bool status_row) const;
  bool too_small(const pc::DisplayState& d) const;

  pc::Machine& machine_;
  TerminalOptions options_;
  KeyParser parser_;
  // Keys that arrived while the BIOS buffer was full (a paste, a burst of type-ahead): handed over
  // as the program takes keys, so a terminal's input is never lost.
  std::deque<pc::Key> held_keys_;
  TerminalCaps caps_;
  GraphicsMethod method_ = GraphicsMethod::half_blocks;
  TerminalColours colours_;
  bool started_ = false;
  bool console_ = false;        // a Linux virtual console
  bool kitty_keys_on_ = false;  // the kitty keyboard protocol is enabled
  bool titles_ = false;         // the terminal has a title to set (not the Linux console)
  bool title_kept_ = false;     // the terminal keeps its title, to be given back
  bool alternate_on_ = false;   // drawing on the alternate screen
  Clock::time_point stand_in_until_{};
  Clock::time_point last_input_{};
  std::string out_;
  WakePipe wake_;
  std::atomic<uint64_t> wake_ups_{0};
  bool dirty_ = true;  // the machine changed since the last frame
  Snapshot drawn_;     // the machine as the last frame saw it
  uint64_t polls_seen_ = 0;

  // Terminal size in cells and pixels.
  int columns_ = 80, rows_ = 25, cell_width_ = 0, cell_height_ = 0;

  FramePacer pacer_;
  bool full_pending_ = false;
  bool first_frame_ = true;
  pc::DisplayState::Kind shown_kind_ = pc::DisplayState::Kind::blank;
  bool small_shown_ = false;    // the terminal shows that it is too small
  bool graphics_seen_ = false;  // a picture was shown: the stand-in notice has had its time
  bool graphics_left_ = false;  // and the first graphics screen has ended
  TextView text_;
  TerminalPicture picture_;
  DrawingProgress progress_;
  DrawingProgress::Report report_;
  std::string shown_title_;

  std::optional<ZoomBox> zoom_;  // with a record of the drawings
  bool mouse_on_ = false;        // the terminal reports the mouse
  bool zoom_keys_left_ = false;  // the zoom has keys to type still: look again soon
  std::string shown_label_;      // the zoom's label as the title last took it

  // The last failed file operation, shown until the next picture begins.
  std::size_t file_errors_seen_ = 0;
  std::string file_error_;
  int graphics_screens_ = 0, file_error_screen_ = 0;  // graphics screens begun so far, and at the error
};

}  // namespace host
