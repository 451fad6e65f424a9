/*
 * Turns characters into US keyboard scan codes and passes keys through a queue from the threads
 * that type them to the one that reads them. The mutex guards the queue and its capacity, and
 * wait_pop sleeps on a condition variable that push and wake_waiters signal.
 */
#include "pc/keyboard.hpp"

#include <cctype>

namespace pc {

namespace {
// Scan codes of the main block of a US keyboard, by the unshifted character.
constexpr std::string_view row_digits = "1234567890-=";  // 02h..0Dh
constexpr std::string_view row_q = "qwertyuiop[]";       // 10h..1Bh
constexpr std::string_view row_a = "asdfghjkl;'`";       // 1Eh..29h
constexpr std::string_view row_z = "zxcvbnm,./";         // 2Ch..35h
constexpr std::string_view shifted_digits = "!@#$%^&*()_+";
constexpr std::string_view shifted_q = "QWERTYUIOP{}";
constexpr std::string_view shifted_a = "ASDFGHJKL:\"~";
constexpr std::string_view shifted_z = "ZXCVBNM<>?";

// The index in the row is added to the row's first scan code: 'e' is at 2 in row_q, giving 10h + 2
// = 12h. Both strings of a row must keep the same key order, so that 'E' gives 12h too.
uint8_t find_in_rows(uint8_t c, std::string_view plain, std::string_view shifted, uint8_t first) {
  auto i = plain.find(static_cast<char>(c));
  if (i == std::string_view::npos) i = shifted.find(static_cast<char>(c));
  return i == std::string_view::npos ? 0 : static_cast<uint8_t>(first + i);
}
}  // namespace

uint8_t scan_code_for(uint8_t c) {
  switch (c) {
    case 0x1B: return 0x01;
    case 0x08: return 0x0E;
    case 0x09: return 0x0F;
    case 0x0D: return 0x1C;
    case ' ': return 0x39;
    case '\\': case '|': return 0x2B;
    default: break;
  }
  // 03h becomes 'c' and gives 2Eh. 08h, 09h and 0Dh never get here: the switch has taken them as
  // Backspace, Tab and Enter.
  if (c >= 0x01 && c <= 0x1A) return scan_code_for(static_cast<uint8_t>('a' + c - 1));  // Ctrl-letter
  if (uint8_t s = find_in_rows(c, row_digits, shifted_digits, 0x02)) return s;
  if (uint8_t s = find_in_rows(c, row_q, shifted_q, 0x10)) return s;
  if (uint8_t s = find_in_rows(c, row_a, shifted_a, 0x1E)) return s;
  return find_in_rows(c, row_z, shifted_z, 0x2C);
}

uint8_t alt_scan_code_for(uint8_t c) {
  c = static_cast<uint8_t>(std::tolower(c));
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x78 + (c - '1'));  // Alt-1..Alt-9
  if (c == '0') return 0x81;
  if (c >= 'a' && c <= 'z') return scan_code_for(c);  // Alt-letter reports the letter's scan code
  return 0;
}

bool Keyboard::push(Key key) {
  {
    std::lock_guard lock(mutex_);
    if (capacity_ != 0 && keys_.size() >= capacity_) return false;
    keys_.push_back(key);
  }
  ready_.notify_all();
  return true;
}

void Keyboard::type(std::string_view text) {
  for (char ch : text) push_char(ch == '\n' ? 0x0D : static_cast<uint8_t>(ch));
}

std::optional<Key> Keyboard::try_pop() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

std::optional<Key> Keyboard::wait_pop(const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  // A queued key wins over `stop`: nothing is returned only when the queue is empty.
  ready_.wait(lock, [&] { return !keys_.empty() || stop.load(); });
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

// Set the stop flag before calling this. Passing through the mutex means a waiter has either yet
// to test the flag or is already asleep; without it the signal could fall between its test and its
// sleep and be lost.
void Keyboard::wake_waiters() {
  { std::lock_guard lock(mutex_); }
  ready_.notify_all();
}

std::size_t Keyboard::size() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

void Keyboard::set_capacity(std::size_t capacity) {
  std::lock_guard lock(mutex_);
  // Keys already queued beyond a lower capacity stay; push refuses new ones until there is room.
  capacity_ = capacity;
}

}  // namespace pc
