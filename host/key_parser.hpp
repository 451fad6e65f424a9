// Turns the bytes a terminal sends for key presses into the keys of the PC keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/keyboard.hpp"

namespace host {

struct ParsedKey {
  enum class Kind { key, quit } kind = Kind::key;
  pc::Key key;
};

class KeyParser {
 public:
  // Adds bytes read from the terminal; returns the complete keys among them.
  std::vector<ParsedKey> feed(const char* data, std::size_t n);
  // A lone Escape is only known as such once no more bytes follow: call when input has been quiet.
  std::vector<ParsedKey> flush();
  bool pending() const { return !buffer_.empty(); }

 private:
  // Parses one key at the front of the buffer; 0 if more bytes are needed, else the bytes used.
  std::size_t parse_one(std::vector<ParsedKey>& out, bool at_end);
  std::string buffer_;
};

}  // namespace host
