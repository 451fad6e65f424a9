/*
 * Feeds a key parser the bytes a terminal sends and checks the PC keys, mouse reports and quit
 * request that come out. The parser keeps an unfinished sequence from one feed to the next, so
 * cases that could disturb each other get a parser of their own, and flush ends the wait for bytes
 * that may not come. Mouse reports in the older form are taken as such only after expect_mouse.
 */
#include <gtest/gtest.h>

#include "host/terminal/key_parser.hpp"

namespace {

struct Expect {
  uint8_t ascii, scan;
};

// Feed alone may hold back a lone ESC, since it could be the start of a sequence; flush says that
// no more bytes follow, so it can count as the Esc key.
std::vector<Expect> keys_of(host::KeyParser& p, const std::string& bytes) {
  std::vector<Expect> out;
  for (const auto& k : p.feed(bytes.data(), bytes.size())) out.push_back({k.key.ascii, k.key.scan});
  for (const auto& k : p.flush()) out.push_back({k.key.ascii, k.key.scan});
  return out;
}

}  // namespace

TEST(KeyParser, TerminalSequencesBecomePcKeys) {
  struct Case {
    const char* bytes;
    uint8_t ascii, scan;
  };
  // A key without a character has ascii 0 and is told by its scan code alone. ESC before a letter
  // is Alt with that letter. That string is written in two pieces because the compiler would read
  // the a as one more hex digit of \x1b.
  const Case cases[] = {
      {"m", 'm', 0x32},        {"\r", 0x0D, 0x1C},      {"\x7f", 0x08, 0x0E},     {"\x1b", 0x1B, 0x01},
      {"\x1b[A", 0, 0x48},     {"\x1b[B", 0, 0x50},     {"\x1b[C", 0, 0x4D},      {"\x1b[D", 0, 0x4B},
      {"\x1bOC", 0, 0x4D},     {"\x1b[H", 0, 0x47},     {"\x1b[F", 0, 0x4F},      {"\x1b[1~", 0, 0x47},
      {"\x1b[4~", 0, 0x4F},    {"\x1b[5~", 0, 0x49},    {"\x1b[6~", 0, 0x51},     {"\x1b[2~", 0, 0x52},
      {"\x1b[3~", 0, 0x53},    {"\x1bOP", 0, 0x3B},     {"\x1bOS", 0, 0x3E},      {"\x1b[15~", 0, 0x3F},
      {"\x1b[21~", 0, 0x44},   {"\x1b" "a", 0, 0x1E},   {"\x1bx", 0, 0x2D},       {"\x03", 0x03, 0x2E},
      {"\x1b[1;2C", 0, 0x4D},  // a modified arrow is still the arrow
  };
  for (const Case& c : cases) {
    host::KeyParser p;
    auto keys = keys_of(p, c.bytes);
    // The message leaves out the first byte, as a raw ESC would act on the terminal that shows it.
    ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(keys[0].ascii, c.ascii) << c.bytes + 1;
    EXPECT_EQ(keys[0].scan, c.scan) << c.bytes + 1;
  }
}

TEST(KeyParser, ASequenceSplitAcrossReadsIsStillOneKey) {
  host::KeyParser p;
  EXPECT_TRUE(p.feed("\x1b[", 2).empty());
  // The 6~ completes the ESC [ held from the first feed; the q behind it is a key of its own.
  auto keys = p.feed("6~q", 3);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key.scan, 0x51);
  EXPECT_EQ(keys[1].key.ascii, 'q');
}

TEST(KeyParser, CtrlRightBracketAsksToQuitAndUnknownSequencesAreDropped) {
  host::KeyParser p;
  // None of the dropped sequence's digits may come out as keys, so the byte 0x1D, Ctrl-], gives
  // the one event.
  auto keys = p.feed("\x1b[99~\x1d", 6);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].kind, host::ParsedKey::Kind::quit);
}

TEST(KeyParser, MouseReportsAreTakenOutOfTheKeysInBothForms) {
  using Button = host::MouseReport::Button;
  struct Case {
    const char* bytes;
    Button button;
    bool release, motion;
    int column, row;
  };
  // Columns and rows count from 1 in the report and from 0 in the result: 61;21 gives 60, 20. In
  // the first number 32 marks motion, and 20 is 16 + 4, two modifier keys held with the left
  // button. In the older form 0x41 is 65, less 32 is 33, so column 32.
  const Case cases[] = {
      {"\x1b[<0;61;21M", Button::left, false, false, 60, 20},   {"\x1b[<32;80;28M", Button::left, false, true, 79, 27},
      {"\x1b[<0;101;36m", Button::left, true, false, 100, 35},  {"\x1b[<2;5;6M", Button::right, false, false, 4, 5},
      {"\x1b[<128;5;6M", Button::back, false, false, 4, 5},     {"\x1b[<20;7;8M", Button::left, false, false, 6, 7},
      {"\x1b[<64;1;1M", Button::wheel, false, false, 0, 0},     // the older form, 32 above each value:
      {"\x1b[M\x20\x41\x35", Button::left, false, false, 32, 20}, {"\x1b[M\x23\x41\x35", Button::none, true, false, 32, 20},
      {"\x1b[M\x40\x41\x35", Button::left, false, true, 32, 20},
  };
  for (const Case& c : cases) {
    host::KeyParser p;
    p.expect_mouse();
    // The q shows that the report ended at the right byte: one taken too short or too long would
    // change the events after it.
    const std::string bytes = std::string(c.bytes) + "q";
    const auto events = p.feed(bytes.data(), bytes.size());
    ASSERT_EQ(events.size(), 2u) << c.bytes + 1;
    ASSERT_EQ(events[0].kind, host::ParsedKey::Kind::mouse) << c.bytes + 1;
    const host::MouseReport& m = events[0].mouse;
    EXPECT_EQ(m.button, c.button) << c.bytes + 1;
    EXPECT_EQ(m.release, c.release) << c.bytes + 1;
    EXPECT_EQ(m.motion, c.motion) << c.bytes + 1;
    EXPECT_EQ(m.column, c.column) << c.bytes + 1;
    EXPECT_EQ(m.row, c.row) << c.bytes + 1;
    EXPECT_EQ(events[1].key.ascii, 'q') << c.bytes + 1;  // the key after it is a key
  }
  // The older form's three bytes wait for each other; before mouse reports were asked for, CSI M is
  // a sequence of its own (dropped).
  host::KeyParser p;
  p.expect_mouse();
  EXPECT_TRUE(p.feed("\x1b[M\x20", 4).empty());
  EXPECT_EQ(p.feed("\x41\x35", 2).size(), 1u);
  host::KeyParser not_asked;
  // With no report expected, ESC [ M is complete by itself, and a and b stay two ordinary keys.
  EXPECT_EQ(keys_of(not_asked, "\x1b[Mab").size(), 2u);
}
