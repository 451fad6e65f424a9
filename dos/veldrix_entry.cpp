// VELDRIX's entry after the start-up: the coprocessor control word that the run-time set before
// main (precision 64 bits, invalid operation, division by zero and overflow unmasked), then main.
#include "pc/pc.hpp"
#include "shell/shell.hpp"

extern "C" int main() {
  pc::fpu_load_control_word(0x0332);
  shell::main();
  return 0;
}
