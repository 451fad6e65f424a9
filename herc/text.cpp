// Text written straight into the card's text memory, and the BIOS cursor.
#include "herc/herc.hpp"
#include "pc/pc.hpp"

namespace herc {

void clear_text_screen() {
  // All 16,384 words of the buffer, not only the 2,000 visible cells.
  for (uint32_t i = 0; i <= 0x3FFF; ++i) pc::write_word(text_seg, static_cast<uint16_t>(i * 2), 0x0700);
}

void set_cursor(int16_t column, int16_t row) {
  pc::bios_set_cursor(0, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

void write_text(int16_t column, int16_t row, const char* text, uint16_t attribute) {
  // The offset is 16-bit arithmetic; nothing is clipped, a long string runs on into the next row.
  auto offset = static_cast<uint16_t>((row * 80 + column) * 2);
  uint16_t n = 0;
  for (const char* p = text; *p != '\0'; ++p, ++n) {
    pc::write_byte(text_seg, offset, static_cast<uint8_t>(*p));
    pc::write_byte(text_seg, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(attribute));
    offset = static_cast<uint16_t>(offset + 2);
  }
  // The cursor column is added in 8 bits, on the row the text began on.
  set_cursor(static_cast<int16_t>(static_cast<uint8_t>(column + n)), row);
}

}  // namespace herc
