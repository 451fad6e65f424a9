#include "host/terminal_frontend.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "host/cp437.hpp"
#include "host/terminal_state.hpp"
#include "host/text_look.hpp"

namespace host {

namespace {

std::atomic<bool> resized{false};
void on_winch(int) { resized.store(true); }

void write_all(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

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

}  // namespace

bool TerminalFrontEnd::start() {
  // A termination signal leaves the cursor below the emulated screen, visible, attributes reset.
  set_terminal_reset_text("\x1b[0m\x1b[26;1H\x1b[?25h\x1b[0 q");
  if (!enter_raw_terminal()) return false;
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  return true;
}

void TerminalFrontEnd::run(const std::atomic<bool>& done) {
  bool quiet = false;
  while (!done.load()) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&p, 1, 16);  // about 60 frames a second
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR))) {
      machine_.request_quit(0);  // the terminal went away
      break;
    }
    read_keys(quiet);
    quiet = ready <= 0;
    render(resized.exchange(false));
  }
}

void TerminalFrontEnd::read_keys(bool quiet) {
  char buf[256];
  ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  std::vector<ParsedKey> keys;
  if (n > 0)
    keys = parser_.feed(buf, static_cast<std::size_t>(n));
  else if (quiet && parser_.pending())
    keys = parser_.flush();  // a lone Escape: nothing followed it
  for (const ParsedKey& k : keys) {
    if (k.kind == ParsedKey::Kind::quit) {
      machine_.request_quit(0);
      return;
    }
    machine_.keyboard.push(k.key);  // a full buffer drops the key, as the BIOS does
  }
}

void TerminalFrontEnd::render(bool full) {
  pc::DisplayState d = machine_.card.display();
  full = full || first_frame_ || d.kind != shown_kind_;
  first_frame_ = false;
  out_.clear();
  if (full) {
    out_ += "\x1b[0m\x1b[H\x1b[2J";
    shown_.clear();
  }
  out_ += "\x1b[?25l";  // no cursor while cells change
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
  shown_kind_ = d.kind;
  write_all(out_);
}

void TerminalFrontEnd::render_text(const pc::DisplayState& d, bool full) {
  const int columns = d.columns, rows = d.rows;
  if (shown_.size() != static_cast<std::size_t>(columns * rows) || d.blink_enabled != shown_blink_) {
    shown_.assign(static_cast<std::size_t>(columns * rows), Cell{});
    full = true;
  }
  shown_blink_ = d.blink_enabled;
  int last_attr = -1;
  int at_row = -1, at_column = -1;  // where the terminal's cursor is after the last cell written
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      uint32_t offset = static_cast<uint32_t>((d.start_address + row * columns + column) * 2) & 0x7FFF;
      Cell c{machine_.video(offset), machine_.video(offset + 1)};
      Cell& old = shown_[static_cast<std::size_t>(row * columns + column)];
      if (!full && c == old) continue;
      old = c;
      if (row != at_row || column != at_column) move_to(out_, row, column);
      if (c.attr != last_attr) {
        out_ += sgr_for(c.attr, d.blink_enabled);
        last_attr = c.attr;
      }
      out_ += look_of(c.attr, d.blink_enabled).visible ? cp437_utf8[c.ch] : " ";
      at_row = row;
      at_column = column + 1;
    }
  }
  out_ += "\x1b[0m";
  if (d.cursor_visible) {
    move_to(out_, d.cursor_row, d.cursor_column);
    out_ += "\x1b[3 q\x1b[?25h";  // a blinking underline, like the card's
  }
}

void TerminalFrontEnd::render_graphics(const pc::DisplayState&, bool full) {
  if (!full) return;
  move_to(out_, 12, 12);
  out_ += "[ 720 x 348 graphics: not shown by this terminal front-end ]";
}

void TerminalFrontEnd::finish() {
  render(false);
  out_.clear();
  pc::DisplayState d = machine_.card.display();
  if (d.kind == pc::DisplayState::Kind::text && d.cursor_visible)
    move_to(out_, d.cursor_row, d.cursor_column);
  else
    move_to(out_, 25, 0);
  write_all(out_);
  set_terminal_reset_text("\x1b[0m\x1b[?25h\x1b[0 q");
  restore_terminal();
}

}  // namespace host
