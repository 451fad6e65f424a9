/*
 * Tests the line editor by feeding it keystrokes and comparing the line it builds, the characters
 * it echoes on an emulated text screen, the cursor position and the number of beeps. Scripts
 * written as text are turned into key codes, and a console places the cursor, starts a line and
 * passes the keys to the editor one at a time. The editor's template and history carry over from
 * line to line within one console, so a test first enters earlier lines and then edits the one it
 * checks. Each table case gets a console of its own for the same reason.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/line_editor.hpp"
#include "pc/machine.hpp"

namespace {

// Keys written as text: plain characters, and {F1}..{F6}, {Ins}, {Del}, {Left}, {Right}, {Up},
// {Down}, {PgUp}, {PgDn}, {BS}, {Esc}, {Tab}, {Enter} and {^A}..{^Z} for Ctrl-letters.
std::vector<pc::Key> keys_of(std::string_view text) {
  struct Named {
    std::string_view name;
    pc::Key key;
  };
  // Keys with character 0 are told apart by their scan code alone; Backspace, Escape, Tab and
  // Enter carry a character as well.
  static const Named named[] = {
      {"F1", {0, pc::scan::f1}},      {"F2", {0, pc::scan::f2}},      {"F3", {0, pc::scan::f3}},
      {"F4", {0, pc::scan::f4}},      {"F5", {0, pc::scan::f5}},      {"F6", {0, pc::scan::f6}},
      {"Ins", {0, pc::scan::insert}}, {"Del", {0, pc::scan::del}},    {"Left", {0, pc::scan::left}},
      {"Right", {0, pc::scan::right}}, {"Up", {0, pc::scan::up}},      {"Down", {0, pc::scan::down}},
      {"PgUp", {0, pc::scan::page_up}}, {"PgDn", {0, pc::scan::page_down}}, {"Home", {0, pc::scan::home}},
      {"BS", {0x08, 0x0E}},           {"Esc", {0x1B, 0x01}},          {"Tab", {0x09, 0x0F}},
      {"Enter", {0x0D, 0x1C}},
  };
  std::vector<pc::Key> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An opening brace starts a key name wherever it stands, so a script cannot type one as plain
    // text.
    if (text[i] != '{') {
      keys.push_back(pc::Key{static_cast<uint8_t>(text[i]), pc::scan_code_for(static_cast<uint8_t>(text[i]))});
      continue;
    }
    std::size_t end = text.find('}', i);
    std::string_view name = text.substr(i + 1, end - i - 1);
    // The loop's own increment then steps past the closing brace.
    i = end;
    if (name.size() == 2 && name[0] == '^') {
      // Ctrl-letters are numbered from 1: A gives 01h, C gives 03h, P gives 10h and Z gives 1Ah.
      auto c = static_cast<uint8_t>(name[1] - 'A' + 1);
      keys.push_back(pc::Key{c, pc::scan_code_for(c)});
      continue;
    }
    bool found = false;
    for (const Named& n : named)
      if (n.name == name) keys.push_back(n.key), found = true;
    // A misspelt name fails the test but does not stop it; the key is left out and the remaining
    // ones are still sent.
    if (!found) ADD_FAILURE() << "no key named " << name;
  }
  return keys;
}

// An emulated screen with the console's editor on it.
struct Console {
  // Enters each line at the top of the screen, as earlier answers; the last one is the template.
  void enter_earlier(const std::vector<std::string>& lines) {
    // Every line starts at the top left corner, so a short one stays clear of row 3, where the
    // checked line usually begins. Enter is what puts it into the template and the history.
    for (const std::string& line : lines) edit(line + "{Enter}", 0, 0);
  }
  // Starts a line at (row, column) and feeds it the keys; the step of the last key.
  pc::LineEditor::Step edit(std::string_view keys, uint8_t row = 3, uint8_t column = 10) {
    m.bios.set_cursor(row, column);
    // Starting takes the cursor as it stands, so it has to be placed first.
    editor.start(screen);
    pc::LineEditor::Step step = pc::LineEditor::Step::editing;
    // Only the last key's step is kept, so a script that should enter or interrupt must end with
    // that key.
    for (pc::Key k : keys_of(keys)) step = editor.key(k);
    return step;
  }
  std::string text_at(int column, int row, int length) const {
    std::string s;
    // A cell is two bytes, the character first and its attribute after it. Row 3, column 10 is
    // cell 250, so its character is at offset 500. A length that passes column 79 runs on into the
    // next row.
    for (int i = 0; i < length; ++i)
      s += static_cast<char>(m.card.memory(static_cast<uint32_t>((row * 80 + column + i) * 2)));
    return s;
  }

  // Must stay ahead of the echo, which is constructed from it: members are initialised in the
  // order they are declared.
  pc::Machine m;
  pc::TeletypeEcho screen{m};
  pc::LineEditor editor;
};

}  // namespace

// Each case starts at row 3, column 10 after the earlier lines were entered. The cells are those of
// row 3 from column 10 on, then (after "|") those of row 4 from column 10 on.
TEST(LineEditor, EveryEditingKeyGivesTheLineTheEchoAndTheCursorThatDosGives) {
  struct Case {
    const char* what;
    std::vector<std::string> earlier;
    const char* keys;
    // What the editor holds, which can differ from the screen: a tab is one character here but
    // several cells there, and a control character is one here but two there.
    std::string line;
    // Its length sets how many cells are compared, so trailing blanks prove that erased or
    // replaced characters are gone from the screen.
    std::string cells;
    int row, column;
  };
  // Two cases traced. In "{Ins}-{F1}9{F3}" the inserted sign leaves the template pointer at the
  // start, F1 copies 1 and ends insert mode, 9 then takes the place of the point, and F3 adds 25,
  // giving -1925. In "a{Tab}b" the a stands in column 10, the tab fills columns 11 to 15, and b
  // lands in column 16 with the cursor after it at 17.
  const Case cases[] = {
      {"F1 copies one template character", {"1.25"}, "{F1}{F1}", "1.", "1.  ", 3, 12},
      {"Right arrow copies like F1", {"1.25"}, "{Right}", "1", "1   ", 3, 11},
      {"F3 copies the rest of the template", {"1.25"}, "{F3}", "1.25", "1.25 ", 3, 14},
      {"a typed character takes the place of a template character", {"1.25"}, "7{F3}", "7.25", "7.25", 3, 14},
      {"F3 with no template copies nothing", {}, "{F3}", "", "    ", 3, 10},
      {"F2 copies up to the character", {"-0.7436"}, "{F2}4", "-0.7", "-0.7   ", 3, 14},
      {"F2 looks beyond the character at the pointer", {"abcabc"}, "{F2}a", "abc", "abc   ", 3, 13},
      {"F2 with a missing character copies nothing", {"1.25"}, "{F2}x{F3}", "1.25", "1.25 ", 3, 14},
      {"F2 followed by an extended key drops the search", {"1.25"}, "{F2}{F1}", "1", "1   ", 3, 11},
      {"F4 skips up to the character", {"-1.25"}, "{F4}1{F3}", "1.25", "1.25 ", 3, 14},
      {"F4 with a missing character skips nothing", {"-1.25"}, "{F4}x{F3}", "-1.25", "-1.25", 3, 15},
      {"Del skips one template character", {"-1.25"}, "{Del}{F3}", "1.25", "1.25 ", 3, 14},
      {"Ins at the start puts a sign before the template", {"1.25"}, "{Ins}-{F3}", "-1.25", "-1.25", 3, 15},
      {"Ins in the middle of the template", {"1.25"}, "{F1}{F1}{Ins}0{F3}", "1.025", "1.025", 3, 15},
      {"Ins again ends insert mode", {"1.25"}, "{Ins}-{Ins}9{F3}", "-9.25", "-9.25", 3, 15},
      {"an editing key ends insert mode", {"1.25"}, "{Ins}-{F1}9{F3}", "-1925", "-1925", 3, 15},
      {"Backspace after F3 steps the template back", {"1.25"}, "{F3}{BS}{BS}{F1}", "1.2", "1.2  ", 3, 13},
      {"Left arrow erases like Backspace", {"1.25"}, "{F3}{Left}", "1.2", "1.2  ", 3, 13},
      {"Backspace over an inserted character leaves the template pointer", {"1.25"}, "{F1}{Ins}0{BS}{F3}",
       "1.25", "1.25 ", 3, 14},
      {"Backspace on an empty line does nothing", {"1.25"}, "{BS}{F1}", "1", "1   ", 3, 11},
      {"F5 makes the line the template and starts again below", {"1.25"}, "42{F5}{F3}", "42",
       "42@ |42  ", 4, 12},
      {"Escape then F3 gives the template, which Escape kept", {"1.25"}, "99{Esc}{F3}", "1.25",
       "99\\ |1.25", 4, 14},
      {"Tab is blanks to the next multiple of eight columns, stored as 09h", {}, "a{Tab}b", "a\tb",
       "a     b ", 3, 17},
      {"Backspace takes back all of a tab's blanks", {}, "a{Tab}{BS}b", "ab", "ab      ", 3, 12},
      {"control characters show as ^ and a letter", {}, "{^A}x{^P}", "\x01x\x10", "^Ax^P ", 3, 15},
      {"Backspace takes back both cells of a control character", {}, "{^A}{BS}x", "x", "x  ", 3, 11},
      {"Ctrl-Z and F6 enter 1Ah, shown as ^Z", {}, "{^Z}{F6}", "\x1a\x1a", "^Z^Z ", 3, 14},
      {"F6 in insert mode leaves the template pointer", {"1.25"}, "{F1}{Ins}{F6}{F3}", "1\x1a.25", "1^Z.25", 3, 16},
      {"a key without a meaning in a line is ignored", {"1.25"}, "{Home}{F1}", "1", "1   ", 3, 11},
      {"Up gives the newest earlier line", {"100 2", "1", "-2"}, "{Up}", "-2", "-2  ", 3, 12},
      {"Up again gives the ones before", {"100 2", "1", "-2"}, "{Up}{Up}", "1", "1   ", 3, 11},
      {"Up beyond the oldest keeps the oldest", {"100 2", "1", "-2"}, "{Up}{Up}{Up}{Up}", "100 2", "100 2",
       3, 15},
      {"Down beyond the newest keeps the newest", {"100 2", "1", "-2"}, "{Up}{Up}{Down}{Down}{Down}", "-2",
       "-2   ", 3, 12},
      {"Page Up gives the oldest, Page Down the newest", {"100 2", "1", "-2"}, "{PgUp}{PgDn}", "-2",
       "-2     ", 3, 12},
      {"a recalled line replaces what was typed", {"100 2", "1"}, "999999{Up}", "1", "1      ", 3, 11},
      {"a line entered twice in a row is kept once", {"5", "5", "7"}, "{PgUp}{Down}", "7", "7 ", 3, 11},
      {"empty lines are not kept", {"5", "", "7"}, "{Up}{Up}", "5", "5 ", 3, 11},
      {"with no history Up does nothing", {}, "4{Up}", "4", "4 ", 3, 11},
  };
  for (const Case& c : cases) {
    auto console = std::make_unique<Console>();
    console->enter_earlier(c.earlier);
    EXPECT_EQ(console->edit(c.keys), pc::LineEditor::Step::editing) << c.what;
    EXPECT_EQ(console->editor.line(), c.line) << c.what;
    // Without a bar this is npos, and the substring below is then the whole text.
    const std::size_t bar = c.cells.find('|');
    EXPECT_EQ(console->text_at(10, 3, static_cast<int>(c.cells.substr(0, bar).size())), c.cells.substr(0, bar)) << c.what;
    if (bar != std::string::npos) {
      EXPECT_EQ(console->text_at(10, 4, static_cast<int>(c.cells.size() - bar - 1)), c.cells.substr(bar + 1)) << c.what;
    }
    EXPECT_EQ(console->m.bios.cursor_row(), c.row) << c.what;
    EXPECT_EQ(console->m.bios.cursor_column(), c.column) << c.what;
    // The count is not reset after the earlier lines, so those must have been entered without a
    // beep too.
    EXPECT_EQ(console->m.bios.bells, 0) << c.what;
  }
}
TEST(LineEditor, TheLineStopsAt127CharactersWithOneBeepWhateverFillsIt) {
  const std::string long_template(127, 'a');
  struct Case {
    const char* what;
    std::string keys;
    std::string line;
    int bells;
  };
  // With 30 characters inserted, F3 has room for 97 of the template's 127 and beeps once, not once
  // for each character left over. Typed without insert mode, the same 30 use up 30 template
  // characters, so the other 97 fit exactly and nothing beeps.
  const Case cases[] = {
      {"F3 after inserted characters", "{Ins}" + std::string(30, 'x') + "{F3}", std::string(30, 'x') + std::string(97, 'a'), 1},
      {"a typed character after F3", "{F3}z", long_template, 1},
      {"F1 on a full line", "{Ins}" + std::string(30, 'x') + "{F3}{F1}", std::string(30, 'x') + std::string(97, 'a'), 2},
      {"F3 exactly to the limit", std::string(30, 'x') + "{F3}", std::string(30, 'x') + std::string(97, 'a'), 0},
  };
  for (const Case& c : cases) {
    auto console = std::make_unique<Console>();
    console->enter_earlier({long_template});
    // Leaves only the beeps of the case's own keys to be counted.
    console->m.bios.bells = 0;
    console->edit(c.keys, 3, 0);
    EXPECT_EQ(console->editor.line(), c.line) << c.what;
    EXPECT_EQ(console->m.bios.bells, c.bells) << c.what;
  }
}

TEST(LineEditor, EnterEndsTheLineWhichBecomesTheTemplateAndCtrlCInterrupts) {
  auto console = std::make_unique<Console>();
  console->enter_earlier({"1.25"});
  EXPECT_EQ(console->edit("{Ins}-{F3}{Enter}"), pc::LineEditor::Step::entered);
  EXPECT_EQ(console->editor.line(), "-1.25");
  EXPECT_EQ(console->editor.template_line(), "-1.25");
  EXPECT_EQ(console->m.bios.cursor_row(), 4);
  EXPECT_EQ(console->m.bios.cursor_column(), 0) << "Enter echoes CR LF";
  EXPECT_EQ(console->edit("{Enter}"), pc::LineEditor::Step::entered);
  EXPECT_EQ(console->editor.template_line(), "") << "a bare Enter leaves an empty template";

  // Row 6 is below everything echoed so far, so the cells read next come from this line alone.
  EXPECT_EQ(console->edit("12{^C}", 6, 10), pc::LineEditor::Step::interrupted);
  EXPECT_EQ(console->text_at(10, 6, 4), "12^C");
  EXPECT_EQ(console->m.bios.cursor_row(), 7);
  EXPECT_EQ(console->m.bios.cursor_column(), 0);
}

TEST(LineEditor, ErasingALineThatWrappedGoesBackToTheRowAbove) {
  auto console = std::make_unique<Console>();
  console->enter_earlier({"100 2"});
  // Only a and b fit on row 3, in columns 78 and 79; c and d go to row 4. The third Backspace
  // therefore has to erase b at the end of the row above.
  console->edit("abcd{BS}{BS}{BS}", 3, 78);
  EXPECT_EQ(console->editor.line(), "a");
  EXPECT_EQ(console->text_at(78, 3, 2), "a ");
  EXPECT_EQ(console->text_at(0, 4, 2), "  ");
  EXPECT_EQ(console->m.bios.cursor_row(), 3);
  EXPECT_EQ(console->m.bios.cursor_column(), 79);
  // Keys go straight to the editor here, because edit would move the cursor and start a new line
  // instead of replacing the wrapped one.
  for (pc::Key k : keys_of("{Up}")) console->editor.key(k);
  EXPECT_EQ(console->editor.line(), "100 2");
  EXPECT_EQ(console->text_at(78, 3, 2), "10");
  EXPECT_EQ(console->text_at(0, 4, 4), "0 2 ");
}

TEST(LineEditor, TheHistoryKeepsTheLatestHundredLines) {
  auto console = std::make_unique<Console>();
  std::vector<std::string> lines;
  // All the lines differ, since a repeat of the line before would not be kept and would spoil the
  // count. The 101st pushes out "1", which leaves "2" as the oldest.
  for (int i = 1; i <= 101; ++i) lines.push_back(std::to_string(i));
  console->enter_earlier(lines);
  console->edit("{PgUp}");
  EXPECT_EQ(console->editor.line(), "2");
  // The line recalled above was never entered, so the history is unchanged, and a new line recalls
  // from the newest end again: first 101, then 100.
  console->edit("{Up}{Up}");
  EXPECT_EQ(console->editor.line(), "100");
}
