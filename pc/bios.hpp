// The BIOS services the programs call: video (10h: cursor, teletype), equipment (11h), serial (14h)
// and the keyboard's shift flags (16h). They work on the card, the keyboard and the port bus the way
// the BIOS code does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "pc/change_signal.hpp"
#include "pc/hercules_card.hpp"
#include "pc/keyboard.hpp"
#include "pc/port_bus.hpp"

namespace pc {

class Bios {
 public:
  Bios(HerculesCard& card, Keyboard& keyboard, PortBus& bus, ChangeSignal& changes)
      : card_(card), keyboard_(keyboard), bus_(bus), changes_(changes) {
    changes_.publish_with_changes(shift_polls_);
  }

  // INT 10h 02h: the cursor of the one display page, also programmed into the card's R14/R15.
  void set_cursor(uint8_t row, uint8_t column);
  uint8_t cursor_column() const { return cursor_column_; }
  uint8_t cursor_row() const { return cursor_row_; }
  // INT 10h 0Eh: the character at the cursor (the cell keeps its attribute); CR, LF, BS and BEL act,
  // and the screen scrolls up from the last row.
  void teletype(uint8_t character);
  std::function<void(uint8_t)> on_teletype;  // sees every character the teletype writes
  int bells = 0;                             // BEL characters "sounded" by the teletype

  // INT 11h. Bits 4-5 = 11b: 80 x 25 monochrome; bit 0: diskette drive.
  uint16_t equipment_word = 0x0031;

  // INT 16h 02h. Inline: a drawing polls after every pixel.
  uint8_t shift_flags() {
    if (on_shift_poll) [[unlikely]]
      call_shift_hook();
    changes_.counted_change(shift_polls_, 1);
    return keyboard_.shift_flags.load(std::memory_order_relaxed);
  }
  // The program's thread: every shift-state read so far; tests count from zero after a reset.
  uint64_t shift_polls() const { return shift_polls_.count(); }
  void reset_shift_polls() { shift_polls_.reset(); }
  // Any thread: the reads as last published (a front-end tells a drawing's progress by them).
  uint64_t shown_shift_polls() const { return shift_polls_.shown(); }
  // Called before each shift-state read with the number of reads so far (tests change the flags here).
  std::function<void(uint64_t)> on_shift_poll;

  // INT 14h for ports 0 (COM1) to 3: AX as the BIOS leaves it (see pc.hpp).
  uint16_t serial_init(uint16_t port, uint8_t parameters);
  uint16_t serial_send(uint16_t port, uint8_t character);
  uint16_t serial_receive(uint16_t port);
  uint16_t serial_status(uint16_t port);

 private:
  void call_shift_hook();  // out of the poll's own path
  bool wait_for_status(uint16_t status_port, uint8_t bits, uint8_t& status);
  uint16_t port_status(uint16_t base);

  HerculesCard& card_;
  Keyboard& keyboard_;
  PortBus& bus_;
  ChangeSignal& changes_;
  SharedCount shift_polls_;
  uint8_t cursor_column_ = 0, cursor_row_ = 0;
};

}  // namespace pc
