#include "host/terminal/frontend.hpp"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/terminal/kitty_picture.hpp"
#include "host/terminal/linux_console.hpp"
#include "host/terminal/mouse.hpp"
#include "host/terminal/state.hpp"
#include "pc/screen_geometry.hpp"

namespace host {

namespace {

using namespace std::chrono_literals;

// Progressive enhancements: disambiguate keys, report event types, alternate keys, all keys as
// escape codes (so modifier keys are reported alone) and the text a key types.
constexpr char kitty_keys_enable[] = "\x1b[>31u\x1b[?1004h";
constexpr char kitty_keys_disable[] = "\x1b[?1004l\x1b[<u";
constexpr char status_query[] = "\x1b[5n";  // answered with CSI 0 n once all before it is processed
constexpr char title_push[] = "\x1b[22;0t";  // the terminal keeps its title, given back at the end
constexpr char title_pop[] = "\x1b[23;0t";
// The alternate screen, the cursor saved on entering and put back on leaving.
constexpr char alternate_enter[] = "\x1b[?1049h";
constexpr char alternate_leave[] = "\x1b[?1049l";
constexpr auto quiet_spell = 30ms;          // input this long quiet ends a lone Escape
constexpr auto console_shift_poll = 16ms;   // the Linux console's shift state while the program reads it
constexpr auto held_key_poll = 10ms;        // keys beyond the full BIOS buffer wait for room this often
constexpr int screen_columns = pc::text_columns, screen_rows = pc::text_rows;
// Fits the 80 columns of the emulated screen.
constexpr char stand_in_notice[] = "No Shift/Ctrl/Alt from this terminal: to stop a drawing, press F12 or Ctrl-\\.";
// First in the title while a drawing runs, and short: a status line may show only the title's start
// (tmux shows 21 characters).
constexpr char stand_in_hint[] = "F12 or Ctrl-\\ = Shift";

int ms_until(std::chrono::steady_clock::time_point t, std::chrono::steady_clock::time_point now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
  return static_cast<int>(std::clamp<long long>(ms, 0, 60000));
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(pc::Machine& machine, TerminalOptions options)
    : machine_(machine), options_(options), progress_(options.drawing_timer) {
  if (options.drawing_record) zoom_.emplace(*options.drawing_record);
}

TerminalFrontEnd::~TerminalFrontEnd() {
  if (started_) machine_.changes.set_listener({});
}

ShiftSource TerminalFrontEnd::shift_source() const {
  if (kitty_keys_on_) return ShiftSource::kitty_keyboard;
  if (console_) return ShiftSource::linux_console;
  return ShiftSource::stand_in;
}

TerminalFrontEnd::Snapshot TerminalFrontEnd::snapshot() const {
  return Snapshot{machine_.card.shown_memory_writes(), machine_.bios.shown_shift_polls(),
                  machine_.dos.file_error_count(), machine_.dos.waiting_for_key(), machine_.card.display()};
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
  machine_.changes.set_listener([this] { wake_.wake(); });
  watch_terminal_signals(wake_.write_fd());
  query_size();
  // The Linux console answers its own ioctl and has no graphics protocol to ask about, nor a title.
  console_ = linux_console_shift_state(options_.in_fd).has_value();
  titles_ = !console_;
  // The title is kept before the queries go out: a terminal may take a query it does not know for a
  // title (tmux takes the kitty graphics query's text).
  take_over_screen();
  if (!console_) probe();
  method_ = pick_graphics(caps_, options_.graphics);
  colours_ = terminal_colours(options_.phosphor, colour_depth(std::getenv("COLORTERM"), std::getenv("TERM"), caps_.kitty_keyboard));
  if (caps_.kitty_keyboard) enable_kitty_keyboard();
  started_ = true;
  update_reset_text();
  return true;
}

void TerminalFrontEnd::take_over_screen() {
  std::string s;
  if (titles_) s += title_push;
  if (options_.alternate_screen) s += alternate_enter;
  title_kept_ = titles_;
  alternate_on_ = options_.alternate_screen;
  write_out(s);
  update_reset_text();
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
  if (mouse_on_) t += mouse_reports_disable;
  if (title_kept_) t += title_pop;
  if (alternate_on_)
    t += alternate_leave;  // the shell's screen, and its cursor, come back
  else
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

int TerminalFrontEnd::sleep_ms(Clock::time_point now, bool polling_console) const {
  Clock::time_point until = Clock::time_point::max();
  if (dirty_ || full_pending_) until = std::min(until, pacer_.next_chance());
  if (parser_.pending()) until = std::min(until, last_input_ + quiet_spell);
  if (now < stand_in_until_) until = std::min(until, stand_in_until_);
  if (polling_console) until = std::min(until, now + console_shift_poll);
  if (!held_keys_.empty() || zoom_keys_left_) until = std::min(until, now + held_key_poll);
  return until == Clock::time_point::max() ? -1 : ms_until(until, now);
}

void TerminalFrontEnd::run(const std::atomic<bool>& done) {
  while (!done.load()) {
    // Wake for input, a change of the machine or a signal; else only at a deadline.
    const Snapshot now_seen = snapshot();
    const bool program_polls_shift = now_seen.shift_polls != polls_seen_;
    polls_seen_ = now_seen.shift_polls;
    if (!dirty_) {
      machine_.changes.arm();
      if (!(snapshot() == drawn_)) dirty_ = true;  // a change that came before the wake was armed
    }
    pollfd p[2] = {{options_.in_fd, POLLIN, 0}, {wake_.read_fd(), POLLIN, 0}};
    if (!done.load()) {
      const int ready = poll(p, 2, sleep_ms(Clock::now(), console_ && program_polls_shift));
      wake_ups_.fetch_add(1);
      if (ready > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        machine_.dos.request_quit(0);  // the terminal went away
        break;
      }
      if (ready > 0 && (p[1].revents & POLLIN)) {
        wake_.drain();
        dirty_ = true;
      }
    }
    const TerminalSignals signals = take_terminal_signals();
    if (signals.stop) suspend();
    else if (signals.resumed) resumed(resume_raw_terminal());
    if (signals.resized) full_pending_ = true;
    read_input(true);
    if (machine_.dos.quit_requested.load()) break;
    pass_held_keys();
    const auto now = Clock::now();
    update_shift_flags(now);
    if (machine_.dos.file_error_count() != file_errors_seen_) dirty_ = true;
    if ((dirty_ || full_pending_) && pacer_.may_send(now)) {
      set_terminal_answers(caps_.answered, pacer_.owed());
      const bool full = full_pending_;
      full_pending_ = false;
      if (full) query_size();
      drawn_ = snapshot();
      dirty_ = false;
      render(full);
    }
    look_at_zoom();
  }
}

void TerminalFrontEnd::suspend() {
  stop_for_job_control();
  resumed(resume_raw_terminal());
}

void TerminalFrontEnd::resumed(bool set_up_again) {
  take_terminal_signals();  // the SIGCONT that brought the process back
  if (set_up_again) {
    // The terminal was given back: its keyboard protocol, mouse, title and screen are the shell's now.
    mouse_on_ = false;
    pacer_.forget_answers();
    set_terminal_answers(caps_.answered, 0);
    take_over_screen();
    if (kitty_keys_on_) write_out(kitty_keys_enable);
    shown_title_.clear();
  }
  full_pending_ = true;
}

void TerminalFrontEnd::take_file_errors() {
  const std::size_t count = machine_.dos.file_error_count();
  if (count == file_errors_seen_) return;
  const auto errors = machine_.dos.file_errors_from(file_errors_seen_);
  file_errors_seen_ = count;
  if (errors.empty()) return;
  file_error_ = printable(errors.back());
  file_error_screen_ = graphics_screens_;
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
      machine_.dos.request_quit(0);
      break;
    case ParsedKey::Kind::suspend:
      if (started_) suspend();
      break;
    case ParsedKey::Kind::key:
      if (zoom_ && zoom_->user_key(e.key)) break;  // typed after the zoom's own keys
      held_keys_.push_back(e.key);
      pass_held_keys();
      break;
    case ParsedKey::Kind::mouse:
      handle_mouse(e.mouse);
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
    pacer_.answered();
    set_terminal_answers(caps_.answered, pacer_.owed());
    return;
  }
  caps_.take(r);
  set_terminal_answers(caps_.answered, pacer_.owed());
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

bool TerminalFrontEnd::too_small(const pc::DisplayState& d) const {
  return d.kind == pc::DisplayState::Kind::text && (columns_ < screen_columns || rows_ < screen_rows);
}

std::string TerminalFrontEnd::notice() const {
  if (!file_error_.empty()) return file_error_;
  // A protocol forced on a terminal that did not say it has it may show nothing: said until the
  // first graphics screen has come and gone.
  if (!graphics_left_) {
    if (method_ == GraphicsMethod::kitty && !caps_.kitty_graphics)
      return "VELDRIX_GRAPHICS=kitty, not confirmed by this terminal: pictures may be blank";
    if (method_ == GraphicsMethod::sixel && !caps_.sixel)
      return "VELDRIX_GRAPHICS=sixel, not confirmed by this terminal: pictures may be blank";
  }
  return "";
}

std::string TerminalFrontEnd::status_line(const pc::DisplayState&) const {
  std::string n = notice();
  if (!n.empty()) return n;
  if (!graphics_seen_ && shift_source() == ShiftSource::stand_in) return stand_in_notice;
  return "";
}

std::string TerminalFrontEnd::title(const pc::DisplayState&, bool status_row) const {
  std::string t = "VELDRIX";
  // What the last zoom typed stays beside the progress while its picture is drawn and shown.
  if (zoom_ && !zoom_->label().empty()) t += " - " + zoom_->label();
  const std::string n = status_row ? "" : notice();
  if (!n.empty()) return t + " - " + n;  // as the window says it
  const std::string progress = DrawingProgress::describe(report_);
  if (!progress.empty()) t += " - " + progress;
  if (report_.state == DrawingProgress::State::drawing && shift_source() == ShiftSource::stand_in)
    t = std::string(stand_in_hint) + " - " + t;
  return t;
}

void TerminalFrontEnd::render(bool full) {
  pc::DisplayState d = machine_.card.display();
  const auto now = Clock::now();
  report_ = progress_.update(machine_, d, now);
  const bool small = too_small(d);
  full = full || first_frame_ || d.kind != shown_kind_ || small != small_shown_;
  first_frame_ = false;
  out_.clear();
  if (full) {
    out_ += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    if (picture_.images_placed()) out_ += kitty_delete_images;
    picture_.images_deleted();
    text_.forget();
    picture_.forget();
  }
  // The mouse is reported while a picture is shown, for the zoom box; the text screens keep the
  // terminal's own use of it (selecting text).
  set_mouse_reporting(zoom_ && !console_ && !small && d.kind == pc::DisplayState::Kind::graphics);
  const bool kind_changed = d.kind != shown_kind_;
  if (kind_changed && shown_kind_ == pc::DisplayState::Kind::graphics) graphics_left_ = true;
  // A failed file's notice stays until the next picture begins.
  if (kind_changed && d.kind == pc::DisplayState::Kind::graphics && ++graphics_screens_ > file_error_screen_)
    file_error_.clear();
  take_file_errors();
  shown_kind_ = d.kind;
  if (kind_changed) update_reset_text();
  small_shown_ = small;
  bool status_row = false;
  if (small) {
    if (full) {
      // The emulated screen does not fit: say so instead, until the terminal is large enough.
      out_ += "VELDRIX needs 80 x 25; this terminal is " + std::to_string(columns_) + " x " + std::to_string(rows_);
    }
  } else {
    switch (d.kind) {
      case pc::DisplayState::Kind::text: {
        status_row = rows_ > d.rows;
        const std::string status = status_line(d);
        text_.draw(machine_, d, colours_, status_row ? &status : nullptr, columns_, out_);
        break;
      }
      case pc::DisplayState::Kind::graphics: {
        graphics_seen_ = true;
        const PictureSpace space{columns_, rows_, caps_.cell_width > 0 ? caps_.cell_width : cell_width_,
                                 caps_.cell_height > 0 ? caps_.cell_height : cell_height_};
        picture_.draw(machine_, d, full, method_, space, colours_, out_);
        break;
      }
      case pc::DisplayState::Kind::blank:
        break;
    }
  }
  if (titles_) {
    const std::string t = title(d, status_row);
    if (t != shown_title_) {
      out_ += "\x1b]2;" + t + "\x1b\\";
      shown_title_ = t;
    }
  }
  send_frame(d.kind == pc::DisplayState::Kind::graphics);
}

void TerminalFrontEnd::send_frame(bool graphics) {
  if (out_.empty()) return;
  if (caps_.answered) out_ += status_query;
  const auto before = Clock::now();
  write_out(out_);
  const auto after = Clock::now();
  pacer_.sent(before, after, FramePacer::interval(graphics, picture_.whole_frames(), picture_.sixel()), caps_.answered);
  set_terminal_answers(caps_.answered, pacer_.owed());
}

void TerminalFrontEnd::finish(bool program_ended) {
  if (!alternate_on_) render(full_pending_);  // the last screen stays: drawn as it is
  out_.clear();
  pc::DisplayState d = machine_.card.display();
  if (alternate_on_) {
    // Leaving the alternate screen puts the cursor back where the shell left it.
  } else if (small_shown_) {
    out_ += "\r\n";
  } else if (d.kind == pc::DisplayState::Kind::text && d.cursor_visible) {
    move_to(out_, d.cursor_row, d.cursor_column);
  } else if (d.kind == pc::DisplayState::Kind::graphics) {
    out_ += "\x1b[999;1H\r\n";  // below the picture, which stays on the screen
  } else {
    move_to(out_, 25, 0);
  }
  if (kitty_keys_on_) out_ += kitty_keys_disable;
  kitty_keys_on_ = false;
  if (mouse_on_) out_ += mouse_reports_disable;
  mouse_on_ = false;
  if (title_kept_) out_ += title_pop;
  if (alternate_on_) out_ += alternate_leave;
  write_out(out_);
  set_terminal_reset_text("\x1b[0m\x1b[?25h\x1b[0 q");
  restore_terminal();
  // What the program left on its screen when it ended (its farewell) goes on to the shell's screen:
  // leaving the alternate screen took it away.
  if (alternate_on_ && program_ended && d.kind == pc::DisplayState::Kind::text)
    write_out(text_screen_lines(machine_, d));
}

}  // namespace host
