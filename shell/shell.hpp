// The application shell: entry, title, main menu.
#pragma once

#include <cstdint>

namespace shell {

// The coprocessor's control word for the whole run, loaded first thing: rounding to nearest, 64-bit
// precision, invalid operation, division by zero and overflow unmasked (they end the program), the
// denormal, underflow and precision exceptions masked.
inline constexpr uint16_t arithmetic_control_word = 0x0332;

extern uint8_t menu_choice;  // the last key read by the menu, upper-cased

void main();
void title_screen();
uint16_t menu();

}  // namespace shell
