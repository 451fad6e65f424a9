// Switching the card between text and graphics, and the two graphics pages.
#include "herc/herc.hpp"
#include "pc/pc.hpp"

namespace herc {

uint16_t shown_page = 0;
uint16_t draw_page = 0;

namespace {
constexpr uint16_t crtc_index_port = 0x3B4;
constexpr uint16_t crtc_data_port = 0x3B5;
constexpr uint16_t mode_port = 0x3B8;
constexpr uint16_t status_port = 0x3BA;
constexpr uint16_t config_port = 0x3BF;

void program_crtc(const uint8_t (&table)[12]) {
  for (uint8_t r = 0; r < 12; ++r) {
    pc::out_byte(crtc_index_port, r);
    pc::out_byte(crtc_data_port, table[r]);
  }
}
}  // namespace

void init_pages() {
  shown_page = page0_seg;
  draw_page = page0_seg;
}

uint16_t herc_present() {
  if ((pc::bios_equipment() & 0x30) != 0x30) return 0;  // the system did not start in monochrome
  // Any single read with the vertical retrace bit set will do; a plain monochrome adapter never sets it.
  for (int i = 0; i < 2048; ++i)
    if (pc::in_byte(status_port) & 0x80) return 1;
  return 0;
}

void blank_display() { pc::out_byte(mode_port, 0x02); }

void show_page(uint16_t seg) {
  pc::out_byte(mode_port, seg == page0_seg ? 0x0A : 0x8A);
  shown_page = seg;
}

void set_draw_page(uint16_t seg) { draw_page = seg; }

void clear_page(uint16_t seg) {
  bool shown = seg == shown_page;
  if (shown) blank_display();
  // 16,383 words: the last two bytes (7FFEh, 7FFFh) belong to no displayed row and keep their value.
  for (uint16_t i = 0; i < 0x3FFF; ++i) pc::write_word(seg, static_cast<uint16_t>(i * 2), 0x0000);
  if (shown) show_page(seg);
}

void graphics_mode() {
  pc::out_byte(config_port, 0x03);
  blank_display();
  program_crtc(graphics_crtc_table);
  clear_page(page0_seg);
  clear_page(page1_seg);
}

void text_mode() {
  pc::out_byte(config_port, 0x00);
  pc::out_byte(mode_port, 0x00);
  program_crtc(text_crtc_table);
  clear_text_screen();
  pc::out_byte(mode_port, 0x28);
}

}  // namespace herc
