// The Hercules Graphics Card: its ports and what its registers make the monitor show.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "pc/change_signal.hpp"
#include "pc/port_device.hpp"

namespace pc {

inline constexpr uint16_t herc_crtc_index_port = 0x3B4;
inline constexpr uint16_t herc_crtc_data_port = 0x3B5;
inline constexpr uint16_t herc_mode_port = 0x3B8;
inline constexpr uint16_t herc_status_port = 0x3BA;
inline constexpr uint16_t herc_config_port = 0x3BF;

// Mode control bits.
inline constexpr uint8_t mode_graphics = 0x02;
inline constexpr uint8_t mode_video_on = 0x08;
inline constexpr uint8_t mode_blink = 0x20;
inline constexpr uint8_t mode_page1 = 0x80;
// Configuration switch bits.
inline constexpr uint8_t config_allow_graphics = 0x01;
inline constexpr uint8_t config_enable_page1 = 0x02;

// What the monitor shows at one moment, derived from the card's registers alone.
struct DisplayState {
  enum class Kind { blank, text, graphics };
  Kind kind = Kind::blank;
  // Text: cells and character height in scan lines. Graphics: pixels.
  int columns = 0, rows = 0, char_height = 0;
  int width = 0, height = 0;
  uint16_t start_address = 0;  // R12/R13: first word (text) or byte pair (graphics) shown
  uint16_t page_offset = 0;    // graphics: 0000h for page 0 (B000h), 8000h for page 1 (B800h)
  bool blink_enabled = false;  // text: attribute bit 7 blinks instead of brightening the background
  bool cursor_visible = false;
  int cursor_column = 0, cursor_row = 0;
  int cursor_start = 0, cursor_end = 0;  // scan lines of the cursor within a cell
  bool operator==(const DisplayState&) const = default;
};

class HerculesCard final : public PortDevice {
 public:
  // Video memory: the 64 KB at B0000h-BFFFFh, page 0 (the text buffer) and page 1.
  static constexpr uint32_t memory_size = 0x10000;

  // The card as the system leaves it: 80 x 25 text, a blank screen. Memory writes and register
  // changes are told to `changes`, which publishes the count of writes.
  explicit HerculesCard(ChangeSignal& changes);

  uint8_t memory(uint32_t offset) const { return memory_[offset & 0xFFFF].load(std::memory_order_relaxed); }
  // A write by the processor: counted, so that a front-end can tell whether anything changed.
  void write_memory(uint32_t offset, uint8_t value) {
    memory_[offset & 0xFFFF].store(value, std::memory_order_relaxed);
    changes_.counted_change(writes_, 1);
  }
  // Two bytes at offset and offset + 1 (within the 64 KB), counted as two writes and told once.
  void write_memory_pair(uint32_t offset, uint8_t low, uint8_t high) {
    memory_[offset & 0xFFFF].store(low, std::memory_order_relaxed);
    memory_[(offset + 1) & 0xFFFF].store(high, std::memory_order_relaxed);
    changes_.counted_change(writes_, 2);
  }
  // Sets a byte without counting it (tests prepare memory this way).
  void set_memory(uint32_t offset, uint8_t value) { memory_[offset & 0xFFFF].store(value, std::memory_order_relaxed); }
  // The program's thread: every write so far.
  uint64_t memory_writes() const { return writes_.count(); }
  // Any thread: the writes as last published. A front-end that sees a new count also sees the bytes
  // written before it (the bytes are stored before the count is published with release).
  uint64_t shown_memory_writes() const { return writes_.shown(); }

  uint8_t port_in(uint16_t port) override;
  void port_out(uint16_t port, uint8_t value) override;

  // Register contents, as the ports last set them.
  uint8_t mode() const { return mode_.load(std::memory_order_relaxed); }
  uint8_t config() const { return config_.load(std::memory_order_relaxed); }
  uint8_t crtc(int reg) const { return crtc_[reg].load(std::memory_order_relaxed); }
  uint8_t crtc_index() const { return index_.load(std::memory_order_relaxed); }
  // The BIOS keeps the hardware cursor in R14/R15 without going through the program's port trace.
  void set_crtc(int reg, uint8_t value) {
    crtc_[reg].store(value, std::memory_order_relaxed);
    changes_.notify();
  }

  DisplayState display() const;

  // The vertical retrace bit (bit 7 of 3BAh) is set during `retrace_length` of every
  // `retrace_period` status reads, starting `retrace_phase` reads in. A card without the bit (a plain
  // monochrome adapter) has `retrace_period` 0.
  uint32_t retrace_period = 64;
  uint32_t retrace_length = 4;
  uint32_t retrace_phase = 8;
  uint64_t status_reads() const { return status_reads_; }

 private:
  void store_register(uint16_t port, uint8_t value);

  ChangeSignal& changes_;
  std::array<std::atomic<uint8_t>, memory_size> memory_{};
  SharedCount writes_;
  std::atomic<uint8_t> mode_{0x28};
  std::atomic<uint8_t> config_{0x00};
  std::atomic<uint8_t> index_{0};
  std::array<std::atomic<uint8_t>, 18> crtc_{};
  uint64_t status_reads_ = 0;
};

}  // namespace pc
