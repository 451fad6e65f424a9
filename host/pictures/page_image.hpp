// A copy of one 32 KB graphics page as the front-ends read it: pixel access and what changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/machine.hpp"
#include "pc/screen_geometry.hpp"

namespace host {

inline constexpr int page_width = pc::graphics_width, page_height = pc::graphics_height;
inline constexpr int page_row_bytes = pc::graphics_row_bytes;
using PageBytes = std::array<uint8_t, pc::graphics_page_bytes>;

constexpr std::size_t page_row_offset(int y) { return pc::graphics_row_offset(y); }
inline bool page_pixel(const PageBytes& page, int x, int y) {
  return page[page_row_offset(y) + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8));
}
inline void set_page_pixel(PageBytes& page, int x, int y, bool lit) {
  uint8_t& b = page[page_row_offset(y) + static_cast<std::size_t>(x / 8)];
  const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
  b = lit ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
}

// Copies the page shown from `page_offset` (0000h or 8000h) of the card's memory.
void read_page(const pc::Machine& machine, uint16_t page_offset, PageBytes& page);

// The byte columns (0 to 89, eight pixels each) in which two pages differ.
struct ColumnRange {
  int first = page_row_bytes, last = -1;
  bool empty() const { return first > last; }
  static ColumnRange all() { return ColumnRange{0, page_row_bytes - 1}; }
};
ColumnRange changed_columns(const PageBytes& before, const PageBytes& after);

}  // namespace host
