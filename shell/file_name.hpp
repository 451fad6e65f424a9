// Reading a file name into the actions' 14-byte name buffers.
#pragma once

#include <cstdint>

namespace shell {

inline constexpr int file_name_chars = 13;  // a name buffer holds 13 characters and the zero byte

// Reads one word as a file name, as typed. A longer word is cut to its first 13 characters and the
// rest of it is dropped, so that it cannot become the next answer; the line
// 'File name cut to 13 characters: "NAME"' then shows at (column, row), over the whole row, for four
// seconds, and is given to the platform as a notice. Keys typed meanwhile stay queued.
void read_file_name(char (&name)[file_name_chars + 1], int16_t column, int16_t row);

}  // namespace shell
