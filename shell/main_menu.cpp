// Program entry, the title screen and the main menu loop.
#include "fractal/fractal.hpp"
#include "herc/herc.hpp"
#include "pc/pc.hpp"
#include "screenfile/screenfile.hpp"
#include "shell/console.hpp"
#include "shell/shell.hpp"

namespace shell {

uint8_t menu_choice = 0;

namespace {
const char title_line_1[] = "                                  VELDRIX                                    ";
const char title_line_2[] = "                      Mandelbrot And Julia Set Generator                     ";
const char credit_line[] = "Brought to you by Tembrook and Quellary Magazine";
const char menu_prompt[] = "Please enter your choice (M, J, V, or Q): ";
static_assert(sizeof title_line_1 - 1 == 77 && sizeof title_line_2 - 1 == 77);
static_assert(sizeof menu_prompt - 1 == 42);
}  // namespace

void title_screen() {
  herc::clear_text_screen();
  // The padding blanks are shown in reverse too, so the two strings of equal length, 77 characters
  // from column 0, form one even bar over columns 0 to 76.
  herc::write_text(0, 4, title_line_1, herc::attr_reverse);
  herc::write_text(0, 5, title_line_2, herc::attr_reverse);
  herc::write_text(11, 24, credit_line, herc::attr_underline);
  pause_seconds(4);
}

uint16_t menu() {
  herc::clear_text_screen();
  herc::write_text(35, 6, "Mandelbrot", herc::attr_normal);
  herc::write_text(35, 8, "Julia", herc::attr_normal);
  herc::write_text(35, 10, "View a screen", herc::attr_normal);
  herc::write_text(35, 12, "Quit", herc::attr_normal);
  herc::write_text(20, 24, menu_prompt, herc::attr_normal);
  // Folding to upper case here lets the caller compare with capitals alone: a typed m arrives as
  // 'M'.
  return to_upper(read_key());
}

void main() {
  pc::fpu_load_control_word(arithmetic_control_word);
  herc::init_pages();
  title_screen();
  for (;;) {
    menu_choice = static_cast<uint8_t>(menu());
    if (menu_choice == 'Q') break;
    // Any other key matches none of the three tests, so the loop just draws the menu again, as it
    // does after an action returns.
    if (menu_choice == 'J')
      fractal::julia();
    else if (menu_choice == 'M')
      fractal::mandelbrot();
    else if (menu_choice == 'V')
      screenfile::view_screen();
  }
  herc::clear_text_screen();
  herc::write_text(36, 12, "bye ...", herc::attr_normal);
  // Row 23 lies below the farewell on row 12, so later output at the cursor does not overwrite it.
  herc::set_cursor(0, 23);
}

}  // namespace shell
