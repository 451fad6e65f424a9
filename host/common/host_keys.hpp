// The PC keyboard from the host's: key presses and typed text of the window or the web page become
// the PC keys the programs read, and the held modifier keys the BIOS shift flags. Independent of the
// window library and of the browser.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/keyboard.hpp"

namespace host {

// Keys of the host keyboard, as the window or the page reports them.
enum class HostKey : uint8_t {
  other,      // any other key: it may type a character through the text event
  character,  // a key that types a character; `symbol` is its unshifted ASCII character
  enter, escape, backspace, tab,
  up, down, left, right, home, end, page_up, page_down, insert, del,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  kp_0, kp_1, kp_2, kp_3, kp_4, kp_5, kp_6, kp_7, kp_8, kp_9, kp_period, kp_enter,
};

struct Modifiers {
  bool left_shift = false, right_shift = false;
  bool ctrl = false, alt = false;
  bool caps_lock = false, num_lock = false, scroll_lock = false;
};

// What a key press gives the PC keyboard.
struct PressResult {
  enum class Kind {
    none,  // nothing: the press has no PC key
    key,   // `key`
    text,  // the character comes with the window's text event for this press
  } kind = Kind::none;
  pc::Key key{};
};

PressResult key_for_press(HostKey key, char symbol, const Modifiers& mods);

// The keys that type this UTF-8 text; characters outside code page 437 are dropped.
std::vector<pc::Key> keys_for_text(std::string_view utf8);

// The INT 16h shift flags: right Shift, left Shift, Ctrl, Alt held; Scroll, Num, Caps Lock and the
// Insert state on.
uint8_t shift_flags_for(const Modifiers& mods, bool insert_on);

}  // namespace host
