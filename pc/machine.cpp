#include "pc/machine.hpp"

#include <cstdio>
#include <cstdlib>

namespace pc {

namespace {
Machine* the_machine = nullptr;
}

TeletypeEcho::TeletypeEcho(Machine& machine) : bios_(machine.bios) {}

void TeletypeEcho::step_back() {
  if (bios_.cursor_column() > 0)
    bios_.teletype(0x08);
  else if (bios_.cursor_row() > 0)
    bios_.set_cursor(static_cast<uint8_t>(bios_.cursor_row() - 1), 79);
}

Machine::Machine() {
  the_machine = this;
  bus.attach(herc_crtc_index_port, herc_config_port, &card);
  bios.set_cursor(0, 0);
}

Machine::~Machine() {
  if (the_machine == this) the_machine = nullptr;
}

// A platform call with no machine is a fault of the program around it, in every build: one line, and
// the process stops there rather than reading through a null pointer.
Machine& Machine::current() {
  if (!the_machine) {
    std::fputs("pc: a platform call was made with no emulated machine; create a pc::Machine first\n", stderr);
    std::abort();
  }
  return *the_machine;
}

uint8_t Machine::read_linear(uint32_t address) const {
  address &= 0xFFFFF;
  if (address - video_base < video_size) return card.memory(address - video_base);
  return 0xFF;  // nothing else of the address space is modelled
}

void Machine::write_linear(uint32_t address, uint8_t value) {
  address &= 0xFFFFF;
  if (address - video_base < video_size) card.write_memory(address - video_base, value);
}

void Machine::port_out(uint16_t port, uint8_t value) {
  bus.out(port, value);
  changes.notify();
}

int run_program(const std::function<void()>& program) {
  try {
    program();
  } catch (const ProgramExit& e) {
    return e.status;
  }
  return 0;
}

}  // namespace pc
