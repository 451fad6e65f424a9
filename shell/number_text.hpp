// The values of typed numbers, once their text has been found to be one: the conversions that every
// typed answer goes through, pure so that other tools read numbers exactly as the program does.
#pragma once

#include <cstdint>

namespace shell {

// An optional sign and decimal digits, accumulated modulo 65,536 as the 16-bit libraries did: 40000
// reads as -25536, 65536 as 0.
int16_t integer_from_text(const char* text, int length);

// An optional sign, digits with an optional point, an optional exponent: rounded once, correctly, to
// the nearest single (ties to even); beyond the single range infinity, below it a denormal or zero.
float real_from_text(const char* text, int length);

}  // namespace shell
