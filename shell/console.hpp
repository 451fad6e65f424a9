// Console services: a key without echo, formatted input of one value, a pause, upper-casing.
#pragma once

#include <cstdint>

namespace shell {

uint16_t read_key();
// Reads one value from standard input into the variable at address: "%d" a 16-bit signed integer,
// "%f" a 32-bit single, "%s" (or "%Ns", at most N characters) one word with a terminating zero.
// Returns the number of values stored (0 or 1).
int16_t read_formatted(const char* format, void* address);
void pause_seconds(int16_t n);
uint16_t to_upper(uint16_t c);

// Forgets any buffered input, as a fresh start of the program does.
void reset_console();

}  // namespace shell
