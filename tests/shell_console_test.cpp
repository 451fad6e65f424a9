/*
 * Queues keys on a simulated PC, reads them back through the shell's console functions, and checks
 * the values, the echo on the screen, the cursor and whatever stays unread. Input takes two paths:
 * read_key takes single keys straight from the source, while read_formatted converts text from a
 * typed line whose unused rest is kept for later calls. That kept text is shared state, so loops
 * that run several cases on one machine call reset_console first. Reads expected to hit the end of
 * input or the break key run inside pc::run_program, which turns the program's end into a status.
 * The pause tests set the simulated clock and check where it stands afterwards.
 */
#include <cmath>
#include <cstring>
#include <utility>

#include "machine_fixture.hpp"

namespace {

using ConsoleTest = MachineTest;

// The result of read_formatted is dropped, so a failed conversion shows only as start coming back
// unchanged. Pass a start value that the typed text cannot give.
int16_t read_int(int16_t start = 0) {
  int16_t v = start;
  shell::read_formatted("%d", &v);
  return v;
}

}  // namespace

TEST_F(ConsoleTest, ReadKeyGivesExtendedKeysAsZeroThenTheScanCode) {
  m.keyboard.push_char('a');
  m.keyboard.push_extended(0x4D);
  m.keyboard.push_char(0x03);  // Ctrl-C is an ordinary key here
  EXPECT_EQ(shell::read_key(), 'a');
  EXPECT_EQ(shell::read_key(), 0);
  EXPECT_EQ(shell::read_key(), 0x4D);
  EXPECT_EQ(shell::read_key(), 0x03);
  EXPECT_EQ(m.bios.cursor_column(), 0) << "nothing is echoed";
  EXPECT_EQ(text_at(0, 0, 1), " ");
}

// The backquote (60h) and the brace (7Bh) are the direct neighbours of a to z, so they catch a
// range that is one too wide at either end. E1h checks that codes above ASCII pass through.
TEST_F(ConsoleTest, ToUpperChangesOnlyLowerCaseLetters) {
  const std::pair<uint16_t, uint16_t> cases[] = {{'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {'A', 'A'}, {'`', '`'},
                                                 {'{', '{'}, {'1', '1'}, {0x00, 0x00}, {0xE1, 0xE1}, {0x1B, 0x1B}};
  for (auto [key, upper] : cases) EXPECT_EQ(shell::to_upper(key), upper) << key;
}

// The second read is served from the rest of the first line, so the queue is empty with no second
// Enter.
TEST_F(ConsoleTest, SeveralValuesOnOneLineServeSeveralReads) {
  m.keyboard.type("100 2\n");
  EXPECT_EQ(read_int(), 100);
  EXPECT_EQ(read_int(), 2);
  EXPECT_EQ(m.keyboard.size(), 0u);
}

TEST_F(ConsoleTest, ABareEnterGivesNoValueAndTheNextLineIsRead) {
  m.keyboard.type("\n\n  42\n");
  EXPECT_EQ(read_int(), 42);
}

// A failed conversion consumes nothing: the integer read and the real read both stop at "abc" and
// leave their variables alone. Only the word read removes it, and then 5 can be reached.
TEST_F(ConsoleTest, AWordThatDoesNotConvertStaysBufferedForEveryNumericRead) {
  m.keyboard.type("abc 5\n");
  EXPECT_EQ(read_int(7), 7);
  float f = 1.5f;
  EXPECT_EQ(shell::read_formatted("%f", &f), 0);
  EXPECT_EQ(f, 1.5f);
  char word[14] = "";
  EXPECT_EQ(shell::read_formatted("%s", word), 1);
  EXPECT_STREQ(word, "abc");
  EXPECT_EQ(read_int(), 5);
}

// Each number conversion takes the longest run that fits; what follows is left for the next read.
TEST_F(ConsoleTest, NumbersTakeTheLongestRunThatFitsIntegersWrapRealsRoundOnce) {
  struct Case {
    const char* format;
    const char* line;
    double value;      // what the variable holds afterwards; it starts at 99
    const char* rest;  // what a following word read gets
  };
  // For 40000 the stored value is 40000 - 65536 = -25536. In "-x" the sign has no digit after it,
  // so both characters stay for the word read, and in "1e" the lone exponent letter is likewise
  // given back.
  const Case cases[] = {
      {"%d", "12abc\n", 12, "abc"},
      {"%d", "-32768\n", -32768, ""},
      {"%d", "+7\n", 7, ""},
      {"%d", "40000\n", -25536, ""},  // modulo 65,536, as the 16-bit libraries did
      {"%d", "65536\n", 0, ""},
      {"%d", "3.9\n", 3, ".9"},
      {"%d", "-x\n", 99, "-x"},
      {"%d", "1e5\n", 1, "e5"},
      {"%f", "1.25\n", 1.25, ""},
      {"%f", "-2\n", -2.0, ""},
      {"%f", "0.1\n", 0.1f, ""},
      {"%f", ".5\n", 0.5, ""},
      {"%f", "5.\n", 5.0, ""},
      {"%f", "1e-3\n", 1e-3f, ""},
      {"%f", "2.5E+2x\n", 250.0, "x"},
      {"%f", "1e\n", 1.0, "e"},
      {"%f", "-2e19\n", -2e19f, ""},
      // Halfway between 1 and the next single, plus a little: rounds up only because of the tail.
      {"%f", "1.00000005960464477539062500001\n", 1.00000011920928955078125, ""},
      {"%f", "1.000000059604644775390625\n", 1.0, ""},  // the exact tie goes to even
      {"%f", "1e39\n", INFINITY, ""},
      {"%f", "abc\n", 99, "abc"},
  };
  for (const Case& c : cases) {
    // A case may leave text in the line buffer and its END line in the key queue, so both are
    // emptied before the next one.
    shell::reset_console();
    while (m.keyboard.try_pop()) {
    }
    m.keyboard.type(c.line);
    // END is a marker line. If the number used up its whole line, the word read goes on to this
    // one and gets "END"; otherwise it gets the leftover characters.
    m.keyboard.type("END\n");
    if (c.format[1] == 'd') {
      EXPECT_EQ(read_int(99), static_cast<int16_t>(c.value)) << c.line;
    } else {
      float f = 99.0f;
      shell::read_formatted("%f", &f);
      EXPECT_EQ(f, static_cast<float>(c.value)) << c.line;
    }
    char word[64] = "";
    shell::read_formatted("%s", word);
    EXPECT_STREQ(word, *c.rest ? c.rest : "END") << c.line;
  }
}

// The x is echoed at column 46, blanked by Backspace and replaced there by the 3, so column 47
// must be blank. Note that set_cursor takes row then column, while text_at takes column then row.
TEST_F(ConsoleTest, TypedLinesAreEchoedAtTheCursorWithDosEditing) {
  m.bios.set_cursor(5, 44);
  m.keyboard.type("12x");
  m.keyboard.push_char(0x08);  // Backspace takes the x back
  m.keyboard.type("3\n");
  EXPECT_EQ(read_int(), 123);
  EXPECT_EQ(text_at(44, 5, 4), "123 ");
  EXPECT_EQ(m.bios.cursor_row(), 6) << "Enter echoes CR LF";
  EXPECT_EQ(m.bios.cursor_column(), 0);
}

// The cancelled text stays visible, marked with a backslash, and typing resumes one row down at
// the column where the input began, here column 10.
TEST_F(ConsoleTest, EscapeCancelsTheLineTypedSoFar) {
  m.bios.set_cursor(2, 10);
  m.keyboard.type("99");
  m.keyboard.push_char(0x1B);
  m.keyboard.type("7\n");
  EXPECT_EQ(read_int(), 7);
  EXPECT_EQ(text_at(10, 2, 3), "99\\");
  EXPECT_EQ(text_at(10, 3, 1), "7");
}

TEST_F(ConsoleTest, TheLastAnswerIsTheTemplateAndTheHistoryOfTheNextPrompts) {
  m.keyboard.type("100 2\n1.25\n");
  // The previous line, 1.25, is the template. Insert lets the minus go in without using up a
  // template character, and F3 copies the rest, which gives -1.25.
  m.keyboard.push_extended(pc::scan::insert);
  m.keyboard.push_char('-');
  m.keyboard.push_extended(pc::scan::f3);
  m.keyboard.type("\n");
  // The history then holds, newest first, -1.25, 1.25 and "100 2", so the third Up reaches the
  // line with two values.
  for (int i = 0; i < 3; ++i) m.keyboard.push_extended(pc::scan::up);
  m.keyboard.type("\n");
  EXPECT_EQ(read_int(), 100);
  EXPECT_EQ(read_int(), 2);
  float q = 0;
  shell::read_formatted("%f", &q);
  EXPECT_EQ(q, 1.25f);
  shell::read_formatted("%f", &q);
  EXPECT_EQ(q, -1.25f);
  EXPECT_EQ(read_int(), 100) << "Up three times recalls the first line";
  EXPECT_EQ(read_int(), 2);
}

// Ctrl-Z or F6 at the start of a line is the end of the input, and Ctrl-C is the break key: either
// ends the program with status 0 before the read gives a value.
TEST_F(ConsoleTest, CtrlZOrF6StartingALineEndsTheInputAndCtrlCEndsTheProgram) {
  struct Case {
    const char* what;
    pc::Key key;
    const char* echo;
  };
  const Case cases[] = {{"Ctrl-Z", {0x1A, 0x2C}, "^Z  "}, {"F6", {0, pc::scan::f6}, "^Z  "}, {"Ctrl-C", {0x03, 0x2E}, "^C  "}};
  for (const Case& c : cases) {
    shell::reset_console();
    m.bios.set_cursor(4, 20);
    m.keyboard.push(c.key);
    // Ctrl-Z and F6 take effect once their line is entered, so they need an Enter. Ctrl-C acts at
    // once, and an Enter after it would stay queued and spoil the count of two unread keys below.
    if (c.key.ascii != 0x03) m.keyboard.type("\n");
    m.keyboard.type("5\n");
    // Set only if read_int returns, which tells a program that ended inside the read from one that
    // carried on with status 0.
    bool read_on = false;
    EXPECT_EQ(pc::run_program([&] {
                read_int();
                read_on = true;
              }),
              0)
        << c.what;
    EXPECT_FALSE(read_on) << c.what;
    EXPECT_EQ(text_at(20, 4, 4), c.echo) << c.what;
    EXPECT_EQ(m.bios.cursor_row(), 5) << c.what;
    EXPECT_EQ(m.keyboard.size(), 2u) << c.what << ": the keys after it stay unread";
    while (m.keyboard.try_pop()) {
    }
  }
}

// Of 130 characters the last three are refused, with one beep each. Enter is still accepted on a
// full line.
TEST_F(ConsoleTest, AConsoleLineHoldsAtMost127CharactersAndBeepsWhenFull) {
  m.keyboard.type(std::string(130, 'a') + "\n");
  char word[200] = "";
  shell::read_formatted("%s", word);
  EXPECT_EQ(std::strlen(word), 127u);
  EXPECT_EQ(m.bios.bells, 3);
}

// The key read passes over the buffered " rest" and takes K from the queue, and the word is still
// there for the next formatted read.
TEST_F(ConsoleTest, ReadKeyDoesNotTakeBufferedText) {
  m.keyboard.type("5 rest\nK");
  EXPECT_EQ(read_int(), 5);
  EXPECT_EQ(shell::read_key(), 'K');
  char word[14] = "";
  shell::read_formatted("%s", word);
  EXPECT_STREQ(word, "rest");
}

TEST_F(ConsoleTest, PauseWaitsFourSecondChangesThenTheHundredths) {
  struct Case {
    uint32_t start;  // hundredths since midnight
    uint32_t end_at_least, end_before;
  };
  // Starting at .50, four second changes and the same hundredths give 450. Starting at .97, the
  // hundredths are capped at .90, which gives 490 instead of 497. The upper bounds leave a margin
  // of two hundredths.
  const Case cases[] = {
      {12 * 360000 + 50, 12 * 360000 + 450, 12 * 360000 + 452},
      // Hundredths above 90 count as 90, so the wait ends at .90 of the fourth second after.
      {12 * 360000 + 97, 12 * 360000 + 490, 12 * 360000 + 492},
      {12 * 360000 + 0, 12 * 360000 + 401, 12 * 360000 + 403},
  };
  for (const Case& c : cases) {
    m.clock.hundredths = c.start;
    m.keyboard.type("xy");
    shell::pause_seconds(4);
    EXPECT_GE(m.clock.hundredths, c.end_at_least) << c.start;
    EXPECT_LT(m.clock.hundredths, c.end_before) << c.start;
    EXPECT_EQ(m.keyboard.size(), 2u) << "keys typed during the pause stay queued";
    while (m.keyboard.try_pop()) {
    }
  }
}

TEST_F(ConsoleTest, PauseCrossesMidnight) {
  // This is 23:59:58.50. The clock restarts from 0 at midnight, so the seconds change to 59, 0, 1
  // and 2, and the end is a small number rather than one above the start.
  m.clock.hundredths = 24 * 360000 - 150;
  shell::pause_seconds(4);
  EXPECT_GE(m.clock.hundredths, 250u);  // 00:00:02.50
  EXPECT_LT(m.clock.hundredths, 252u);
}

namespace {
// Feeds a fixed string as redirected input. Bytes are returned as 0 to 255, so byte FFh stays
// distinct from the -1 that marks the end. The position is public so that a test can see how far
// the reader has gone.
class StringSource : public pc::ByteSource {
 public:
  explicit StringSource(std::string s) : s_(std::move(s)) {}
  int next() override { return pos_ < s_.size() ? static_cast<uint8_t>(s_[pos_++]) : -1; }
  std::size_t pos_ = 0;

 private:
  std::string s_;
};
}  // namespace

TEST_F(ConsoleTest, RedirectedInputGivesKeysAndLinesAsItsBytesWithoutEcho) {
  StringSource in("M21 4\nY");
  m.dos.input_stream = &in;
  EXPECT_EQ(shell::read_key(), 'M');
  EXPECT_EQ(read_int(), 21);
  // M is one byte and "21 4" with its line end is five more. Y must still be in the stream,
  // because the later key read takes it from there.
  EXPECT_EQ(in.pos_, 6u) << "one line is read, never more";
  EXPECT_EQ(read_int(), 4);
  EXPECT_EQ(shell::read_key(), 'Y');
  EXPECT_EQ(text_at(0, 0, 5), "     ");
  EXPECT_EQ(pc::run_program([] { shell::read_key(); }), 0) << "the end of the input ends the program";
}

// With no line end after it, the end of the input finishes the word. Only the following read,
// which finds nothing at all, ends the program.
TEST_F(ConsoleTest, AWordRunningToTheEndOfRedirectedInputIsStillTaken) {
  StringSource in("out.scr");
  m.dos.input_stream = &in;
  char word[14] = "";
  shell::read_formatted("%s", word);
  EXPECT_STREQ(word, "out.scr");
  EXPECT_EQ(pc::run_program([] {
              int16_t v;
              shell::read_formatted("%d", &v);
            }),
            0);
}

// The word has 17 letters: %13s takes 13 and leaves "nopq", which is the 4 returned. The two zero
// results show that neither a blank nor an empty buffer makes the call skip ahead or ask for a
// line.
TEST_F(ConsoleTest, DiscardWordDropsOnlyTheRestOfTheWordAndNeverWaits) {
  m.keyboard.type("abcdefghijklmnopq rest\nend\n");
  char word[14] = "";
  shell::read_formatted("%13s", word);
  EXPECT_STREQ(word, "abcdefghijklm");
  EXPECT_EQ(shell::discard_word(), 4u);
  EXPECT_EQ(shell::discard_word(), 0u) << "at the blank: nothing more";
  shell::read_formatted("%13s", word);
  EXPECT_STREQ(word, "rest");
  EXPECT_EQ(shell::discard_word(), 0u) << "the line is used up: the next one is not read";
  shell::read_formatted("%13s", word);
  EXPECT_STREQ(word, "end");
}
