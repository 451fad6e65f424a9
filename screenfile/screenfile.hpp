// Screen files: a graphics page saved to a file, loaded back, and the "View a screen" action.
#pragma once

#include <cstdint>

namespace screenfile {

// Writes the page at seg:0000 to the named file (created, or truncated if it exists) in the screen
// file format. A file that cannot be created gets nothing; a write that fails keeps what was written.
void save_screen(const char* name, uint16_t seg);
// Reads the named screen file into the page at seg:0000 with the display blanked, then shows that page.
// Page bytes behind a short file's data keep their contents. A file that cannot be opened changes
// nothing.
void load_screen(const char* name, uint16_t seg);
// The main menu's "View a screen": asks for a file name, shows the file until a key is pressed.
void view_screen();

}  // namespace screenfile
