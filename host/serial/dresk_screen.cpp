/*
 * Wraps text at blanks into CR LF lines, and merges echoed characters and messages into one
 * output, where a single flag, updated by each echo and cleared by messages and end_line, tells
 * whether a line must be ended first.
 */
#include "host/serial/dresk_screen.hpp"

#include <algorithm>

namespace host {

std::string wrapped_lines(const std::string& text, std::size_t width) {
  std::string out, line;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    const std::string word = text.substr(i, end - i);
    i = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\r\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += line + "\r\n";
  return out;
}

void DreskScreen::write(const char* data, std::size_t n) {
  if (n) out_(data, n);
}

void DreskScreen::echo(uint8_t c) {
  char ch = static_cast<char>(c);
  write(&ch, 1);
  echo_line_open_ = c != '\r' && c != '\n';
}

void DreskScreen::message(const char* data, std::size_t n) {
  // A message that begins with its own line end needs no extra one.
  if (n && data[0] != '\r' && data[0] != '\n') end_line();
  echo_line_open_ = false;
  write(data, n);
}

void DreskScreen::end_line() {
  if (echo_line_open_) write("\r\n", 2);
  echo_line_open_ = false;
}

}  // namespace host
