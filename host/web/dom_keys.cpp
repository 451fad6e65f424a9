/*
 * Turns the two strings of a browser key event into what the front-end's key_press works with. One
 * lookup takes the physical key's name and tries two fixed tables, then the regular name patterns,
 * and falls back to a default DomKey. The other decodes the typed text as a single UTF-8
 * character, and its 0 makes key_press refuse a text key. Neither keeps state, so call order is
 * free.
 */
#include "host/web/dom_keys.hpp"

#include <array>
#include <utility>

namespace host {

namespace {

constexpr std::array<std::pair<std::string_view, HostKey>, 16> named = {{
    {"Enter", HostKey::enter},         {"NumpadEnter", HostKey::kp_enter}, {"Escape", HostKey::escape},
    {"Backspace", HostKey::backspace}, {"Tab", HostKey::tab},              {"ArrowUp", HostKey::up},
    {"ArrowDown", HostKey::down},      {"ArrowLeft", HostKey::left},       {"ArrowRight", HostKey::right},
    {"Home", HostKey::home},           {"End", HostKey::end},              {"PageUp", HostKey::page_up},
    {"PageDown", HostKey::page_down},  {"Insert", HostKey::insert},        {"Delete", HostKey::del},
    {"NumpadDecimal", HostKey::kp_period},
}};

// The keys of the main block that type punctuation, by their unshifted character on a US keyboard.
constexpr std::array<std::pair<std::string_view, char>, 12> punctuation = {{
    {"Minus", '-'},     {"Equal", '='},     {"BracketLeft", '['}, {"BracketRight", ']'},
    {"Backslash", '\\'}, {"Semicolon", ';'}, {"Quote", '\''},      {"Backquote", '`'},
    {"Comma", ','},     {"Period", '.'},    {"Slash", '/'},       {"Space", ' '},
}};

bool digit(char c) { return c >= '0' && c <= '9'; }

// Relies on the HostKey enumerators from `first` on being consecutive and in ascending order;
// reordering kp_0 to kp_9 or f1 to f12 would break the results.
HostKey offset(HostKey first, int n) { return static_cast<HostKey>(static_cast<int>(first) + n); }

}  // namespace

DomKey dom_key(std::string_view code) {
  for (const auto& [name, key] : named)
    if (code == name) return DomKey{key, 0};
  for (const auto& [name, c] : punctuation)
    if (code == name) return DomKey{HostKey::character, c};
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return DomKey{HostKey::character, static_cast<char>(code[3] - 'A' + 'a')};
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && digit(code[5])) return DomKey{HostKey::character, code[5]};
  if (code.size() == 7 && code.substr(0, 6) == "Numpad" && digit(code[6])) return DomKey{offset(HostKey::kp_0, code[6] - '0'), 0};
  // The size test comes first so that no index runs past the end; "F12" gives n = 12 and so f1 +
  // 11, while "F13" falls through to the default key.
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F' && digit(code[1]) && (code.size() == 2 || digit(code[2]))) {
    const int n = code.size() == 2 ? code[1] - '0' : (code[1] - '0') * 10 + (code[2] - '0');
    if (n >= 1 && n <= 12) return DomKey{offset(HostKey::f1, n - 1), 0};
  }
  return DomKey{};
}

char32_t dom_key_text(std::string_view key) {
  if (key.empty()) return 0;
  // Unsigned, because a plain char may be signed and a lead byte such as 0xC3 would then pass as
  // below 0x80.
  const auto b = static_cast<unsigned char>(key[0]);
  const std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || key.size() != len) return 0;  // a key's name, such as "Shift", is several characters
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if ((c & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3, then (3 << 6) | 0x29 gives 0xE9.
    cp = (cp << 6) | (c & 0x3F);
  }
  return cp;
}

}  // namespace host
