// Pixel operations on the graphics page named by draw_page. Every memory access reads draw_page
// afresh, so a change of the drawing page takes effect at the next pixel or byte.
#include "herc/herc.hpp"
#include "pc/pc.hpp"

namespace herc {

namespace {
uint16_t row_offset(int16_t y) { return pc::graphics_row_offset(y); }
}  // namespace

void plot_point(int16_t x, int16_t y, uint16_t on) {
  uint8_t mask;
  uint16_t offset;
  if (x >= 0 && y >= 0) {  // every pixel of a drawing: the same values without signed division
    const auto ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
    mask = static_cast<uint8_t>(0x80 >> (ux & 7));
    offset = static_cast<uint16_t>((uy & 3) * pc::graphics_bank_bytes + (uy >> 2) * pc::graphics_row_bytes + (ux >> 3));
  } else {
    mask = static_cast<uint8_t>(1 << (7 - x % 8));
    offset = static_cast<uint16_t>(row_offset(y) + x / 8);
  }
  uint8_t b = pc::read_byte(draw_page, offset);
  b = (on & 0xFF) ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
  pc::write_byte(draw_page, offset, b);
}

void fill_byte(uint16_t offset, uint16_t on) { pc::write_byte(draw_page, offset, (on & 0xFF) ? 0xFF : 0x00); }

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t on) {
  const auto dx = static_cast<int16_t>(x2 - x1);
  const auto dy = static_cast<int16_t>(y2 - y1);
  const auto ax = static_cast<int16_t>(dx < 0 ? -dx : dx);
  const auto ay = static_cast<int16_t>(dy < 0 ? -dy : dy);
  // Set: the minor coordinate grows along the drawing direction; clear: it shrinks.
  const bool minor_increases = (dx > 0) != (dy < 0);
  // Equal deltas (diagonals, the single point) take y as the major axis.
  const bool x_major = ax > ay;

  // Drawn from the endpoint with the smaller major coordinate.
  int16_t x, y, end;
  if (x_major) {
    if (dx > 0) x = x1, y = y1, end = x2;
    else x = x2, y = y2, end = x1;
  } else {
    if (dy > 0) x = x1, y = y1, end = y2;
    else x = x2, y = y2, end = y1;
  }
  int16_t& major = x_major ? x : y;
  int16_t& minor = x_major ? y : x;
  const int16_t major_delta = x_major ? ax : ay;
  const int16_t minor_delta = x_major ? ay : ax;

  auto e = static_cast<int16_t>(2 * minor_delta - major_delta);
  const auto straight = static_cast<int16_t>(2 * minor_delta);
  const auto diagonal = static_cast<int16_t>(2 * (minor_delta - major_delta));
  // The >= 0 test going up and the > 0 test going down both send an exact half to the larger row or
  // column, so the pixels are the same whichever endpoint comes first.
  while (major <= end) {
    plot_point(x, y, on);
    ++major;
    if (minor_increases) {
      if (e < 0) {
        e = static_cast<int16_t>(e + straight);
      } else {
        ++minor;
        e = static_cast<int16_t>(e + diagonal);
      }
    } else {
      if (e <= 0) {
        e = static_cast<int16_t>(e + straight);
      } else {
        --minor;
        e = static_cast<int16_t>(e + diagonal);
      }
    }
  }
}

void fill_block(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t on) {
  const int16_t first_byte = x1 / 8;
  const int16_t last_byte = x2 / 8;
  for (int y = y1; y <= y2; ++y) {
    const auto row = static_cast<int16_t>(y);
    if (first_byte == last_byte) {
      // Both columns in one byte: exactly the pixels x1 to x2 of the row, nothing else of the byte.
      for (int x = x1; x <= x2; ++x) plot_point(static_cast<int16_t>(x), row, on);
      continue;
    }
    // The edge bytes go pixel by pixel, so the pixels outside x1..x2 keep their values.
    for (int x = x1; x <= x1 - x1 % 8 + 7; ++x) plot_point(static_cast<int16_t>(x), row, on);
    for (int x = x2 - x2 % 8; x <= x2; ++x) plot_point(static_cast<int16_t>(x), row, on);
    // The bytes strictly between the edge bytes are stored whole, one store each.
    const auto start = static_cast<uint16_t>(row_offset(row) + first_byte + 1);
    for (int i = 0; i < last_byte - first_byte - 1; ++i) fill_byte(static_cast<uint16_t>(start + i), on);
  }
}

}  // namespace herc
