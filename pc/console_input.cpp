// DOS console input: INT 21h 07h (one key) and 3Fh on standard input (one line), from the keyboard
// with echo and DOS line editing, or from a redirected byte stream without echo.
#include <cstring>

#include "pc/dos.hpp"

namespace pc {

Key Dos::next_key() {
  for (;;) {
    check_quit();
    if (auto k = keyboard_.try_pop()) return *k;
    if (!wait_for_keys) throw ProgramExit{0};  // a test script has run out of keys
    // Published before the wait is: a front-end that sees the wait sees every pixel and poll before it.
    changes_.publish();
    waiting_for_key_.store(true, std::memory_order_release);
    changes_.notify();
    auto k = keyboard_.wait_pop(quit_requested);
    waiting_for_key_.store(false, std::memory_order_release);
    if (k) return *k;
  }
}

uint8_t Dos::direct_input() {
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

int32_t Dos::read_stdin(uint8_t* buffer, uint16_t count) {
  if (count == 0) return 0;
  return input_stream ? read_stream_line(buffer, count) : read_console_line(buffer, count);
}

// From a file or pipe DOS reads one line at most: up to and including its line feed.
int32_t Dos::read_stream_line(uint8_t* buffer, uint16_t count) {
  uint16_t n = 0;
  while (n < count) {
    int b = input_stream->next();
    if (b < 0) break;
    buffer[n++] = static_cast<uint8_t>(b);
    if (b == 0x0A) break;
  }
  return n;  // 0 at the end of the input, as DOS reports it
}

// A line from the keyboard, edited as DOS edits it. A line that begins with Ctrl-Z (or F6) is the
// end of input: nothing is read, as at the end of a redirected file.
int32_t Dos::read_console_line(uint8_t* buffer, uint16_t count) {
  if (pending_line_.empty()) {
    line_editor_.start(console_);
    for (;;) {
      LineEditor::Step step = line_editor_.key(next_key());
      if (step == LineEditor::Step::interrupted) throw ProgramExit{0};  // as DOS's break handler does
      if (step == LineEditor::Step::entered) break;
    }
    const std::string& line = line_editor_.line();
    if (!line.empty() && line[0] == 0x1A) return 0;
    pending_line_ = line + "\r\n";
  }
  std::size_t n = pending_line_.size() < count ? pending_line_.size() : count;
  std::memcpy(buffer, pending_line_.data(), n);
  pending_line_.erase(0, n);
  return static_cast<int32_t>(n);
}

}  // namespace pc
