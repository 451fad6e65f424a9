#include "host/key_parser.hpp"

#include "host/cp437.hpp"

namespace host {

namespace {

constexpr uint8_t quit_byte = 0x1D;  // Ctrl-]: leaves the emulator at once; the programs never see it

pc::Key extended(uint8_t scan) { return pc::Key{0, scan}; }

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

// A plain byte from the terminal as a PC key.
pc::Key plain_key(uint8_t b) {
  if (b == 0x7F) return pc::Key{0x08, 0x0E};  // the Backspace key of most terminals
  return pc::Key{b, pc::scan_code_for(b)};
}

}  // namespace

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
    buffer_.erase(0, used ? used : 1);
  }
  return out;
}

std::size_t KeyParser::parse_one(std::vector<ParsedKey>& out, bool at_end) {
  const auto b = static_cast<uint8_t>(buffer_[0]);
  if (b == quit_byte) {
    out.push_back(ParsedKey{ParsedKey::Kind::quit, {}});
    return 1;
  }
  if (b >= 0x80) {  // UTF-8: the character of the card's set that shows it, if any
    std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (buffer_.size() < len) return at_end ? buffer_.size() : 0;
    char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<uint8_t>(buffer_[i]) & 0x3F);
    int code = cp437_from_codepoint(cp);
    if (code > 0) out.push_back(ParsedKey{ParsedKey::Kind::key, pc::Key{static_cast<uint8_t>(code), 0}});
    return len;
  }
  if (b != 0x1B) {
    out.push_back(ParsedKey{ParsedKey::Kind::key, plain_key(b)});
    return 1;
  }
  // Escape: alone, the start of a key sequence, or Alt with a key.
  if (buffer_.size() == 1) {
    if (!at_end) return 0;
    out.push_back(ParsedKey{ParsedKey::Kind::key, pc::Key{0x1B, 0x01}});
    return 1;
  }
  const char second = buffer_[1];
  if (second == '[' || second == 'O') {
    std::size_t i = 2;
    while (i < buffer_.size() && static_cast<uint8_t>(buffer_[i]) >= 0x20 && static_cast<uint8_t>(buffer_[i]) < 0x40) ++i;
    if (i >= buffer_.size()) {
      if (!at_end) return 0;
      out.push_back(ParsedKey{ParsedKey::Kind::key, pc::Key{0x1B, 0x01}});  // an incomplete sequence
      return 1;
    }
    const char final = buffer_[i];
    uint8_t scan_code = 0;
    if (final == '~') {
      int n = 0;
      for (std::size_t k = 2; k < i && buffer_[k] >= '0' && buffer_[k] <= '9'; ++k) n = n * 10 + (buffer_[k] - '0');
      scan_code = tilde_scan(n);
    } else {
      scan_code = cursor_scan(final);
    }
    if (scan_code) out.push_back(ParsedKey{ParsedKey::Kind::key, extended(scan_code)});
    return i + 1;  // unknown sequences are dropped whole
  }
  const auto c = static_cast<uint8_t>(second);
  if (uint8_t alt = pc::alt_scan_code_for(c)) {
    out.push_back(ParsedKey{ParsedKey::Kind::key, extended(alt)});
    return 2;
  }
  out.push_back(ParsedKey{ParsedKey::Kind::key, pc::Key{0x1B, 0x01}});
  return 1;
}

}  // namespace host
