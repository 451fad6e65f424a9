// The application shell: entry, title, main menu.
#pragma once

#include <cstdint>

namespace shell {

extern uint8_t menu_choice;  // the last key read by the menu, upper-cased

void main();
void title_screen();
uint16_t menu();

}  // namespace shell
