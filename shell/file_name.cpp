#include "shell/file_name.hpp"

#include <cstring>

#include "herc/herc.hpp"
#include "pc/pc.hpp"
#include "shell/console.hpp"

namespace shell {

namespace {
const char cut_notice[] = "File name cut to 13 characters: ";
const char blank_row[] = "                                                                                ";
static_assert(sizeof blank_row - 1 == 80);
}  // namespace

void read_file_name(char (&name)[file_name_chars + 1], int16_t column, int16_t row) {
  if (read_formatted("%13s", name) == 0) return;
  if (discard_word() == 0) return;
  char line[sizeof cut_notice + file_name_chars + 2];
  std::strcpy(line, cut_notice);
  std::strcat(line, "\"");
  std::strcat(line, name);
  std::strcat(line, "\"");
  // The row is blanked first: a long typed name may have been echoed on into it.
  herc::write_text(0, row, blank_row, herc::attr_normal);
  herc::write_text(column, row, line, herc::attr_normal);
  pc::screen_notice(line);  // where the screen is not seen, the user still learns the name used
  pause_seconds(4);
}

}  // namespace shell
