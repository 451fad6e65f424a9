/*
 * Copies a graphics page out of the card's memory and finds the span of byte columns in which two
 * copies differ.
 */
#include "host/pictures/page_image.hpp"

#include <algorithm>

namespace host {

void read_page(const pc::Machine& machine, uint16_t page_offset, PageBytes& page) {
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = machine.card.memory(page_offset + static_cast<uint32_t>(i));
}

// The range starts empty and equal pages leave it so; differences in columns 3 and 7 give 3 to 7,
// whatever their rows.
ColumnRange changed_columns(const PageBytes& before, const PageBytes& after) {
  ColumnRange r;
  for (int y = 0; y < page_height; ++y) {
    const std::size_t row = page_row_offset(y);
    for (int c = 0; c < page_row_bytes; ++c) {
      if (before[row + static_cast<std::size_t>(c)] != after[row + static_cast<std::size_t>(c)]) {
        r.first = std::min(r.first, c);
        r.last = std::max(r.last, c);
      }
    }
  }
  return r;
}

}  // namespace host
