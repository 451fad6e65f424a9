#include "pc/hercules_card.hpp"

namespace pc {

namespace {
// The 80 x 25 text mode the system leaves the card in before the program starts.
constexpr uint8_t boot_text_crtc[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06,
                                        0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
}  // namespace

HerculesCard::HerculesCard(ChangeSignal& changes) : changes_(changes) {
  changes_.publish_with_changes(writes_);
  // Relaxed: no other thread sees the card before it is made (a sequentially consistent store is a
  // locked instruction, 64 K of them a noticeable part of a short run's start).
  for (int r = 0; r < 12; ++r) crtc_[r].store(boot_text_crtc[r], std::memory_order_relaxed);
  // DOS left a cleared 80 x 25 text screen: blanks in the normal attribute.
  for (uint32_t i = 0; i < memory_size; i += 2) {
    memory_[i].store(0x20, std::memory_order_relaxed);
    memory_[i + 1].store(0x07, std::memory_order_relaxed);
  }
}

uint8_t HerculesCard::port_in(uint16_t port) {
  if (port == herc_status_port) {
    uint64_t n = status_reads_++;
    bool retrace = retrace_period != 0 &&
                   (n + retrace_period - retrace_phase % retrace_period) % retrace_period < retrace_length;
    // Bits 0 (horizontal retrace) and 3 (video dot) are not modelled; bit 7 is the vertical retrace.
    return retrace ? 0x80 : 0x00;
  }
  if (port == herc_crtc_data_port) {
    uint8_t reg = index_.load();
    // Only the cursor and light pen registers of the 6845 can be read back.
    return (reg >= 14 && reg <= 17) ? crtc_[reg].load() : 0xFF;
  }
  return 0xFF;  // write-only registers read as an open bus
}

void HerculesCard::port_out(uint16_t port, uint8_t value) {
  store_register(port, value);
  changes_.notify();
}

void HerculesCard::store_register(uint16_t port, uint8_t value) {
  switch (port) {
    case herc_crtc_index_port:
      index_.store(value & 0x1F);
      break;
    case herc_crtc_data_port: {
      uint8_t reg = index_.load();
      if (reg < 16) crtc_[reg].store(value);  // R16/R17 (light pen) are read-only
      break;
    }
    case herc_mode_port:
      mode_.store(value);
      break;
    case herc_config_port:
      config_.store(value);
      break;
    default:
      break;
  }
}

DisplayState HerculesCard::display() const {
  DisplayState d;
  uint8_t m = mode();
  uint8_t c = config();
  if (!(m & mode_video_on)) return d;  // video off: a black screen
  int char_height = (crtc(9) & 0x1F) + 1;
  d.start_address = static_cast<uint16_t>(((crtc(12) & 0x3F) << 8) | crtc(13));
  // The mode control graphics bit only takes effect when the configuration switch allows it, and
  // page 1 only when the switch enables the second 32 KB.
  bool graphics = (m & mode_graphics) && (c & config_allow_graphics);
  if (graphics) {
    d.kind = DisplayState::Kind::graphics;
    d.width = crtc(1) * 16;  // 16 pixels (two bytes) per character position
    d.height = crtc(6) * char_height;
    d.char_height = char_height;
    d.page_offset = ((m & mode_page1) && (c & config_enable_page1)) ? 0x8000 : 0x0000;
    return d;
  }
  d.kind = DisplayState::Kind::text;
  d.columns = crtc(1);
  d.rows = crtc(6);
  d.char_height = char_height;
  d.blink_enabled = (m & mode_blink) != 0;
  d.cursor_start = crtc(10) & 0x1F;
  d.cursor_end = crtc(11) & 0x1F;
  bool cursor_off = (crtc(10) & 0x60) == 0x20;
  int address = (((crtc(14) & 0x3F) << 8) | crtc(15)) - d.start_address;
  if (!cursor_off && d.columns > 0 && address >= 0 && address < d.columns * d.rows) {
    d.cursor_visible = true;
    d.cursor_column = address % d.columns;
    d.cursor_row = address / d.columns;
  }
  return d;
}

}  // namespace pc
