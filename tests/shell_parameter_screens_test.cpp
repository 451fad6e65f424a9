/*
 * Runs the shell's question screens on a simulated machine with typed answers, and checks where
 * prompts and echoes stand, what each variable receives and what stays unread. The fixture's
 * wrappers run a screen inside pc::run_program, so a screen that runs out of keys ends there and
 * the test can inspect it half finished. Answers come back through the shared Answers object,
 * whose starting values reveal variables that were never written. Typed text left over from one
 * screen serves the next, so tests with several cases reset both the console and the answers.
 */
#include <cstring>
#include <string>
#include <vector>

#include "machine_fixture.hpp"
#include "shell/parameter_screens.hpp"

namespace {

// The variables of one drawing, each starting at a value no answer in these tests gives.
struct Answers {
  // The save flag starts at 7 because a screen stores 0 or 1, so either answer shows as a change.
  int16_t max_iterations = -1, max_modulus = -1;
  float v[6] = {-9, -9, -9, -9, -9, -9};
  uint8_t save = 7;
  // Both members are char arrays, so no padding separates them and a name that runs one byte too
  // far changes the first guard character.
  struct {
    char name[shell::file_name_chars + 1] = "untouched";
    char guard[4] = {'#', '#', '#', '#'};  // right behind the buffer: must never be written
  } file;
};

// The int each wrapper returns is the program's exit status, not an answer; the answers are read
// from a.
class ParameterScreenTest : public MachineTest {
 public:
  ParameterScreenTest() { herc::init_pages(); }

  int limits() { return pc::run_program([this] { shell::get_limits(&a.max_iterations, &a.max_modulus); }); }
  int mandel_window() {
    return pc::run_program([this] { shell::get_mandel_window(&a.v[0], &a.v[1], &a.v[2], &a.v[3]); });
  }
  int julia_window() {
    return pc::run_program(
        [this] { shell::get_julia_window(&a.v[0], &a.v[1], &a.v[2], &a.v[3], &a.v[4], &a.v[5]); });
  }
  int ask_save() { return pc::run_program([this] { shell::ask_save(&a.save, a.file.name); }); }
  // Shows what a screen left in the typed line. The width 63 leaves room for the terminating zero
  // in the 64-byte buffer.
  std::string next_word() {
    char w[64] = "";
    shell::read_formatted("%63s", w);
    return w;
  }
  bool guard_intact() const { return std::memcmp(a.file.guard, "####", 4) == 0; }

  Answers a;
};

}  // namespace

// The columns follow from the prompt lengths: 1 + 43 = 44 for the first answer, and 1 + 30 = 31
// for the cursor waiting at the second.
TEST_F(ParameterScreenTest, LimitsPromptAndEchoAtTheirCells) {
  m.keyboard.type("250\n");
  limits();  // the keys run out at the modulus prompt
  EXPECT_EQ(text_at(1, 7, 43), "Please enter maximum number of iterations: ");
  EXPECT_EQ(text_at(44, 7, 3), "250") << "the answer is echoed just after the prompt";
  EXPECT_EQ(text_at(1, 9, 30), "Please enter maximum modulus: ");
  EXPECT_EQ(attr_at(1, 7), 0x07);
  EXPECT_EQ(attr_at(1, 9), 0x07);
  EXPECT_EQ(m.bios.cursor_column(), 31);
  EXPECT_EQ(m.bios.cursor_row(), 9);
  EXPECT_EQ(a.max_iterations, 250);
  EXPECT_EQ(a.max_modulus, -1);
}

// The cell after the second prompt still holds 0, which no echo would leave, so the 2 came from
// the first line.
TEST_F(ParameterScreenTest, TwoNumbersOnOneLineFillBothLimitsWithoutWaiting) {
  m.keyboard.type("100 2\n");
  EXPECT_EQ(limits(), 0);
  EXPECT_EQ(a.max_iterations, 100);
  EXPECT_EQ(a.max_modulus, 2);
  EXPECT_EQ(text_at(1, 9, 30), "Please enter maximum modulus: ") << "the prompt is still written";
  EXPECT_EQ(text_at(31, 9, 1), std::string(1, '\0')) << "but nothing was typed at it";
}

// Blank lines are skipped before either answer. 40000 wraps to 40000 - 65536 = -25536, and the
// negative modulus is stored as typed.
TEST_F(ParameterScreenTest, ABareEnterWaitsForTheNextLine) {
  m.keyboard.type("\n\n40000\n\n-3\n");
  limits();
  EXPECT_EQ(a.max_iterations, -25536);
  EXPECT_EQ(a.max_modulus, -3) << "no answer is checked";
}

TEST_F(ParameterScreenTest, WindowScreensWriteEveryLabelBeforeTheFirstAnswer) {
  struct Case {
    int (ParameterScreenTest::*screen)();
    std::vector<std::string> labels;
    std::vector<int> answer_columns;
  };
  // An answer starts where its label ends: column 5 plus 7 characters is 12, while the shorter "P
  // = " and "Q = " give 5 + 4 = 9. Labels stand on every second row from row 5, so the last Julia
  // label is on row 15.
  const Case cases[] = {
      {&ParameterScreenTest::mandel_window, {"Pmax = ", "Pmin = ", "Qmax = ", "Qmin = "}, {12, 12, 12, 12}},
      {&ParameterScreenTest::julia_window,
       {"Xmax = ", "Xmin = ", "Ymax = ", "Ymin = ", "P = ", "Q = "},
       {12, 12, 12, 12, 9, 9}},
  };
  for (const Case& c : cases) {
    // No keys: the screen stops at its first answer with every label already shown.
    (this->*c.screen)();
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      const int row = 5 + 2 * static_cast<int>(i);
      EXPECT_EQ(text_at(5, row, static_cast<int>(c.labels[i].size())), c.labels[i]);
      EXPECT_EQ(attr_at(5, row), 0x07);
    }
    // After the last label is written, the cursor has to come back up to the first one for the
    // answer.
    EXPECT_EQ(m.bios.cursor_column(), 12);
    EXPECT_EQ(m.bios.cursor_row(), 5);

    // One answer a line: each is echoed just after its own label.
    shell::reset_console();
    // Fresh values are needed because the variables are about to be checked again for the second
    // run of the same screen.
    a = Answers{};
    // The answers are 1.5, 2.5 and so on. Each differs, so swapped variables would show, and each
    // is exact in binary, so plain equality works.
    for (std::size_t i = 0; i < c.labels.size(); ++i) m.keyboard.type(std::to_string(i + 1) + ".5\n");
    EXPECT_EQ((this->*c.screen)(), 0);
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      EXPECT_EQ(a.v[i], float(i + 1) + 0.5f) << c.labels[i];
      EXPECT_EQ(text_at(c.answer_columns[i], 5 + 2 * static_cast<int>(i), 3), std::to_string(i + 1) + ".5");
    }
  }
}

// All eight number reads stop at "abc" without asking for another line. The save question takes Y
// as a single key, past the buffered word, and the name read then finds "abc" waiting.
TEST_F(ParameterScreenTest, AWordThatIsNoNumberFailsEveryLaterNumberAndBecomesTheFileName) {
  m.keyboard.type("abc\nY");
  EXPECT_EQ(pc::run_program([this] {
              shell::get_limits(&a.max_iterations, &a.max_modulus);
              shell::get_julia_window(&a.v[0], &a.v[1], &a.v[2], &a.v[3], &a.v[4], &a.v[5]);
              shell::ask_save(&a.save, a.file.name);
            }),
            0);
  EXPECT_EQ(a.max_iterations, -1);
  EXPECT_EQ(a.max_modulus, -1);
  for (float v : a.v) EXPECT_EQ(v, -9.0f);
  EXPECT_EQ(a.save, 1);
  EXPECT_STREQ(a.file.name, "abc") << "taken without waiting for another line";
  EXPECT_EQ(text_at(6, 12, 68), " Press any shift key to quit drawing - then any key returns to menu ");
}

// Each call stops where its keys run out, so the two prompts are checked one at a time. The cursor
// columns are 5 + 41 = 46 and 5 + 25 = 30.
TEST_F(ParameterScreenTest, SaveQuestionAndNamePromptStandAtTheirCells) {
  ask_save();  // no keys: stops at the question
  EXPECT_EQ(text_at(5, 2, 41), "Will you want to save this screen? (Y/N) ");
  EXPECT_EQ(attr_at(5, 2), 0x07);
  EXPECT_EQ(m.bios.cursor_column(), 46);
  EXPECT_EQ(m.bios.cursor_row(), 2);

  m.keyboard.type("y");
  ask_save();  // stops at the name
  EXPECT_EQ(text_at(5, 4, 25), "Please enter file name - ");
  EXPECT_EQ(attr_at(5, 4), 0x07);
  EXPECT_EQ(m.bios.cursor_column(), 30);
  EXPECT_EQ(m.bios.cursor_row(), 4);
}

TEST_F(ParameterScreenTest, OnlyYAnswersYesAndTheNoticeShowsForFourSeconds) {
  struct Case {
    const char* name;
    pc::Key key;
    bool yes;
  };
  // Right arrow has to stay last: it reads as 0, which means no, and its scan code 4Dh is left for
  // the check after the loop.
  const Case cases[] = {
      {"y", {'y', 0x15}, true},      {"Y", {'Y', 0x15}, true},   {"N", {'N', 0x31}, false},
      {"Enter", {0x0D, 0x1C}, false}, {"Escape", {0x1B, 0x01}, false}, {"Right", {0, 0x4D}, false},
  };
  m.bus.tracing = true;
  for (const Case& c : cases) {
    a = Answers{};
    shell::reset_console();
    // The trace adds up over the cases, so it is emptied here to make the first and last writes
    // below belong to this case alone.
    m.bus.trace.clear();
    m.keyboard.push(c.key);
    // A file name is read only after a yes. Typed after a no, it would stay queued and be taken by
    // a later case.
    if (c.yes) m.keyboard.type("pic.scr\n");
    const uint32_t start = m.clock.hundredths;
    EXPECT_EQ(ask_save(), 0) << c.name;
    EXPECT_EQ(a.save, c.yes ? 1 : 0) << c.name;
    EXPECT_STREQ(a.file.name, c.yes ? "pic.scr" : "untouched") << c.name;

    // Text mode first, then the notice alone on the screen, in reverse video.
    const auto writes = m.bus.writes();
    // This must stop the test when it fails, since front and back are undefined on an empty
    // vector.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes.front(), (pc::PortAccess{0x3BF, 0x00, true})) << c.name;
    EXPECT_EQ(writes.back(), (pc::PortAccess{0x3B8, 0x28, true})) << c.name;
    EXPECT_EQ(text_at(6, 12, 68), " Press any shift key to quit drawing - then any key returns to menu ");
    for (int column = 6; column < 74; ++column) ASSERT_EQ(attr_at(column, 12), 0x70) << c.name;
    EXPECT_EQ(text_at(5, 2, 5), std::string(5, '\0')) << "the question is gone";
    // The clock is simulated, so the limits are in its hundredths: at least four seconds and under
    // five, with the time for typing the answers included.
    EXPECT_GE(m.clock.hundredths - start, 400u) << c.name;
    EXPECT_LT(m.clock.hundredths - start, 500u) << c.name;
  }
  EXPECT_EQ(shell::read_key(), 0x4D) << "the scan code of the extended key is the next key read";
}

// Y is taken as a key and is not part of the line, so the buffered line is "pic one" and the name
// ends at the blank.
TEST_F(ParameterScreenTest, ANameWithABlankGivesItsFirstWordAndLeavesTheRest) {
  m.keyboard.type("Ypic one\n");
  ask_save();
  EXPECT_STREQ(a.file.name, "pic");
  EXPECT_EQ(next_word(), "one");
}

TEST_F(ParameterScreenTest, ALongNameIsCutToThirteenCharactersAndTheCutIsShown) {
  struct Case {
    const char* typed;
    const char* kept;
    bool cut;
  };
  // The first two names have 13 and 14 letters, one on each side of the limit. In the path,
  // "C:\PICTURES\" takes 12 characters, so only the M of the file's own name is kept.
  const Case cases[] = {
      {"abcdefghijklm next\n", "abcdefghijklm", false},  // 13 characters fit
      {"abcdefghijklmn next\n", "abcdefghijklm", true},
      {"C:\\PICTURES\\MANDEL01.SCR next\n", "C:\\PICTURES\\M", true},
  };
  for (const Case& c : cases) {
    a = Answers{};
    shell::reset_console();
    m.keyboard.type(c.typed);
    const uint32_t start = m.clock.hundredths;
    std::vector<std::string> notices;
    // The handler refers to a vector that lives for one pass of the loop, so every case installs
    // its own before reading the name.
    m.dos.on_notice = [&notices](const std::string& n) { notices.push_back(n); };
    EXPECT_EQ(pc::run_program([this] { shell::read_file_name(a.file.name, 5, 5); }), 0);
    EXPECT_STREQ(a.file.name, c.kept) << c.typed;
    EXPECT_TRUE(guard_intact()) << c.typed;
    EXPECT_EQ(next_word(), "next") << "the rest of the long word is dropped, not read as the next answer";
    const std::string notice = std::string("File name cut to 13 characters: \"") + c.kept + "\"";
    // Comparing with c.cut checks both directions: the notice must appear after a cut, and must be
    // absent when the name fits.
    EXPECT_EQ(text_at(5, 5, static_cast<int>(notice.size())) == notice, c.cut) << c.typed;
    EXPECT_EQ(notices, c.cut ? std::vector<std::string>{notice} : std::vector<std::string>{})
        << "the cut is told once to a host that may show no screen: " << c.typed;
    EXPECT_EQ(m.clock.hundredths - start >= 400u, c.cut) << "the notice stays four seconds: " << c.typed;
  }
}

TEST_F(ParameterScreenTest, TheCutNoticeCoversAnEchoThatRanOnIntoItsRow) {
  m.bios.set_cursor(4, 30);
  // Columns 30 to 79 of row 4 hold 50 of the 60 characters, and the other 10 wrap to columns 0 to
  // 9 of row 5, on both sides of column 5 where the notice starts.
  m.keyboard.type(std::string(60, 'x') + "\n");  // echoed from (30, 4) on to column 9 of row 5
  pc::run_program([this] { shell::read_file_name(a.file.name, 5, 5); });
  const std::string notice = "File name cut to 13 characters: \"xxxxxxxxxxxxx\"";
  // The whole row is compared, so the echo in columns 0 to 4, left of the notice, must be blanked
  // too.
  EXPECT_EQ(text_at(0, 5, 80), "     " + notice + std::string(80 - 5 - notice.size(), ' '));
  EXPECT_EQ(text_at(30, 4, 50), std::string(50, 'x')) << "the prompt row keeps the echo";
}
