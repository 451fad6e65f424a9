// The BIOS keyboard: the type-ahead buffer and the shift flags, fed by a front-end or a test script.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

namespace pc {

// One buffered keystroke as the BIOS stores it: character code and scan code. An extended key
// (function, cursor and Alt keys) has character code 0.
struct Key {
  uint8_t ascii = 0;
  uint8_t scan = 0;
};

// Shift flag bits of INT 16h, AH = 02h.
inline constexpr uint8_t shift_right = 0x01;
inline constexpr uint8_t shift_left = 0x02;
inline constexpr uint8_t shift_ctrl = 0x04;
inline constexpr uint8_t shift_alt = 0x08;
inline constexpr uint8_t lock_scroll = 0x10;
inline constexpr uint8_t lock_num = 0x20;
inline constexpr uint8_t lock_caps = 0x40;
inline constexpr uint8_t lock_insert = 0x80;

// Scan codes of the extended keys the programs may see.
namespace scan {
inline constexpr uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F, f6 = 0x40, f10 = 0x44;
inline constexpr uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B, right = 0x4D;
inline constexpr uint8_t end = 0x4F, down = 0x50, page_down = 0x51, insert = 0x52, del = 0x53;
}  // namespace scan

// The scan code of the key that types this character on a US keyboard (0 where there is none).
uint8_t scan_code_for(uint8_t ascii);
// The scan code of Alt with this letter or digit, as the BIOS reports it (0 where there is none).
uint8_t alt_scan_code_for(uint8_t ascii);

class Keyboard {
 public:
  // The real BIOS buffer holds 15 keys; 0 means unbounded, for test scripts.
  explicit Keyboard(std::size_t capacity = 0) : capacity_(capacity) {}

  // Queues a key; false (the key dropped) when the buffer is full.
  bool push(Key key);
  bool push_char(uint8_t ascii) { return push(Key{ascii, scan_code_for(ascii)}); }
  bool push_extended(uint8_t scan_code) { return push(Key{0, scan_code}); }
  // Queues each character of text as a key; '\n' is typed as Enter (0Dh).
  void type(std::string_view text);

  std::optional<Key> try_pop();
  // Waits until a key arrives or `stop` becomes true (then returns nothing).
  std::optional<Key> wait_pop(const std::atomic<bool>& stop);
  void wake_waiters();
  std::size_t size() const;
  void set_capacity(std::size_t capacity);

  std::atomic<uint8_t> shift_flags{0};

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Key> keys_;
  std::size_t capacity_;
};

}  // namespace pc
