// Code page 437, the card's character set, as Unicode.
#pragma once

#include <cstdint>

namespace host {

extern const char* const cp437_utf8[256];  // each code as a UTF-8 string
char32_t cp437_codepoint(uint8_t code);
int cp437_from_codepoint(char32_t cp);  // the code showing this character, or -1

}  // namespace host
