// DRESK's screen as one stream: the characters echoed by the BIOS teletype and the messages written
// to standard output, in the order they come. A message that follows echoed characters on the same
// line starts on a new line, so that the echo never runs into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

// The screen's width for a message of DRESK's own: a line of 79 characters and its line end fit the
// 80 columns of a PC screen without running into a line of its own.
inline constexpr std::size_t dresk_line_width = 79;

// The text as lines ended by CR LF, broken at blanks so that each fits `width` (a word longer than
// that stands alone on its line).
std::string wrapped_lines(const std::string& text, std::size_t width = dresk_line_width);

class DreskScreen {
 public:
  explicit DreskScreen(std::function<void(const char*, std::size_t)> out) : out_(std::move(out)) {}
  void echo(uint8_t c);
  void message(const char* data, std::size_t n);
  // Ends a line left open by the echo, before a line written elsewhere (standard error).
  void end_line();

 private:
  void write(const char* data, std::size_t n);
  std::function<void(const char*, std::size_t)> out_;
  bool echo_line_open_ = false;  // echoed characters since the last line end
};

}  // namespace host
