/*
 * Turns host key presses and typed text into the pairs of character and scan code a PC program
 * reads. key_for_press() sorts a press into a PC key, nothing, or a character left to the text
 * event, and keys_for_text() makes keys of UTF-8 text. For character, cursor and function keys Alt
 * is tested before Ctrl, so Alt decides when both are held. Keypad presses either go to the text
 * event or become cursor keys and take the same path as those.
 */
#include "host/common/host_keys.hpp"

#include "host/common/cp437.hpp"

namespace host {

namespace {

using Kind = PressResult::Kind;

PressResult key(uint8_t ascii, uint8_t scan) { return PressResult{Kind::key, pc::Key{ascii, scan}}; }
// Character 0 tells the program to look at the scan code instead.
PressResult extended(uint8_t scan) { return key(0, scan); }
PressResult nothing() { return PressResult{}; }
PressResult text() { return PressResult{Kind::text, {}}; }

// Scan codes of the cursor block in HostKey order from `up`, and with Ctrl held (0: no such key on
// the PC keyboard).
constexpr uint8_t cursor_scan[] = {pc::scan::up,   pc::scan::down,      pc::scan::left,      pc::scan::right,
                                   pc::scan::home, pc::scan::end,       pc::scan::page_up,   pc::scan::page_down,
                                   pc::scan::insert, pc::scan::del};
constexpr uint8_t ctrl_cursor_scan[] = {0, 0, 0x73, 0x74, 0x77, 0x75, 0x84, 0x76, 0, 0};
// The keypad keys 0-9 and "." as cursor keys (Num Lock off), as HostKey values; `other` for 5.
constexpr HostKey keypad_as_cursor[] = {HostKey::insert, HostKey::end,   HostKey::down,      HostKey::page_down,
                                        HostKey::left,   HostKey::other, HostKey::right,     HostKey::home,
                                        HostKey::up,     HostKey::page_up, HostKey::del};

// Only Alt and Ctrl combinations are settled here; a plain or shifted character is left to the
// text event, which carries what was really typed.
PressResult character_press(char symbol, const Modifiers& m) {
  const auto c = static_cast<uint8_t>(symbol);
  const bool letter = c >= 'a' && c <= 'z';
  if (m.alt) {
    if (m.ctrl) return nothing();
    // Scan code 0 means no Alt code was found, so - and = get their own tests below.
    if (uint8_t s = pc::alt_scan_code_for(c)) return extended(s);
    if (c == '-') return extended(0x82);
    if (c == '=') return extended(0x83);
    return nothing();
  }
  if (m.ctrl) {
    // Ctrl+C gives 'c' - 'a' + 1 = 3, with the scan code of the plain letter key.
    if (letter) return key(static_cast<uint8_t>(c - 'a' + 1), pc::scan_code_for(c));  // 01h-1Ah
    switch (c) {
      case '[': return key(0x1B, 0x1A);
      case '\\': return key(0x1C, 0x2B);
      case ']': return key(0x1D, 0x1B);
      case '6': return key(0x1E, 0x07);
      case '-': return key(0x1F, 0x0C);
      case '2': return key(0x00, 0x03);  // Ctrl-@: the NUL character
      case ' ': return key(0x20, 0x39);
      default: return nothing();
    }
  }
  return text();
}

PressResult cursor_press(HostKey k, const Modifiers& m) {
  // Both tables depend on HostKey listing up to del in their order: left has index 2, which gives
  // 73h with Ctrl.
  const auto i = static_cast<int>(k) - static_cast<int>(HostKey::up);
  if (m.alt) return nothing();
  if (m.ctrl) return ctrl_cursor_scan[i] ? extended(ctrl_cursor_scan[i]) : nothing();
  return extended(cursor_scan[i]);
}

PressResult function_press(HostKey k, const Modifiers& m) {
  const auto i = static_cast<uint8_t>(static_cast<int>(k) - static_cast<int>(HostKey::f1));
  if (i >= 10) return nothing();  // F11 and F12 are not on the PC keyboard
  // i is 0 for F1, so Alt+F3 gives 68h + 2 = 6Ah.
  if (m.alt) return extended(static_cast<uint8_t>(0x68 + i));
  if (m.ctrl) return extended(static_cast<uint8_t>(0x5E + i));
  if (m.left_shift || m.right_shift) return extended(static_cast<uint8_t>(0x54 + i));
  return extended(static_cast<uint8_t>(pc::scan::f1 + i));
}

}  // namespace

PressResult key_for_press(HostKey k, char symbol, const Modifiers& m) {
  const bool shift = m.left_shift || m.right_shift;
  switch (k) {
    case HostKey::other:
      return text();  // whatever it types, if anything, comes as text
    case HostKey::character:
      return character_press(symbol, m);
    case HostKey::enter:
    case HostKey::kp_enter:
      if (m.alt) return nothing();
      return m.ctrl ? key(0x0A, 0x1C) : key(0x0D, 0x1C);
    case HostKey::escape:
      // Held modifiers make no difference to this key.
      return key(0x1B, 0x01);
    case HostKey::backspace:
      if (m.alt) return nothing();
      return m.ctrl ? key(0x7F, 0x0E) : key(0x08, 0x0E);
    case HostKey::tab:
      if (m.alt || m.ctrl) return nothing();
      return shift ? extended(0x0F) : key(0x09, 0x0F);
    case HostKey::up: case HostKey::down: case HostKey::left: case HostKey::right:
    case HostKey::home: case HostKey::end: case HostKey::page_up: case HostKey::page_down:
    case HostKey::insert: case HostKey::del:
      return cursor_press(k, m);
    case HostKey::f1: case HostKey::f2: case HostKey::f3: case HostKey::f4: case HostKey::f5:
    case HostKey::f6: case HostKey::f7: case HostKey::f8: case HostKey::f9: case HostKey::f10:
    case HostKey::f11: case HostKey::f12:
      return function_press(k, m);
    default:
      break;
  }
  // The keypad: digits with Num Lock on (Shift inverts it), the cursor keys otherwise.
  if (m.num_lock != shift) return text();
  // Only kp_0 to kp_period get here, since kp_enter was handled above, so the index is 0 to 10.
  // Keypad 7 becomes Home, and with Ctrl held 77h.
  const HostKey as_cursor = keypad_as_cursor[static_cast<int>(k) - static_cast<int>(HostKey::kp_0)];
  return as_cursor == HostKey::other ? nothing() : cursor_press(as_cursor, m);
}

std::vector<pc::Key> keys_for_text(std::string_view utf8) {
  std::vector<pc::Key> keys;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    // The lead byte gives the length of the sequence; a byte that cannot lead one counts as 1, so
    // the loop always advances.
    const std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // Each following byte adds six bits: C3 A9 starts with 3, then (3 << 6) | 29h gives E9h. The
    // check against the size keeps a sequence cut off at the end from being read past it.
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    i += len;
    if (cp < 0x80) {
      if (cp >= 0x20 && cp < 0x7F) keys.push_back(pc::Key{static_cast<uint8_t>(cp), pc::scan_code_for(static_cast<uint8_t>(cp))});
      continue;  // control characters come as key presses, not text
    }
    const int code = cp437_from_codepoint(cp);
    // Drops -1, for a character outside the set, and also 0, which would make a key with neither
    // character nor scan code.
    if (code > 0) keys.push_back(pc::Key{static_cast<uint8_t>(code), 0});
  }
  return keys;
}

// The Insert state is passed separately because Modifiers has no field for it.
uint8_t shift_flags_for(const Modifiers& m, bool insert_on) {
  uint8_t flags = 0;
  if (m.right_shift) flags |= pc::shift_right;
  if (m.left_shift) flags |= pc::shift_left;
  if (m.ctrl) flags |= pc::shift_ctrl;
  if (m.alt) flags |= pc::shift_alt;
  if (m.scroll_lock) flags |= pc::lock_scroll;
  if (m.num_lock) flags |= pc::lock_num;
  if (m.caps_lock) flags |= pc::lock_caps;
  if (insert_on) flags |= pc::lock_insert;
  return flags;
}

}  // namespace host
