#include "shell/console.hpp"

#include <cstring>

#include "pc/pc.hpp"
#include "shell/number_text.hpp"

namespace shell {

namespace {

// Formatted input is line-buffered: a line read through DOS serves conversions until it is used up.
constexpr int buffer_size = 512;
uint8_t line[buffer_size];
int line_start = 0;  // next unread byte
int line_end = 0;    // one past the last byte read
bool in_value = false;  // a conversion has begun: the end of input no longer ends the program

bool is_space(int c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Makes at least k bytes available from line_start on, reading more from standard input if needed.
// A read hands over one line at most, so this only waits for the user when the buffer is used up.
bool ensure(int k) {
  while (line_end - line_start < k) {
    if (line_start > 0) {
      std::memmove(line, line + line_start, static_cast<std::size_t>(line_end - line_start));
      line_end -= line_start;
      line_start = 0;
    }
    if (line_end >= buffer_size) return false;
    int32_t n = pc::dos_read(pc::stdin_handle, line + line_end, static_cast<uint16_t>(buffer_size - line_end));
    if (n <= 0) {
      // End of input: with nothing left to convert the program ends; a word that ran up to the end
      // of the input is still taken.
      if (!in_value) pc::dos_exit(0);
      return false;
    }
    line_end += n;
  }
  return true;
}

// The byte k places ahead, or -1 where none can be had.
int peek(int k = 0) { return ensure(k + 1) ? line[line_start + k] : -1; }

void skip_space() {
  while (is_space(peek())) ++line_start;
}

// Length of the longest decimal integer at the front of the buffer ("-12"), 0 if none.
int integer_length() {
  int n = 0;
  if (peek(0) == '+' || peek(0) == '-') n = 1;
  int digits = 0;
  while (is_digit(peek(n + digits))) ++digits;
  return digits ? n + digits : 0;
}

// Length of the longest decimal real at the front of the buffer: sign, digits, point, digits, and an
// exponent only when digits follow it. 0 if no digit is there.
int real_length() {
  int n = 0;
  if (peek(0) == '+' || peek(0) == '-') n = 1;
  int digits = 0;
  while (is_digit(peek(n))) ++n, ++digits;
  if (peek(n) == '.') {
    ++n;
    while (is_digit(peek(n))) ++n, ++digits;
  }
  if (digits == 0) return 0;
  if (peek(n) == 'e' || peek(n) == 'E') {
    int e = n + 1;
    if (peek(e) == '+' || peek(e) == '-') ++e;
    if (is_digit(peek(e))) {
      while (is_digit(peek(e))) ++e;
      n = e;
    }
  }
  return n;
}

int16_t convert_integer(int16_t* address) {
  int n = integer_length();
  if (n == 0) return 0;
  *address = integer_from_text(reinterpret_cast<const char*>(line + line_start), n);
  line_start += n;
  return 1;
}

int16_t convert_real(float* address) {
  int n = real_length();
  if (n == 0) return 0;
  // The text has been checked against the grammar above.
  *address = real_from_text(reinterpret_cast<const char*>(line + line_start), n);
  line_start += n;
  return 1;
}

int16_t convert_word(char* out, int width) {
  int n = 0;
  for (int c = peek(); c >= 0 && !is_space(c) && n < width; c = peek()) {
    out[n++] = static_cast<char>(c);
    ++line_start;
  }
  if (n == 0) return 0;
  out[n] = '\0';
  return 1;
}

// One conversion: white space skipped, line ends included (a bare Enter gives no value and the next
// line is read), then the value converted.
template <typename Convert>
int16_t read_value(Convert convert) {
  in_value = false;
  skip_space();
  in_value = true;
  const int16_t stored = convert();
  in_value = false;
  return stored;
}

}  // namespace

uint16_t read_key() { return pc::dos_direct_input(); }

int16_t read_formatted(IntegerFormat, int16_t* address) {
  return read_value([address] { return convert_integer(address); });
}

int16_t read_formatted(RealFormat, float* address) {
  return read_value([address] { return convert_real(address); });
}

int16_t read_word(char* buffer, int16_t width) {
  return read_value([buffer, width] { return convert_word(buffer, width); });
}

uint16_t discard_word() {
  in_value = true;
  uint16_t n = 0;
  for (;;) {
    // Buffered bytes that end with a line feed hold the whole line: never wait for another one.
    // Only a redirected line longer than the buffer is read on, within the same line.
    if (line_start == line_end && (line_end == 0 || line[line_end - 1] == 0x0A)) break;
    int c = peek();
    if (c < 0 || is_space(c)) break;
    ++line_start;
    ++n;
  }
  in_value = false;
  return n;
}

void pause_seconds(int16_t n) {
  uint8_t h = pc::dos_get_time().hundredths;
  if (h > 90) h = 90;
  for (int16_t i = 0; i < n; ++i) {
    uint8_t s = pc::dos_get_time().second;
    while (pc::dos_get_time().second == s) {
    }
  }
  while (pc::dos_get_time().hundredths < h) {
  }
}

uint16_t to_upper(uint16_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint16_t>(c - 0x20) : c; }

void reset_console() {
  line_start = line_end = 0;
  in_value = false;
}

}  // namespace shell
