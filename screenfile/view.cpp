// The "View a screen" action. Until screen files are built it shows the empty graphics page until a
// key is pressed.
#include "herc/herc.hpp"
#include "screenfile/screenfile.hpp"
#include "shell/console.hpp"

namespace screenfile {

void view_screen() {
  herc::graphics_mode();
  shell::read_key();
  herc::text_mode();
}

}  // namespace screenfile
