#include "shell/number_text.hpp"

#include <cstdlib>
#include <cstring>

namespace shell {

int16_t integer_from_text(const char* text, int length) {
  bool negative = length > 0 && text[0] == '-';
  int i = (length > 0 && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  uint16_t value = 0;
  for (; i < length; ++i) value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
  if (negative) value = static_cast<uint16_t>(0 - value);
  return static_cast<int16_t>(value);
}

float real_from_text(const char* text, int length) {
  char copy[600];
  if (length < 0) length = 0;
  if (length > static_cast<int>(sizeof copy) - 1) length = sizeof copy - 1;
  std::memcpy(copy, text, static_cast<std::size_t>(length));
  copy[length] = '\0';
  // The process keeps the "C" locale, so strtof reads exactly these characters with "." as the point.
  return std::strtof(copy, nullptr);
}

}  // namespace shell
