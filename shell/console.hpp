// Console services: a key without echo, formatted input of one value, a pause, upper-casing.
#pragma once

#include <cstdint>

namespace shell {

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
//   "%s"  one word, the characters up to white space (09h-0Dh, blank), with a zero byte after it.
//         Unbounded: the buffer must hold the whole word. "%Ns" stores at most N characters and
//         leaves the rest of the word buffered; the buffer must hold N + 1 bytes.
int16_t read_formatted(const char* format, void* address);
// Drops the rest of a word that a "%Ns" read stopped inside: the characters up to the next white
// space. Returns how many were dropped (0 when the word had ended). Never waits for a new line.
uint16_t discard_word();
void pause_seconds(int16_t n);
uint16_t to_upper(uint16_t c);

// Forgets any buffered input, as a fresh start of the program does.
void reset_console();

}  // namespace shell
