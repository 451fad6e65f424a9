// The Hercules display driver: adapter control and pages, text output, raster.
#pragma once

#include <cstdint>

#include "pc/screen_geometry.hpp"

namespace herc {

inline constexpr uint16_t page0_seg = 0xB000;
inline constexpr uint16_t page1_seg = 0xB800;
inline constexpr uint16_t text_seg = 0xB000;  // the text buffer is the memory of page 0
inline constexpr uint16_t page_bytes = pc::graphics_page_bytes;
inline constexpr int16_t max_x = pc::graphics_width - 1;   // 719
inline constexpr int16_t max_y = pc::graphics_height - 1;  // 347

inline constexpr uint8_t text_attribute_table[6] = {0x07, 0x70, 0x01, 0x87, 0xF0, 0x81};
// Callers pass the 16-bit word that begins at a table entry, so its high byte is the next entry;
// only the low byte is ever stored.
constexpr uint16_t attribute_word(int entry) {
  return static_cast<uint16_t>(text_attribute_table[entry] | (text_attribute_table[entry + 1] << 8));
}
inline constexpr uint16_t attr_normal = attribute_word(0);     // 7007h, stores 07h
inline constexpr uint16_t attr_reverse = attribute_word(1);    // 0170h, stores 70h
inline constexpr uint16_t attr_underline = attribute_word(2);  // 8701h, stores 01h

inline constexpr uint8_t graphics_crtc_table[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                                    0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
inline constexpr uint8_t text_crtc_table[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06,
                                                0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};

extern uint16_t shown_page;  // segment of the page on the screen
extern uint16_t draw_page;   // segment of the page the raster writes into

void init_pages();
// herc_present and set_draw_page, like fill_byte, draw_line and fill_block below, are called by no
// program here: they are the driver's interface as the driver is described, kept whole and tested.
uint16_t herc_present();
void blank_display();
void show_page(uint16_t seg);
void set_draw_page(uint16_t seg);
void clear_page(uint16_t seg);
void graphics_mode();
void text_mode();

void clear_text_screen();
void set_cursor(int16_t column, int16_t row);
// Stores the zero-terminated text with the low byte of attribute into consecutive cells.
void write_text(int16_t column, int16_t row, const char* text, uint16_t attribute);

// The raster draws into the page at draw_page. The word on lights a pixel when its low byte is
// nonzero and darkens it when the low byte is zero; its high byte is never looked at. Only plot_point
// is called by a program; the other three complete the driver's interface (see herc_present).
void plot_point(int16_t x, int16_t y, uint16_t on);
// Stores FFh (on) or 00h (off) into the one byte at offset of the page.
void fill_byte(uint16_t offset, uint16_t on);
// Sets or clears the pixels of the line between the two points, both endpoints included: at every
// step of the longer axis the other coordinate of the exact line, rounded to the nearest, a half to
// the larger.
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t on);
// Sets or clears every pixel with x1 <= x <= x2 and y1 <= y <= y2; nothing when y1 > y2. Whole bytes
// between the left and right edge bytes are stored with fill_byte.
void fill_block(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t on);

}  // namespace herc
