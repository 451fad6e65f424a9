#include "host/terminal_frontend.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/cp437.hpp"
#include "host/kitty_picture.hpp"
#include "host/linux_console.hpp"
#include "host/sixel_picture.hpp"
#include "host/terminal_state.hpp"
#include "host/text_look.hpp"

namespace host {

namespace {

using namespace std::chrono_literals;

std::atomic<bool> resized{false};
void on_winch(int) { resized.store(true); }

constexpr int kitty_image_id = 1;
// Progressive enhancements: disambiguate keys, report event types, alternate keys, all keys as
// escape codes (so modifier keys are reported alone) and the text a key types.
constexpr char kitty_keys_enable[] = "\x1b[>31u\x1b[?1004h";
constexpr char kitty_keys_disable[] = "\x1b[?1004l\x1b[<u";
constexpr char status_query[] = "\x1b[5n";  // answered with CSI 0 n once all before it is processed
constexpr auto ack_wait = 1s;               // a frame unanswered this long no longer holds others back
constexpr auto quiet_spell = 30ms;          // input this long quiet ends a lone Escape
constexpr int drawing_notice_row = 12;  // where the program shows how to stop a drawing
constexpr int hint_row = drawing_notice_row + 1;
// Fits the 80 columns of the emulated screen.
constexpr char stand_in_notice[] = "No Shift/Ctrl/Alt from this terminal: to stop a drawing, press F12 or Ctrl-\\.";

std::string sgr_for(uint8_t attr, bool blink_enabled) {
  CellLook look = look_of(attr, blink_enabled);
  std::string s = "\x1b[0";
  if (look.visible) {
    if (look.bright) s += ";1";
    if (look.underline) s += ";4";
    if (look.blink) s += ";5";
    if (look.reverse) s += ";7";
  }
  return s + "m";
}

void move_to(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Frame intervals: text follows typing closely; pictures are bigger, and a kitty frame carries the
// whole picture.
std::chrono::milliseconds frame_interval(bool graphics, bool whole_picture, bool protocol) {
  if (!graphics) return 16ms;
  if (whole_picture) return 100ms;
  return protocol ? 50ms : 33ms;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(pc::Machine& machine, TerminalOptions options)
    : machine_(machine), options_(options) {}

ShiftSource TerminalFrontEnd::shift_source() const {
  if (kitty_keys_on_) return ShiftSource::kitty_keyboard;
  if (console_) return ShiftSource::linux_console;
  return ShiftSource::stand_in;
}

void TerminalFrontEnd::write_out(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(options_.out_fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool TerminalFrontEnd::start() {
  update_reset_text();
  if (!enter_raw_terminal(options_.in_fd, options_.out_fd)) return false;
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  query_size();
  // The Linux console answers its own ioctl and has no graphics protocol to ask about.
  console_ = linux_console_shift_state(options_.in_fd).has_value();
  if (!console_) probe();
  method_ = pick_graphics(caps_, options_.graphics);
  if (caps_.kitty_keyboard) enable_kitty_keyboard();
  started_ = true;
  update_reset_text();
  return true;
}

void TerminalFrontEnd::probe() {
  write_out(probe_queries);
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.probe_timeout_ms);
  while (!caps_.answered) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{options_.in_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    read_input(false);  // keys typed meanwhile go to the keyboard as always
  }
}

void TerminalFrontEnd::enable_kitty_keyboard() {
  if (kitty_keys_on_) return;
  write_out(kitty_keys_enable);
  kitty_keys_on_ = true;
  update_reset_text();
  full_pending_ = true;  // the stand-in notice, if shown, goes
}

void TerminalFrontEnd::update_reset_text() {
  // CAN and ST first end any escape sequence or picture a signal may have cut short.
  std::string t = "\x18\x1b\\\x1b[0m";
  if (kitty_keys_on_) t += kitty_keys_disable;
  t += shown_kind_ == pc::DisplayState::Kind::graphics ? "\x1b[999;1H\r\n" : "\x1b[26;1H";
  t += "\x1b[?25h\x1b[0 q";
  set_terminal_reset_text(t.c_str());
}

void TerminalFrontEnd::query_size() {
  winsize ws{};
  if (ioctl(options_.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns_ = ws.ws_col;
    rows_ = ws.ws_row;
    cell_width_ = ws.ws_xpixel / ws.ws_col;
    cell_height_ = ws.ws_ypixel / ws.ws_row;
  }
}

void TerminalFrontEnd::run(const std::atomic<bool>& done) {
  while (!done.load()) {
    // Wake for input, for the next frame when it is due, and at least every 16 ms (the shift state).
    auto until_frame = std::chrono::duration_cast<std::chrono::milliseconds>(next_frame_ - Clock::now()).count() + 1;
    pollfd p{options_.in_fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::clamp<long long>(until_frame, 1, 16)));
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      machine_.request_quit(0);  // the terminal went away
      break;
    }
    read_input(true);
    pass_held_keys();
    const auto now = Clock::now();
    update_shift_flags(now);
    if (resized.exchange(false)) full_pending_ = true;
    if (may_draw(now)) {
      const bool full = full_pending_;
      full_pending_ = false;
      if (full) query_size();
      render(full);
    }
  }
}

bool TerminalFrontEnd::may_draw(Clock::time_point now) {
  if (now < next_frame_) return false;
  if (acks_owed_ > 0 && now >= ack_deadline_) {  // an answer got lost: go on
    acks_owed_ = 0;
    set_terminal_answers(caps_.answered, 0);
  }
  return acks_owed_ == 0;
}

void TerminalFrontEnd::read_input(bool may_flush) {
  char buf[4096];
  ssize_t n = ::read(options_.in_fd, buf, sizeof buf);
  std::vector<ParsedKey> events;
  const auto now = Clock::now();
  if (n > 0) {
    events = parser_.feed(buf, static_cast<std::size_t>(n));
    last_input_ = now;
  } else if (may_flush && parser_.pending() && now - last_input_ >= quiet_spell) {
    events = parser_.flush();  // a lone Escape: nothing followed it
  }
  for (const ParsedKey& e : events) handle(e);
}

void TerminalFrontEnd::pass_held_keys() {
  while (!held_keys_.empty() && machine_.keyboard.push(held_keys_.front())) held_keys_.pop_front();
}

void TerminalFrontEnd::handle(const ParsedKey& e) {
  switch (e.kind) {
    case ParsedKey::Kind::quit:
      machine_.request_quit(0);
      break;
    case ParsedKey::Kind::key:
      held_keys_.push_back(e.key);
      pass_held_keys();
      break;
    case ParsedKey::Kind::stand_in:
      stand_in_until_ = Clock::now() + options_.stand_in_hold;
      update_shift_flags(Clock::now());
      break;
    case ParsedKey::Kind::shift:
      update_shift_flags(Clock::now());
      break;
    case ParsedKey::Kind::reply:
      take_reply(e.reply);
      break;
  }
}

void TerminalFrontEnd::take_reply(const TerminalReply& r) {
  if (r.kind == TerminalReply::Kind::status_ok) {
    if (acks_owed_ > 0) --acks_owed_;
    set_terminal_answers(caps_.answered, acks_owed_);
    return;
  }
  caps_.take(r);
  set_terminal_answers(caps_.answered, acks_owed_);
  if (!started_) return;
  // An answer that came after the wait at start still counts.
  if (r.kind == TerminalReply::Kind::kitty_keyboard) enable_kitty_keyboard();
  GraphicsMethod m = pick_graphics(caps_, options_.graphics);
  if (m != method_) {
    method_ = m;
    full_pending_ = true;
  }
}

void TerminalFrontEnd::update_shift_flags(Clock::time_point now) {
  uint8_t f = parser_.shift_flags();
  if (console_) {
    if (auto s = linux_console_shift_state(options_.in_fd)) f |= pc_flags_from_console(*s);
  }
  if (now < stand_in_until_) f |= pc::shift_left;
  const uint8_t locks = machine_.keyboard.shift_flags.load() & 0xF0;
  machine_.keyboard.shift_flags.store(static_cast<uint8_t>(locks | f));
}

void TerminalFrontEnd::render(bool full) {
  pc::DisplayState d = machine_.card.display();
  full = full || first_frame_ || d.kind != shown_kind_;
  first_frame_ = false;
  out_.clear();
  if (full) {
    out_ += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    if (images_placed_) out_ += kitty_delete_images;
    images_placed_ = false;
    shown_.clear();
    cursor_shown_ = false;
    picture_ = Picture::none;
  }
  const bool kind_changed = d.kind != shown_kind_;
  shown_kind_ = d.kind;
  if (kind_changed) update_reset_text();
  switch (d.kind) {
    case pc::DisplayState::Kind::text:
      render_text(d, full);
      break;
    case pc::DisplayState::Kind::graphics:
      render_graphics(d, full);
      break;
    case pc::DisplayState::Kind::blank:
      break;
  }
  send_frame(d.kind == pc::DisplayState::Kind::graphics);
}

void TerminalFrontEnd::send_frame(bool graphics) {
  if (out_.empty()) return;
  if (caps_.answered) {
    out_ += status_query;
    ++acks_owed_;
    ack_deadline_ = Clock::now() + ack_wait;
    set_terminal_answers(true, acks_owed_);
  }
  const auto before = Clock::now();
  write_out(out_);
  const auto after = Clock::now();
  // A write that had to wait for the terminal to drain tells how slow the link is: leave it as
  // long again before the next frame.
  auto interval = std::max<Clock::duration>(
      frame_interval(graphics, whole_frames_, picture_ == Picture::sixel), after - before);
  next_frame_ = after + interval;
}

// The program's drawing notice (" Press any shift key ...") is on the emulated screen.
bool TerminalFrontEnd::showing_drawing_notice(const pc::DisplayState& d) const {
  static constexpr char start[] = " Press any shift key";
  if (d.columns != 80 || d.rows <= drawing_notice_row + 1) return false;
  for (int i = 0; i < static_cast<int>(sizeof start) - 1; ++i) {
    uint32_t offset = static_cast<uint32_t>((d.start_address + drawing_notice_row * 80 + 6 + i) * 2) & 0x7FFF;
    if (machine_.video(offset) != static_cast<uint8_t>(start[i])) return false;
  }
  return true;
}

void TerminalFrontEnd::render_text(const pc::DisplayState& d, bool full) {
  const int columns = d.columns, rows = d.rows;
  if (shown_.size() != static_cast<std::size_t>(columns * rows) || d.blink_enabled != shown_blink_) {
    shown_.assign(static_cast<std::size_t>(columns * rows), Cell{});
    full = true;
  }
  shown_blink_ = d.blink_enabled;
  std::string cells;
  int last_attr = -1;
  int at_row = -1, at_column = -1;  // where the terminal's cursor is after the last cell written
  const bool keep_hint = hint_drawn_ && shift_source() == ShiftSource::stand_in && showing_drawing_notice(d);
  for (int row = 0; row < rows; ++row) {
    if (keep_hint && row == hint_row && !full) continue;
    for (int column = 0; column < columns; ++column) {
      uint32_t offset = static_cast<uint32_t>((d.start_address + row * columns + column) * 2) & 0x7FFF;
      Cell c{machine_.video(offset), machine_.video(offset + 1)};
      Cell& old = shown_[static_cast<std::size_t>(row * columns + column)];
      if (!full && c == old) continue;
      old = c;
      if (row != at_row || column != at_column) move_to(cells, row, column);
      if (c.attr != last_attr) {
        cells += sgr_for(c.attr, d.blink_enabled);
        last_attr = c.attr;
      }
      cells += look_of(c.attr, d.blink_enabled).visible ? cp437_utf8[c.ch] : " ";
      at_row = row;
      at_column = column + 1;
    }
  }
  // The stand-in key's notice, below the emulated screen, until the first picture.
  if (full && !graphics_seen_ && shift_source() == ShiftSource::stand_in && rows_ > rows) {
    move_to(cells, rows, 0);
    cells += "\x1b[0m";
    cells.append(stand_in_notice, std::min<std::size_t>(sizeof stand_in_notice - 1, static_cast<std::size_t>(columns_)));
  }
  // While the drawing notice is up, the stand-in's notice also shows on the blank row under it, for
  // terminals with no row below the emulated screen. Only the terminal shows it; once the notice
  // goes, the cells under it are repainted.
  const bool hint_wanted = shift_source() == ShiftSource::stand_in && showing_drawing_notice(d);
  if (hint_wanted && (!hint_drawn_ || full)) {
    move_to(cells, hint_row, 1);
    cells += "\x1b[0m";
    cells.append(stand_in_notice, std::min<std::size_t>(sizeof stand_in_notice - 1, static_cast<std::size_t>(columns - 1)));
    last_attr = -1;
  } else if (!hint_wanted && hint_drawn_) {
    for (int column = 0; column < columns; ++column) shown_[static_cast<std::size_t>(hint_row * columns + column)] = Cell{0xFF, 0xFF};
  }
  hint_drawn_ = hint_wanted;
  const bool cursor_moved = d.cursor_visible != cursor_shown_ ||
                            (d.cursor_visible && (d.cursor_row != cursor_row_ || d.cursor_column != cursor_column_));
  if (cells.empty() && !cursor_moved) return;
  out_ += "\x1b[?25l";  // no cursor while cells change
  out_ += cells;
  out_ += "\x1b[0m";
  cursor_shown_ = d.cursor_visible;
  cursor_row_ = d.cursor_row;
  cursor_column_ = d.cursor_column;
  if (d.cursor_visible) {
    move_to(out_, d.cursor_row, d.cursor_column);
    out_ += "\x1b[3 q\x1b[?25h";  // a blinking underline, like the card's
  }
}

// Picks how the picture is drawn in the terminal as it is now, and where.
void TerminalFrontEnd::begin_graphics() {
  const int cw = caps_.cell_width > 0 ? caps_.cell_width : cell_width_;
  const int ch = caps_.cell_height > 0 ? caps_.cell_height : cell_height_;
  const double aspect = cw > 0 && ch > 0 ? static_cast<double>(ch) / cw : 2.0;
  picture_ = Picture::cells;
  whole_frames_ = false;
  if (method_ == GraphicsMethod::kitty) {
    whole_frames_ = true;
    picture_ = Picture::kitty;
    kitty_layout_ = fit_picture(columns_, rows_, aspect);
  } else if (method_ == GraphicsMethod::sixel) {
    // One terminal pixel a page pixel, centred when the cell size is known; a terminal too small to
    // hold it (and a line below, so that nothing scrolls) gets the cell picture.
    if (cw > 0 && ch > 0) {
      const int picture_rows = (page_height + ch - 1) / ch;
      if (columns_ * cw >= page_width && rows_ > picture_rows) {
        picture_ = Picture::sixel;
        sixel_column_ = (columns_ * cw - page_width) / 2 / cw;
        sixel_row_ = (rows_ - 1 - picture_rows) / 2;
      }
    } else {
      picture_ = Picture::sixel;
      sixel_column_ = sixel_row_ = 0;
      whole_frames_ = true;  // without the cell width, no part of the picture can be placed alone
    }
  }
  if (picture_ == Picture::cells) {
    const CellStyle style = method_ == GraphicsMethod::braille ? CellStyle::braille : CellStyle::half_blocks;
    cells_.emplace(style, fit_picture(columns_, rows_, aspect));
  }
}

void TerminalFrontEnd::render_graphics(const pc::DisplayState& d, bool full) {
  graphics_seen_ = true;
  if (picture_ == Picture::none) {
    begin_graphics();
    full = true;
  }
  const uint64_t writes = machine_.video_writes();
  if (!full && writes == seen_writes_ && d.page_offset == shown_offset_) return;
  seen_writes_ = writes;
  shown_offset_ = d.page_offset;
  read_page(machine_, d.page_offset, page_);
  const ColumnRange changed = full ? ColumnRange::all() : changed_columns(shown_page_, page_);
  if (changed.empty()) return;
  switch (picture_) {
    case Picture::cells:
      cells_->draw(page_, changed, full, out_);
      break;
    case Picture::kitty: {
      std::string image = kitty_image(page_, kitty_image_id, kitty_layout_.columns, kitty_layout_.rows);
      if (image.empty()) break;
      move_to(out_, kitty_layout_.row, kitty_layout_.column);
      out_ += image;
      images_placed_ = true;
      break;
    }
    case Picture::sixel: {
      // Only the cell columns over the changed pixels, when the cell width is known.
      const int cw = caps_.cell_width > 0 ? caps_.cell_width : cell_width_;
      int x0 = 0, x1 = page_width, column = sixel_column_;
      if (cw > 0 && !full) {
        const int c0 = changed.first * 8 / cw, c1 = (changed.last * 8 + 8 + cw - 1) / cw;
        x0 = c0 * cw;
        x1 = std::min(page_width, c1 * cw);
        column = sixel_column_ + c0;
      }
      std::string image = sixel_image(page_, x0, x1);
      if (image.empty()) break;
      move_to(out_, sixel_row_, column);
      out_ += image;
      break;
    }
    case Picture::none:
      break;
  }
  shown_page_ = page_;
}

void TerminalFrontEnd::finish() {
  render(full_pending_);
  out_.clear();
  pc::DisplayState d = machine_.card.display();
  if (d.kind == pc::DisplayState::Kind::text && d.cursor_visible) {
    move_to(out_, d.cursor_row, d.cursor_column);
  } else if (d.kind == pc::DisplayState::Kind::graphics) {
    out_ += "\x1b[999;1H\r\n";  // below the picture, which stays on the screen
  } else {
    move_to(out_, 25, 0);
  }
  if (kitty_keys_on_) out_ += kitty_keys_disable;
  kitty_keys_on_ = false;
  write_out(out_);
  set_terminal_reset_text("\x1b[0m\x1b[?25h\x1b[0 q");
  restore_terminal();
}

}  // namespace host
