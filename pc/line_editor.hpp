// DOS's console line editing: a typed line edited one key at a time against the template (the last
// line entered) and a history of the lines entered earlier, echoed through the teletype at the cursor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "pc/keyboard.hpp"

namespace pc {

// The screen the editor echoes on: the teletype at the cursor.
class EchoScreen {
 public:
  virtual void put(uint8_t c) = 0;       // a character cell, BEL, CR or LF, as the teletype writes it
  virtual void step_back() = 0;          // the cursor one cell back, to the previous row from column 0
  virtual uint8_t column() const = 0;    // the cursor's column

 protected:
  ~EchoScreen() = default;
};

class LineEditor {
 public:
  static constexpr std::size_t max_length = 127;    // characters of one line; more beeps
  static constexpr std::size_t history_lines = 100;  // the oldest line goes when more are entered

  enum class Step { editing, entered, interrupted };

  // Begins a new, empty line at the cursor of `screen`.
  void start(EchoScreen& screen);
  // Takes one key. `entered`: Enter ended the line, which line() holds and which is now the
  // template; `interrupted`: Ctrl-C, "^C" and a new line shown.
  Step key(Key k);

  const std::string& line() const { return line_; }
  const std::string& template_line() const { return template_; }
  bool inserting() const { return inserting_; }

 private:
  enum class Search { none, copy, skip };  // F2 or F4 waits for the character to search for

  void type(uint8_t c, bool moves_template);
  void erase_last();
  void erase_line();
  void copy_template(std::size_t count);
  void search(uint8_t c);
  void restart(uint8_t mark);
  void recall(std::size_t index);
  Step extended(uint8_t scan_code);
  Step enter();

  EchoScreen* screen_ = nullptr;
  uint8_t start_column_ = 0;
  std::string line_;
  std::string template_;
  std::size_t template_at_ = 0;  // the template character the next copy takes
  bool inserting_ = false;
  Search search_ = Search::none;
  // For each character of the line: how many cells its echo took, and whether it moved the template
  // pointer (characters typed in insert mode do not), so that Backspace takes exactly that back.
  std::array<uint8_t, max_length> cells_{};
  std::array<bool, max_length> moved_{};
  std::deque<std::string> history_;
  std::size_t history_at_ = 0;  // the line recalled last; history_.size() when none is
};

}  // namespace pc
