// Pixel operations on the graphics page named by draw_page.
#include "herc/herc.hpp"
#include "pc/pc.hpp"

namespace herc {

void plot_point(int16_t x, int16_t y, uint16_t on) {
  auto mask = static_cast<uint8_t>(1 << (7 - x % 8));
  auto offset = static_cast<uint16_t>((y % 4) * 0x2000 + (y / 4) * 90 + x / 8);
  uint8_t b = pc::read_byte(draw_page, offset);
  b = (on & 0xFF) ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
  pc::write_byte(draw_page, offset, b);
}

}  // namespace herc
