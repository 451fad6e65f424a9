// The web page's keys: a browser's key names become the host keys the PC keyboard's mapping takes.
#include <gtest/gtest.h>

#include "host/web/dom_keys.hpp"

namespace {

using host::HostKey;

TEST(WebKeys, KeyPlacesBecomeHostKeys) {
  struct Case {
    const char* code;
    HostKey key;
    char symbol;
  } cases[] = {
      {"KeyA", HostKey::character, 'a'},      {"KeyZ", HostKey::character, 'z'},
      {"Digit0", HostKey::character, '0'},    {"Digit9", HostKey::character, '9'},
      {"Minus", HostKey::character, '-'},     {"Backslash", HostKey::character, '\\'},
      {"Space", HostKey::character, ' '},     {"Enter", HostKey::enter, 0},
      {"NumpadEnter", HostKey::kp_enter, 0},  {"Backspace", HostKey::backspace, 0},
      {"Tab", HostKey::tab, 0},               {"Escape", HostKey::escape, 0},
      {"ArrowLeft", HostKey::left, 0},        {"PageDown", HostKey::page_down, 0},
      {"Insert", HostKey::insert, 0},         {"Delete", HostKey::del, 0},
      {"F1", HostKey::f1, 0},                 {"F3", HostKey::f3, 0},
      {"F10", HostKey::f10, 0},               {"F12", HostKey::f12, 0},
      {"Numpad0", HostKey::kp_0, 0},          {"Numpad5", HostKey::kp_5, 0},
      {"NumpadDecimal", HostKey::kp_period, 0},
      // Keys the PC keyboard has no place for, and names that only look like a key's.
      {"F13", HostKey::other, 0},             {"F0", HostKey::other, 0},
      {"ShiftLeft", HostKey::other, 0},       {"IntlBackslash", HostKey::other, 0},
      {"Key", HostKey::other, 0},             {"KeyAB", HostKey::other, 0},
      {"Keya", HostKey::other, 0},            {"", HostKey::other, 0},
  };
  for (const Case& c : cases) {
    const host::DomKey k = host::dom_key(c.code);
    EXPECT_EQ(k.key, c.key) << c.code;
    EXPECT_EQ(k.symbol, c.symbol) << c.code;
  }
}

TEST(WebKeys, TheTextOfAKeyIsOneCharacterOrNone) {
  struct Case {
    const char* key;
    char32_t text;
  } cases[] = {
      {"a", U'a'}, {"@", U'@'}, {"\xC3\xA9", U'\u00E9'}, {"\xE2\x82\xAC", U'\u20AC'},
      {"\xF0\x9F\x98\x80", U'\U0001F600'},
      {"Shift", 0}, {"Dead", 0}, {"", 0}, {"ab", 0},
      {"\xC3", 0},          // cut short
      {"\xC3\x28", 0},      // not a continuation byte
      {"\x80", 0},          // a continuation byte alone
  };
  for (const Case& c : cases) EXPECT_EQ(host::dom_key_text(c.key), c.text) << c.key;
}

}  // namespace
