// A file or device name as it may be shown in a message: control characters, the C1 controls and
// bytes that are not UTF-8 appear as \xHH escapes (and a backslash as \\), so that a name can never
// send an escape sequence to the terminal that shows the message; so do the invisible characters
// that change how the text around them is shown (bidirectional overrides and isolates, zero-width
// characters, line and paragraph separators), so that a name cannot show other text than it holds.
// Other characters stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The format characters (Unicode's Cf, and the two separators) a message shows escaped.
inline bool hidden_format_character(uint32_t code) {
  return code == 0xAD || code == 0x61C || code == 0x180E || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
         (code >= 0x2066 && code <= 0x206F) || code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB) ||
         (code >= 0xE0000 && code <= 0xE007F);
}

inline std::string printable_name(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  auto escape = [&](uint8_t b) {
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 0x0F];
  };
  std::size_t i = 0;
  while (i < name.size()) {
    const auto b = static_cast<uint8_t>(name[i]);
    if (b < 0x20 || b == 0x7F) {
      escape(b);
      ++i;
      continue;
    }
    if (b == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A UTF-8 sequence is kept whole when it is well formed (shortest form, no surrogate, at most
    // U+10FFFF) and is not one of the C1 controls U+0080-U+009F; else its first byte is escaped.
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    uint32_t code = length == 4 ? b & 0x07 : length == 3 ? b & 0x0F : b & 0x1F;
    bool valid = length != 0 && b <= 0xF4 && i + length <= name.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto c = static_cast<uint8_t>(name[i + k]);
      valid = (c & 0xC0) == 0x80;
      code = code << 6 | (c & 0x3F);
    }
    if (valid) {
      static constexpr uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code >= smallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
              !(code >= 0x80 && code <= 0x9F);
    }
    if (!valid) {
      escape(b);
      ++i;
      continue;
    }
    if (hidden_format_character(code)) {
      for (std::size_t k = 0; k < length; ++k) escape(static_cast<uint8_t>(name[i + k]));
      i += length;
      continue;
    }
    out.append(name.substr(i, length));
    i += length;
  }
  return out;
}

// The name in double quotes, escaped as above (a double quote in it as \").
inline std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (char c : printable_name(name)) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace pc
