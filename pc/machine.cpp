#include "pc/machine.hpp"

#include <cstdio>
#include <cstdlib>

namespace pc {

TeletypeEcho::TeletypeEcho(Machine& machine) : bios_(machine.bios) {}

void TeletypeEcho::step_back() {
  if (bios_.cursor_column() > 0)
    bios_.teletype(0x08);
  else if (bios_.cursor_row() > 0)
    bios_.set_cursor(static_cast<uint8_t>(bios_.cursor_row() - 1), 79);
}

Machine::Machine() {
  current_ = this;
  bus.attach(herc_crtc_index_port, herc_config_port, &card);
  bios.set_cursor(0, 0);
}

Machine::~Machine() {
  if (current_ == this) current_ = nullptr;
}

// A platform call with no machine is a fault of the program around it, in every build: one line, and
// the process stops there rather than reading through a null pointer.
void Machine::no_machine() {
  std::fputs("pc: a platform call was made with no emulated machine; create a pc::Machine first\n", stderr);
  std::abort();
}

void Machine::port_out(uint16_t port, uint8_t value) {
  bus.out(port, value);
  changes.notify();
}

int run_program(const std::function<void()>& program) {
  int status = 0;
  try {
    program();
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  Machine::current().changes.publish();  // the front-ends go on showing the last screen
  return status;
}

}  // namespace pc
