// What the terminal front-end's cell picture must show after a key script: the script runs on an
// emulated PC with the virtual clock until the program waits for a key, and the picture on its
// screen is printed as the terminal's lines, one per row.
//
// usage: terminal_picture_check COLUMNS ROWS blocks|braille KEYS   (in KEYS, \r is Enter)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/terminal/cell_picture.hpp"
#include "host/pictures/page_image.hpp"
#include "pc/machine.hpp"
#include "pc/pc.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: terminal_picture_check COLUMNS ROWS blocks|braille KEYS\n", stderr);
    return 2;
  }
  const int columns = std::atoi(argv[1]), rows = std::atoi(argv[2]);
  const bool braille = std::strcmp(argv[3], "braille") == 0;
  std::string keys;
  for (const char* k = argv[4]; *k; ++k) {
    if (k[0] == '\\' && k[1] == 'r') {
      keys += '\r';
      ++k;
    } else {
      keys += *k;
    }
  }

  pc::Machine machine;
  machine.keyboard.type(keys);
  pc::run_program(shell::main);
  const pc::DisplayState d = machine.card.display();
  if (d.kind != pc::DisplayState::Kind::graphics) {
    std::fputs("terminal_picture_check: the keys do not leave a picture on the screen\n", stderr);
    return 1;
  }
  host::PageBytes page{};
  host::read_page(machine, d.page_offset, page);
  // A terminal that does not tell its cell size is taken to have cells twice as high as wide.
  const host::CellLayout layout = host::fit_picture(columns, rows, 2.0);
  const host::CellPicture picture(braille ? host::CellStyle::braille : host::CellStyle::half_blocks, layout);
  const auto lines = picture.lines(page);
  for (int row = 0; row < rows; ++row) {
    std::string line;
    if (row >= layout.row && row < layout.row + layout.rows)
      line = std::string(static_cast<std::size_t>(layout.column), ' ') + lines[static_cast<std::size_t>(row - layout.row)];
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
