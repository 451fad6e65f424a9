#include "host/terminal/kitty_keys.hpp"

#include <string_view>

#include "host/common/cp437.hpp"

namespace host {

namespace {

ParsedKey key_of(uint8_t ascii, uint8_t scan) { return ParsedKey::of_key(pc::Key{ascii, scan}); }
ParsedKey extended(uint8_t scan) { return key_of(0, scan); }

// The character a US keyboard types with Shift held, for reports without the shifted form.
uint8_t us_shifted(uint8_t c) {
  constexpr std::string_view plain = "`1234567890-=[]\\;',./";
  constexpr std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?";
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  auto i = plain.find(static_cast<char>(c));
  return i == std::string_view::npos ? c : static_cast<uint8_t>(shifted[i]);
}

// Keys of the numeric keypad and other keys that the protocol numbers in the private-use area.
std::optional<ParsedKey> private_use_key(int code) {
  if (code >= 57399 && code <= 57408) return key_of(static_cast<uint8_t>('0' + code - 57399), 0);
  switch (code) {
    case 57409: return key_of('.', 0);
    case 57410: return key_of('/', 0);
    case 57411: return key_of('*', 0);
    case 57412: return key_of('-', 0);
    case 57413: return key_of('+', 0);
    case 57414: return key_of(0x0D, 0x1C);  // keypad Enter
    case 57415: return key_of('=', 0);
    case 57416: return key_of(',', 0);
    case 57417: return extended(pc::scan::left);
    case 57418: return extended(pc::scan::right);
    case 57419: return extended(pc::scan::up);
    case 57420: return extended(pc::scan::down);
    case 57421: return extended(pc::scan::page_up);
    case 57422: return extended(pc::scan::page_down);
    case 57423: return extended(pc::scan::home);
    case 57424: return extended(pc::scan::end);
    case 57425: return extended(pc::scan::insert);
    case 57426: return extended(pc::scan::del);
    default: return std::nullopt;  // lock keys, media keys, F13 and up: not on the PC keyboard
  }
}

}  // namespace

std::optional<ParsedKey> kitty_key_press(int code, int shifted, int modifiers, char32_t text) {
  const bool shift = modifiers & kitty::mod_shift, alt = modifiers & kitty::mod_alt,
             ctrl = modifiers & kitty::mod_ctrl;
  if (code >= 57344 && code <= 63743) {
    auto k = private_use_key(code);
    if (k && text && !ctrl && !alt) k->key.ascii = static_cast<uint8_t>(text < 0x80 ? text : k->key.ascii);
    return k;
  }
  switch (code) {
    case 13: return key_of(ctrl ? 0x0A : 0x0D, 0x1C);
    case 27: return key_of(0x1B, 0x01);
    case 9: return shift ? extended(0x0F) : key_of(0x09, 0x0F);  // Shift-Tab is the back-tab key
    case 8: case 127: return key_of(ctrl ? 0x7F : 0x08, 0x0E);
    default: break;
  }
  if (ctrl && !alt) {
    if (code == ']') return ParsedKey::of(ParsedKey::Kind::quit);
    if (code == '\\') return ParsedKey::of(ParsedKey::Kind::stand_in);
    if (code == 'z') return ParsedKey::of(ParsedKey::Kind::suspend);
    if (code >= 'a' && code <= 'z') return key_of(static_cast<uint8_t>(code & 0x1F), pc::scan_code_for(static_cast<uint8_t>(code)));
    if (code == '[') return key_of(0x1B, 0x1A);
    return std::nullopt;  // the PC gives no code for Ctrl with the other keys
  }
  if (alt) {
    if (code < 0x80) {
      if (uint8_t scan = pc::alt_scan_code_for(static_cast<uint8_t>(code))) return extended(scan);
    }
    return std::nullopt;
  }
  // A character key: the text it typed when reported, else the key and its shifted form.
  char32_t ch = text;
  if (!ch) {
    ch = static_cast<char32_t>(code);
    bool upper = shift != ((modifiers & kitty::mod_caps_lock) && code >= 'a' && code <= 'z');
    if (upper) ch = shifted > 0 ? static_cast<char32_t>(shifted) : (code < 0x80 ? us_shifted(static_cast<uint8_t>(code)) : ch);
  }
  if (ch >= 0x20 && ch < 0x7F) return key_of(static_cast<uint8_t>(ch), pc::scan_code_for(static_cast<uint8_t>(ch)));
  int cp = cp437_from_codepoint(ch);
  if (cp > 0) return key_of(static_cast<uint8_t>(cp), 0);
  return std::nullopt;
}

}  // namespace host
