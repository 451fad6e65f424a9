#include "pc/bios.hpp"

#include "pc/screen_geometry.hpp"

namespace pc {

void Bios::call_shift_hook() { on_shift_poll(shift_polls_.count()); }

void Bios::set_cursor(uint8_t row, uint8_t column) {
  cursor_row_ = row;
  cursor_column_ = column;
  // The BIOS programs the card's cursor address for an 80-column screen.
  const auto address = static_cast<uint16_t>(row * text_columns + column);
  card_.set_crtc(14, static_cast<uint8_t>(address >> 8));
  card_.set_crtc(15, static_cast<uint8_t>(address));
}

void Bios::teletype(uint8_t c) {
  if (on_teletype) on_teletype(c);
  int row = cursor_row_, column = cursor_column_;
  switch (c) {
    case 0x07:
      ++bells;
      return;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default:
      card_.write_memory(static_cast<uint32_t>((row * text_columns + column) * 2), c);
      if (++column >= text_columns) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= text_rows) {
    // Scroll the screen up one row; the new bottom row is blank in the normal attribute.
    constexpr uint32_t row_bytes = text_columns * 2;
    for (uint32_t i = 0; i < (text_rows - 1) * row_bytes; ++i) card_.write_memory(i, card_.memory(i + row_bytes));
    for (uint32_t i = (text_rows - 1) * row_bytes; i < text_rows * row_bytes; i += 2) {
      card_.write_memory(i, 0x20);
      card_.write_memory(i + 1, 0x07);
    }
    row = text_rows - 1;
  }
  set_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

}  // namespace pc
