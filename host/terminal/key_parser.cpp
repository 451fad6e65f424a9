#include "host/terminal/key_parser.hpp"

#include <cstdlib>

#include "host/common/cp437.hpp"
#include "host/terminal/kitty_keys.hpp"

namespace host {

namespace {

constexpr uint8_t quit_byte = 0x1D;      // Ctrl-]: leaves the emulator at once; the programs never see it
constexpr uint8_t stand_in_byte = 0x1C;  // Ctrl-\: the Shift stand-in
constexpr uint8_t suspend_byte = 0x1A;   // Ctrl-Z: job control, as the terminal's own would do
constexpr std::size_t max_reply = 4096;  // a longer unfinished string is not a reply of ours
constexpr int max_string_waits = 30;      // quiet spells an unfinished reply may wait for its end

// Held modifier keys, one bit each, so that releasing one of two held Ctrl keys keeps Ctrl down.
constexpr uint8_t held_left_shift = 0x01, held_right_shift = 0x02, held_left_ctrl = 0x04,
                  held_right_ctrl = 0x08, held_left_alt = 0x10, held_right_alt = 0x20;

uint8_t held_bit(int code) {
  switch (code) {
    case kitty::left_shift: return held_left_shift;
    case kitty::right_shift: return held_right_shift;
    case kitty::left_control: return held_left_ctrl;
    case kitty::right_control: return held_right_ctrl;
    case kitty::left_alt: return held_left_alt;
    case kitty::right_alt: case kitty::iso_level3_shift: return held_right_alt;
    default: return 0;
  }
}

uint8_t pc_flags(uint8_t held) {
  uint8_t f = 0;
  if (held & held_right_shift) f |= pc::shift_right;
  if (held & held_left_shift) f |= pc::shift_left;
  if (held & (held_left_ctrl | held_right_ctrl)) f |= pc::shift_ctrl;
  if (held & (held_left_alt | held_right_alt)) f |= pc::shift_alt;
  return f;
}

ParsedKey key_event(pc::Key k) { return ParsedKey::of_key(k); }
ParsedKey extended(uint8_t scan) { return key_event(pc::Key{0, scan}); }

// The PC key for the final byte of a cursor-key sequence (ESC [ A, ESC O H, ...), scan 0 if none.
uint8_t cursor_scan(char final) {
  switch (final) {
    case 'A': return pc::scan::up;
    case 'B': return pc::scan::down;
    case 'C': return pc::scan::right;
    case 'D': return pc::scan::left;
    case 'H': return pc::scan::home;
    case 'F': return pc::scan::end;
    case 'P': return 0x3B;  // F1..F4 as ESC O P..S
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    case 'Z': return 0x0F;  // Shift-Tab
    default: return 0;
  }
}

// The PC key for ESC [ n ~.
uint8_t tilde_scan(int n) {
  switch (n) {
    case 1: case 7: return pc::scan::home;
    case 2: return pc::scan::insert;
    case 3: return pc::scan::del;
    case 4: case 8: return pc::scan::end;
    case 5: return pc::scan::page_up;
    case 6: return pc::scan::page_down;
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(0x3B + n - 11);  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(0x40 + n - 17);  // F6-F10
    default: return 0;
  }
}
constexpr int tilde_f12 = 24;

// A plain byte from the terminal as a PC key.
pc::Key plain_key(uint8_t b) {
  if (b == 0x7F) return pc::Key{0x08, 0x0E};  // the Backspace key of most terminals
  return pc::Key{b, pc::scan_code_for(b)};
}

// Parameters of a control sequence: fields split by ';', sub-fields by ':'; -1 where one is empty.
struct Params {
  std::vector<std::vector<int>> fields;
  int get(std::size_t field, std::size_t sub, int missing) const {
    if (field >= fields.size() || sub >= fields[field].size() || fields[field][sub] < 0) return missing;
    return fields[field][sub];
  }
};

Params parse_params(const std::string& s) {
  Params p;
  p.fields.emplace_back(1, -1);
  for (char c : s) {
    if (c == ';') {
      p.fields.emplace_back(1, -1);
    } else if (c == ':') {
      p.fields.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& v = p.fields.back().back();
      if (v < 0) v = 0;
      if (v < 10000000) v = v * 10 + (c - '0');
    }
  }
  return p;
}

// The button byte of a report, less the modifier bits (Shift 4, Alt 8, Ctrl 16).
MouseReport mouse_report(int b, int x, int y, bool release) {
  MouseReport m;
  m.motion = (b & 32) != 0;
  const int number = (b & 3) + ((b & 64) ? 4 : 0) + ((b & 128) ? 8 : 0);
  using Button = MouseReport::Button;
  switch (number) {
    case 0: m.button = Button::left; break;
    case 1: m.button = Button::middle; break;
    case 2: m.button = Button::right; break;
    case 3: m.button = Button::none; release = !m.motion; break;  // the older form's release
    case 4: case 5: case 6: case 7: m.button = Button::wheel; break;
    case 8: m.button = Button::back; break;
    case 9: m.button = Button::forward; break;
    default: m.button = Button::none; break;
  }
  m.release = release;
  m.column = x - 1;
  m.row = y - 1;
  return m;
}

}  // namespace

uint8_t KeyParser::shift_flags() const { return pc_flags(held_); }

void KeyParser::set_held(std::vector<ParsedKey>& out, uint8_t held) {
  if (held == held_) return;
  bool changed = pc_flags(held) != pc_flags(held_);
  held_ = held;
  if (changed) {
    ParsedKey e = ParsedKey::of(ParsedKey::Kind::shift);
    e.shift_flags = pc_flags(held_);
    out.push_back(e);
  }
}

void KeyParser::modifier_event(std::vector<ParsedKey>& out, int code, bool pressed) {
  uint8_t bit = held_bit(code);
  set_held(out, pressed ? static_cast<uint8_t>(held_ | bit) : static_cast<uint8_t>(held_ & ~bit));
}

// Every key report carries the modifiers held at that moment: one that is not among them has been
// let go, even if its release was lost (focus moved to another window while it was held).
void KeyParser::drop_released_modifiers(std::vector<ParsedKey>& out, int modifiers) {
  uint8_t held = held_;
  if (!(modifiers & kitty::mod_shift)) held &= static_cast<uint8_t>(~(held_left_shift | held_right_shift));
  if (!(modifiers & kitty::mod_ctrl)) held &= static_cast<uint8_t>(~(held_left_ctrl | held_right_ctrl));
  if (!(modifiers & kitty::mod_alt)) held &= static_cast<uint8_t>(~(held_left_alt | held_right_alt));
  set_held(out, held);
}

std::vector<ParsedKey> KeyParser::feed(const char* data, std::size_t n) {
  buffer_.append(data, n);
  std::vector<ParsedKey> out;
  while (!buffer_.empty()) {
    std::size_t used = parse_one(out, false);
    if (used == 0) break;
    buffer_.erase(0, used);
  }
  return out;
}

std::vector<ParsedKey> KeyParser::flush() {
  std::vector<ParsedKey> out;
  while (!buffer_.empty()) {
    std::size_t used = parse_one(out, true);
    if (used == 0) break;  // an unfinished terminal string: its end is still on the way
    buffer_.erase(0, used);
  }
  return out;
}

std::size_t KeyParser::parse_one(std::vector<ParsedKey>& out, bool at_end) {
  const auto b = static_cast<uint8_t>(buffer_[0]);
  if (b == quit_byte) {
    out.push_back(ParsedKey::of(ParsedKey::Kind::quit));
    return 1;
  }
  if (b == stand_in_byte) {
    out.push_back(ParsedKey::of(ParsedKey::Kind::stand_in));
    return 1;
  }
  if (b == suspend_byte) {
    out.push_back(ParsedKey::of(ParsedKey::Kind::suspend));
    return 1;
  }
  if (b >= 0x80) {  // UTF-8: the character of the card's set that shows it, if any
    std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (buffer_.size() < len) return at_end ? buffer_.size() : 0;
    char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<uint8_t>(buffer_[i]) & 0x3F);
    int code = cp437_from_codepoint(cp);
    if (code > 0) out.push_back(key_event(pc::Key{static_cast<uint8_t>(code), 0}));
    return len;
  }
  if (b != 0x1B) {
    out.push_back(key_event(plain_key(b)));
    return 1;
  }
  // Escape: alone, the start of a key sequence or a reply, or Alt with a key.
  if (buffer_.size() == 1) {
    if (!at_end) return 0;
    out.push_back(key_event(pc::Key{0x1B, 0x01}));
    return 1;
  }
  const char second = buffer_[1];
  // ESC _ G starts a kitty graphics reply; ESC _ alone is Alt with the "_" key.
  if (second == '_' && (buffer_.size() == 2 ? !at_end : buffer_[2] == 'G')) {
    std::size_t used = parse_string(out);
    if (used != 0) return used;
    if (!at_end || (buffer_.size() < max_reply && ++string_waits_ < max_string_waits)) return 0;
    string_waits_ = 0;  // never finished: it was typed, not sent as a reply
  }
  if (second == '[' && mouse_asked_ && buffer_.size() >= 3 && buffer_[2] == 'M') {
    if (buffer_.size() < 6) return at_end ? buffer_.size() : 0;
    return parse_old_mouse(out);
  }
  if (second == '[' || second == 'O') {
    std::size_t i = 2;
    while (i < buffer_.size() && static_cast<uint8_t>(buffer_[i]) >= 0x20 && static_cast<uint8_t>(buffer_[i]) < 0x40) ++i;
    if (i >= buffer_.size()) {
      if (!at_end) return 0;
      out.push_back(key_event(pc::Key{0x1B, 0x01}));  // an incomplete sequence
      return 1;
    }
    return parse_csi(out, i);
  }
  const auto c = static_cast<uint8_t>(second);
  if (uint8_t alt = pc::alt_scan_code_for(c)) {
    out.push_back(extended(alt));
    return 2;
  }
  out.push_back(key_event(pc::Key{0x1B, 0x01}));
  return 1;
}

// ESC [ or ESC O, parameters, final byte at `final_at`: a key, a key release, or a reply.
std::size_t KeyParser::parse_csi(std::vector<ParsedKey>& out, std::size_t final_at) {
  const std::size_t used = final_at + 1;
  const char final = buffer_[final_at];
  std::string body = buffer_.substr(2, final_at - 2);
  char marker = 0;
  if (!body.empty() && (body[0] == '?' || body[0] == '<' || body[0] == '=' || body[0] == '>')) {
    marker = body[0];
    body.erase(0, 1);
  }
  const Params p = parse_params(body);
  const bool csi = buffer_[1] == '[';
  if (marker == '?' && csi) {
    TerminalReply r;
    if (final == 'c') {
      r.kind = TerminalReply::Kind::device_attributes;
    } else if (final == 'u') {
      r.kind = TerminalReply::Kind::kitty_keyboard;
    } else {
      return used;
    }
    for (const auto& f : p.fields)
      if (f[0] >= 0) r.values.push_back(f[0]);
    out.push_back(ParsedKey::of_reply(r));
    return used;
  }
  if (marker == '<' && csi && (final == 'M' || final == 'm')) {
    ParsedKey e = ParsedKey::of(ParsedKey::Kind::mouse);
    e.mouse = mouse_report(p.get(0, 0, 0), p.get(1, 0, 1), p.get(2, 0, 1), final == 'm');
    out.push_back(e);
    return used;
  }
  if (marker) return used;  // no key uses the other private markers
  if (final == 'n' && csi && p.get(0, 0, -1) == 0) {
    out.push_back(ParsedKey::of_reply(TerminalReply{TerminalReply::Kind::status_ok, {}, true}));
    return used;
  }
  if (final == 't' && csi) {
    if (p.get(0, 0, -1) == 6 && p.get(1, 0, 0) > 0 && p.get(2, 0, 0) > 0)
      out.push_back(ParsedKey::of_reply(TerminalReply{TerminalReply::Kind::cell_size, {p.get(1, 0, 0), p.get(2, 0, 0)}, true}));
    return used;
  }
  if ((final == 'I' || final == 'O') && csi && body.empty()) {
    if (final == 'O') set_held(out, 0);  // focus went elsewhere: no key is held for us any longer
    return used;
  }

  // A key: CSI code ; modifiers:event ; text u, CSI n ; modifiers:event ~, CSI 1 ; modifiers:event A...
  const int modifiers = p.get(1, 0, 1) - 1;
  const int event = p.get(1, 1, kitty::event_press);
  int code = -1;
  if (final == 'u') {
    code = p.get(0, 0, -1);
  } else if (final == '~' && p.get(0, 0, -1) == 27 && p.get(2, 0, -1) >= 0) {
    code = p.get(2, 0, -1);  // xterm's modifyOtherKeys form: CSI 27 ; modifiers ; code ~
  }
  if (code >= 0 && held_bit(code)) {
    modifier_event(out, code, event != kitty::event_release);
    return used;
  }
  if (modifiers >= 0) drop_released_modifiers(out, modifiers);
  if (event == kitty::event_release) return used;
  if (code >= 0) {
    char32_t text = static_cast<char32_t>(p.get(2, 0, 0));
    if (final == '~') text = 0;
    if (auto k = kitty_key_press(code, p.get(0, 1, 0), modifiers, text)) out.push_back(*k);
    return used;
  }
  uint8_t scan_code = 0;
  if (final == '~') {
    int n = p.get(0, 0, 0);
    if (n == tilde_f12) {
      out.push_back(ParsedKey::of(ParsedKey::Kind::stand_in));
      return used;
    }
    scan_code = tilde_scan(n);
  } else {
    scan_code = cursor_scan(final);
  }
  if (scan_code) out.push_back(extended(scan_code));
  return used;  // unknown sequences are dropped whole
}

// ESC [ M and three bytes, each 32 more than the button, column and row.
std::size_t KeyParser::parse_old_mouse(std::vector<ParsedKey>& out) {
  const auto value = [&](std::size_t i) { return static_cast<int>(static_cast<uint8_t>(buffer_[i])) - 32; };
  ParsedKey e = ParsedKey::of(ParsedKey::Kind::mouse);
  e.mouse = mouse_report(value(3), value(4), value(5), false);
  out.push_back(e);
  return 6;
}

// ESC _ G ... ESC \: a kitty graphics reply; 0 while its end has not come.
std::size_t KeyParser::parse_string(std::vector<ParsedKey>& out) {
  std::size_t end = buffer_.find("\x1b\\", 2);
  if (end == std::string::npos) return 0;
  string_waits_ = 0;
  const std::string body = buffer_.substr(2, end - 2);
  if (!body.empty() && body[0] == 'G') {
    TerminalReply r;
    r.kind = TerminalReply::Kind::kitty_graphics;
    std::size_t semi = body.find(';');
    std::string keys = body.substr(1, semi == std::string::npos ? std::string::npos : semi - 1);
    r.ok = semi != std::string::npos && body.compare(semi + 1, std::string::npos, "OK") == 0;
    std::size_t id = keys.find("i=");
    if (id != std::string::npos) r.values.push_back(std::atoi(keys.c_str() + id + 2));
    out.push_back(ParsedKey::of_reply(r));
  }
  return end + 2;
}

}  // namespace host
