#include "host/serial/marked_input.hpp"

#include "pc/serial_port.hpp"

namespace host {

bool MarkedInput::take(uint8_t b, ReceivedByte& out) {
  switch (state_) {
    case State::plain:
      if (b == 0xFF) {
        state_ = State::after_mark;
        return false;
      }
      out = {b, 0};
      return true;
    case State::after_mark:
      if (b == 0x00) {
        state_ = State::after_mark_zero;
        return false;
      }
      // FFh FFh is a received FFh; the driver sends no other pair after FFh, so take it as data too.
      state_ = State::plain;
      out = {b, 0};
      return true;
    case State::after_mark_zero:
      state_ = State::plain;
      out = {b, b == 0x00 ? pc::lsr_break : pc::lsr_framing_error};
      return true;
  }
  return false;
}

}  // namespace host
