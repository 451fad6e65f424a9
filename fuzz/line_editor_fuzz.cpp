// libFuzzer target: DOS's line editor alone, fed arbitrary keys (E0h and a scan code is an extended
// key, any other byte the key that types it), line after line with its template and history. A
// line never holds more than 127 characters, Enter makes it the template, and while it has neither
// wrapped nor been started again below (Escape, F5), the screen shows it from where it began: each
// character as itself, a control character as "^" and its letter, a tab as blanks to the next
// multiple of eight columns, with the cursor right behind it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "pc/line_editor.hpp"
#include "pc/machine.hpp"

namespace {

constexpr const char* target = "line_editor_fuzz";

void check(bool ok, const std::string& what) {
  if (!ok) fuzz::fail(target, what);
}

// The line as the editor echoes it from `column` on; false once it reaches the end of the row.
bool echo_of(const std::string& line, int column, std::string& cells) {
  cells.clear();
  for (char ch : line) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == 0x09) {
      do cells += ' ';
      while ((column + static_cast<int>(cells.size())) % 8 != 0);
    } else if (c < 0x20) {
      cells += '^';
      cells += static_cast<char>(c + 0x40);
    } else {
      cells += static_cast<char>(c);
    }
  }
  return column + static_cast<int>(cells.size()) < 80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto start_column = static_cast<uint8_t>(data[0] % 80);
  pc::Machine m;
  pc::TeletypeEcho screen{m.bios};
  pc::LineEditor editor;
  auto begin_line = [&] {
    m.bios.set_cursor(0, start_column);
    editor.start(screen);
  };
  begin_line();
  bool restarted = false;  // Escape or F5 moved the line to the next row
  for (std::size_t i = 1; i < size; ++i) {
    pc::Key key;
    if (data[i] == 0xE0 && i + 1 < size)
      key = pc::Key{0, data[++i]};
    else
      key = pc::Key{data[i], pc::scan_code_for(data[i])};
    const bool restarts = key.ascii == 0x1B || (key.ascii == 0 && key.scan == pc::scan::f5);
    const pc::LineEditor::Step step = editor.key(key);
    check(editor.line().size() <= pc::LineEditor::max_length, "a line of more than 127 characters");
    check(m.bios.cursor_row() < 25 && m.bios.cursor_column() < 80, "the cursor left the screen");
    if (step == pc::LineEditor::Step::entered) {
      check(editor.template_line() == editor.line(), "Enter did not make the line the template");
      begin_line();
      restarted = false;
      continue;
    }
    if (step == pc::LineEditor::Step::interrupted) {
      begin_line();
      restarted = false;
      continue;
    }
    restarted = restarted || restarts;
    std::string cells;
    if (restarted || !echo_of(editor.line(), start_column, cells)) continue;
    for (std::size_t k = 0; k < cells.size(); ++k)
      check(m.card.memory(static_cast<uint32_t>((start_column + k) * 2)) == static_cast<uint8_t>(cells[k]),
            "the screen does not show the line");
    check(m.bios.cursor_row() == 0 && m.bios.cursor_column() == start_column + cells.size(),
          "the cursor is not behind the line");
  }
  return 0;
}
