// VELDRIX's entry after the start-up: the program's main, which loads its own coprocessor control
// word first.
#include "shell/shell.hpp"

extern "C" int main() {
  shell::main();
  return 0;
}
