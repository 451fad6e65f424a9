// DOS console input: INT 21h 07h (one key) and 3Fh on standard input (one line), from the keyboard
// with echo and DOS line editing, or from a redirected byte stream without echo.
#include <cstring>

#include "pc/machine.hpp"

namespace pc {

Key Machine::next_key() {
  for (;;) {
    check_quit();
    if (auto k = keyboard.try_pop()) return *k;
    if (!wait_for_keys) throw ProgramExit{0};  // a test script has run out of keys
    waiting_for_key_.store(true, std::memory_order_release);
    notify_change();
    auto k = keyboard.wait_pop(quit_requested);
    waiting_for_key_.store(false, std::memory_order_release);
    if (k) return *k;
  }
}

uint8_t Machine::direct_input() {
  if (input_stream) {
    int b = input_stream->next();
    if (b < 0) throw ProgramExit{0};  // redirected input ended: the program ends cleanly
    return static_cast<uint8_t>(b);
  }
  if (pending_extended_ >= 0) {
    auto s = static_cast<uint8_t>(pending_extended_);
    pending_extended_ = -1;
    return s;
  }
  Key k = next_key();
  if (k.ascii == 0) pending_extended_ = k.scan;  // the scan code comes with the next call
  return k.ascii;
}

int32_t Machine::read_stdin(uint8_t* buffer, uint16_t count) {
  if (count == 0) return 0;
  return input_stream ? read_stream_line(buffer, count) : read_console_line(buffer, count);
}

// From a file or pipe DOS reads one line at most: up to and including its line feed.
int32_t Machine::read_stream_line(uint8_t* buffer, uint16_t count) {
  uint16_t n = 0;
  while (n < count) {
    int b = input_stream->next();
    if (b < 0) break;
    buffer[n++] = static_cast<uint8_t>(b);
    if (b == 0x0A) break;
  }
  return n;  // 0 at the end of the input, as DOS reports it
}

int32_t Machine::read_console_line(uint8_t* buffer, uint16_t count) {
  if (pending_line_.empty()) {
    std::string line;
    const uint8_t start_column = cursor_column();
    for (;;) {
      Key k = next_key();
      uint8_t c = k.ascii;
      if (c == 0) continue;  // extended keys do not edit this line
      if (c == 0x0D) {       // Enter ends the line
        echo(0x0D);
        echo(0x0A);
        line += "\r\n";
        break;
      }
      if (c == 0x08) {  // Backspace takes back the last character
        if (!line.empty()) {
          line.pop_back();
          echo(0x08);
          echo(' ');
          echo(0x08);
        }
        continue;
      }
      if (c == 0x1B) {  // Escape cancels the line: "\" and a fresh line at the same column
        line.clear();
        echo('\\');
        echo(0x0D);
        echo(0x0A);
        while (cursor_column() < start_column) echo(' ');
        continue;
      }
      if (c == 0x03) {  // Ctrl-C in line input ends the program, as DOS's break handler does
        echo('^');
        echo('C');
        echo(0x0D);
        echo(0x0A);
        throw ProgramExit{0};
      }
      if (c < 0x20 && c != 0x09) continue;  // other control codes are not taken into the line
      if (line.size() >= static_cast<std::size_t>(max_line)) {
        echo(0x07);  // the line is full: beep
        continue;
      }
      line += static_cast<char>(c);
      echo(c == 0x09 ? ' ' : c);
    }
    pending_line_ = line;
  }
  std::size_t n = pending_line_.size() < count ? pending_line_.size() : count;
  std::memcpy(buffer, pending_line_.data(), n);
  pending_line_.erase(0, n);
  return static_cast<int32_t>(n);
}

}  // namespace pc
