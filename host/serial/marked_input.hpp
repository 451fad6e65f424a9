// Splits what a tty driver delivers with errors marked (PARMRK) back into received bytes and their
// line status error bits: FFh FFh is the byte FFh, FFh 00h 00h a break, FFh 00h x a byte x received
// with a framing or parity error.
#pragma once

#include <cstdint>

namespace host {

struct ReceivedByte {
  uint8_t value;
  uint8_t errors;  // line status bits: 08h framing or parity error (the mark does not tell which), 10h break
};

class MarkedInput {
 public:
  // Takes the next byte from the driver; true when it completes a received byte, given in `out`.
  bool take(uint8_t b, ReceivedByte& out);

 private:
  enum class State { plain, after_mark, after_mark_zero };
  State state_ = State::plain;
};

}  // namespace host
