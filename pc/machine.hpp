// The emulated PC behind pc/pc.hpp: the board that wires its devices (the port bus, the Hercules card
// with its memory, the keyboard, the BIOS, the clock, the DOS) and offers them to the platform calls.
// Tests create one, run a program function against it and inspect it; the front-ends show its video
// state and feed its keyboard.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/bios.hpp"
#include "pc/change_signal.hpp"
#include "pc/clock.hpp"
#include "pc/dos.hpp"
#include "pc/hercules_card.hpp"
#include "pc/host_files.hpp"
#include "pc/keyboard.hpp"
#include "pc/line_editor.hpp"
#include "pc/pc.hpp"
#include "pc/port_bus.hpp"
#include "pc/port_device.hpp"

namespace pc {

class Machine;

// The console line editor's screen: the BIOS teletype at its cursor. Stepping back from column 0
// goes to the end of the row above, where a long line wrapped.
class TeletypeEcho final : public EchoScreen {
 public:
  explicit TeletypeEcho(Bios& bios) : bios_(bios) {}
  explicit TeletypeEcho(Machine& machine);
  void put(uint8_t c) override { bios_.teletype(c); }
  void step_back() override;
  uint8_t column() const override { return bios_.cursor_column(); }

 private:
  Bios& bios_;
};

class Machine {
 public:
  // The machine makes itself the one that the platform calls of this process reach.
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  static Machine& current() {
    if (!current_) no_machine();
    return *current_;
  }

  // The board's devices, wired together by the constructor. Tests and front-ends reach them directly
  // (machine.dos.stdout_text, machine.bios.cursor_row(), machine.card.memory(offset), ...).
  ChangeSignal changes;
  PortBus bus;
  HerculesCard card{changes};
  Keyboard keyboard;
  Bios bios{card, keyboard, bus, changes};
  Clock clock;
  TeletypeEcho console{bios};  // where the DOS echoes typed lines
  Dos dos{keyboard, console, clock, changes};
  uint16_t fpu_control_word = 0x037F;  // the numeric coprocessor's control word, at its power-on value

  // The address space: the card's 64 KB at B0000h-BFFFFh; nothing else is modelled.
  static constexpr uint32_t video_base = 0xB0000;
  static constexpr uint32_t video_size = HerculesCard::memory_size;
  // Inline: a drawing reads and writes a page byte for every pixel.
  uint8_t read_linear(uint32_t address) const {
    address &= 0xFFFFF;
    return address - video_base < video_size ? card.memory(address - video_base) : 0xFF;
  }
  void write_linear(uint32_t address, uint8_t value) {
    address &= 0xFFFFF;
    if (address - video_base < video_size) card.write_memory(address - video_base, value);
  }
  uint8_t port_in(uint16_t port) { return bus.in(port); }
  void port_out(uint16_t port, uint8_t value);

 private:
  [[noreturn]] static void no_machine();
  static inline Machine* current_ = nullptr;
};

// Runs a program function against the current machine; the program's exit status (0 when it returns).
int run_program(const std::function<void()>& program);

}  // namespace pc
