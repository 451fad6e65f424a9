// Key reports of the kitty keyboard protocol (CSI code ; modifiers u) as the keys of the PC keyboard.
#pragma once

#include <optional>

#include "host/terminal/key_parser.hpp"

namespace host {

// The protocol's codes for keys that have no character.
namespace kitty {
inline constexpr int left_shift = 57441, left_control = 57442, left_alt = 57443;
inline constexpr int right_shift = 57447, right_control = 57448, right_alt = 57449;
inline constexpr int iso_level3_shift = 57453;  // AltGr on many layouts: the right Alt key
// Modifier bits of a report (the modifiers field minus one).
inline constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4, mod_caps_lock = 64;
inline constexpr int event_press = 1, event_repeat = 2, event_release = 3;
}  // namespace kitty

// A key press reported as CSI code[:shifted] ; modifiers ; text u, as the PC keyboard gives it:
// a buffered key, or Ctrl-] (quit), Ctrl-\ (the Shift stand-in), Ctrl-Z (suspend); nothing for keys the PC lacks.
// `shifted` is the shifted form of the key (0 if not reported), `text` the first character the key
// typed (0 if not reported).
std::optional<ParsedKey> kitty_key_press(int code, int shifted, int modifiers, char32_t text);

}  // namespace host
