// Console services: a key without echo, formatted input of one value, a pause, upper-casing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace shell {

// The formats of read_formatted, each checked where it is written against the variable it is
// given: a format that does not fit its variable, or a width beyond the buffer, does not compile.
namespace format_check {
// Reached only by a format that does not fit, in a constant evaluation, where it stops compilation.
inline void the_format_does_not_fit_the_variable() {}
consteval bool is_exactly(const char* format, char conversion) {
  return format[0] == '%' && format[1] == conversion && format[2] == '\0';
}
// The characters a "%s" or "%Ns" read may store in a buffer with room for `room` of them.
consteval int16_t word_width(const char* format, std::size_t room) {
  std::size_t k = 1, width = 0;
  if (format[0] != '%') the_format_does_not_fit_the_variable();
  for (; format[k] >= '0' && format[k] <= '9'; ++k) width = width * 10 + static_cast<std::size_t>(format[k] - '0');
  if (format[k] != 's' || format[k + 1] != '\0') the_format_does_not_fit_the_variable();
  if (k == 1) width = room;  // "%s": the buffer is the bound
  if (width == 0 || width > room || width > 0x7FFF) the_format_does_not_fit_the_variable();
  return static_cast<int16_t>(width);
}
}  // namespace format_check

struct IntegerFormat {
  consteval IntegerFormat(const char* format) {
    if (!format_check::is_exactly(format, 'd')) format_check::the_format_does_not_fit_the_variable();
  }
};
struct RealFormat {
  consteval RealFormat(const char* format) {
    if (!format_check::is_exactly(format, 'f')) format_check::the_format_does_not_fit_the_variable();
  }
};
template <std::size_t N>
struct WordFormat {
  static_assert(N >= 2, "a word needs a character and its zero byte");
  consteval WordFormat(const char* format) : width(format_check::word_width(format, N - 1)) {}
  int16_t width;  // the most characters stored
};

// Waits for one key without echo and returns its character code; an extended key gives 0, then its
// scan code at the next call. Buffered line input is neither seen nor taken.
uint16_t read_key();

// Reads one value from standard input into the variable at address and returns the number of values
// stored (0 or 1). Input is line-buffered: when the buffer is used up a whole line is read (echoed,
// with line editing); white space, line ends included, is skipped first, so a bare Enter gives no
// value and the next line is read. The longest run of characters that fits the conversion is taken;
// the rest stays buffered for the next read. When nothing fits, nothing is stored: the variable keeps
// what it held and the offending character stays buffered, so later numeric reads fail at once too.
//   "%d"  an int16_t: an optional sign and decimal digits. A number outside -32768..32767 is taken
//         modulo 65,536 as the 16-bit libraries did: 40000 gives -25536, 65536 gives 0.
//   "%f"  a float: an optional sign, digits with an optional point (at least one digit), and an
//         exponent "e" or "E" with optional sign only when digits follow it. Rounded once, correctly,
//         to the nearest single (ties to even); beyond the single range it becomes infinity, below
//         it a denormal or zero. "inf", "nan" and hexadecimal forms are not numbers here.
//   "%s"  one word, the characters up to white space (09h-0Dh, blank), with a zero byte after it, into
//         a character array. "%Ns" stores at most N characters and leaves the rest of the word
//         buffered; the array must hold N + 1 bytes. "%s" stores as many as the array holds.
int16_t read_formatted(IntegerFormat format, int16_t* address);
int16_t read_formatted(RealFormat format, float* address);
int16_t read_word(char* buffer, int16_t width);  // "%Ns", N = width
template <std::size_t N>
int16_t read_formatted(std::type_identity_t<WordFormat<N>> format, char (&buffer)[N]) {
  return read_word(buffer, format.width);
}
// Drops the rest of a word that a "%Ns" read stopped inside: the characters up to the next white
// space. Returns how many were dropped (0 when the word had ended). Never waits for a new line.
uint16_t discard_word();
void pause_seconds(int16_t n);
uint16_t to_upper(uint16_t c);

// Forgets any buffered input, as a fresh start of the program does.
void reset_console();

}  // namespace shell
