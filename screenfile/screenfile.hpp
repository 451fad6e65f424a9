// Screen files: a graphics page saved to a file, and the "View a screen" action.
#pragma once

#include <cstdint>

namespace screenfile {

// Writes the page at seg to the named file: every byte 0Ah as 0Dh 0Ah, every other byte unchanged.
void save_screen(const char* name, uint16_t seg);
void view_screen();

}  // namespace screenfile
