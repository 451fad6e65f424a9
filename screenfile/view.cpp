// The "View a screen" action: a file name on a text screen, then the file's picture until a key.
#include "herc/herc.hpp"
#include "screenfile/screenfile.hpp"
#include "shell/console.hpp"
#include "shell/file_name.hpp"

namespace screenfile {

void view_screen() {
  char name[shell::file_name_chars + 1] = {};
  herc::clear_text_screen();
  herc::write_text(5, 7, "When you finish viewing, press any key to return to menu.", herc::attr_normal);
  // Written second, so the cursor waits behind the prompt where the typed name is echoed.
  herc::write_text(5, 5, "Please enter name of file to be viewed: ", herc::attr_normal);
  shell::read_file_name(name, 5, 6);  // a cut name is shown on the row between the two lines
  herc::graphics_mode();
  load_screen(name, herc::page0_seg);
  shell::read_key();
  herc::text_mode();
}

}  // namespace screenfile
