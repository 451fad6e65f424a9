#include "host/serial/dresk_screen.hpp"

namespace host {

void DreskScreen::write(const char* data, std::size_t n) {
  if (n) out_(data, n);
}

void DreskScreen::echo(uint8_t c) {
  char ch = static_cast<char>(c);
  write(&ch, 1);
  echo_line_open_ = c != '\r' && c != '\n';
}

void DreskScreen::message(const char* data, std::size_t n) {
  if (n && data[0] != '\r' && data[0] != '\n') end_line();
  echo_line_open_ = false;
  write(data, n);
}

void DreskScreen::end_line() {
  if (echo_line_open_) write("\r\n", 2);
  echo_line_open_ = false;
}

}  // namespace host
