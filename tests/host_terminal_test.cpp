// The terminal front-end: key reports of the kitty keyboard protocol, the terminal's answers, the
// pictures (cells, sixel, kitty) and the front-end itself talking to a terminal over a pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/cell_picture.hpp"
#include "host/key_parser.hpp"
#include "host/kitty_picture.hpp"
#include "host/linux_console.hpp"
#include "host/page_image.hpp"
#include "host/sixel_picture.hpp"
#include "host/terminal_caps.hpp"
#include "host/terminal_frontend.hpp"
#include "pc/machine.hpp"

#ifdef VELDRIX_HAVE_SIXEL
#include <sixel/sixel.h>
#endif
#ifdef VELDRIX_HAVE_PNG
#include <png.h>
#endif

namespace {

using host::ParsedKey;
using host::TerminalReply;

// Feeds the bytes and then flushes, so a sequence still open at the end of the input comes out as
// plain keys instead of staying pending. The parser belongs to the caller, so modifiers held in
// one call are still held in the next. A test that splits one answer across two reads has to call
// feed itself, or a flush would fall between the halves.
std::vector<ParsedKey> parse(host::KeyParser& p, const std::string& bytes) {
  auto out = p.feed(bytes.data(), bytes.size());
  for (const auto& e : p.flush()) out.push_back(e);
  return out;
}

// Keeps the order of the events. Needed where one report may yield a shift event beside its key,
// so the total number of events says nothing about the keys.
std::vector<ParsedKey> of_kind(const std::vector<ParsedKey>& events, ParsedKey::Kind kind) {
  std::vector<ParsedKey> out;
  for (const auto& e : events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

// A page where pixel (x, y) is lit by a rule.
template <typename Rule>
host::PageBytes page_of(Rule lit) {
  host::PageBytes page{};
  for (int y = 0; y < host::page_height; ++y)
    for (int x = 0; x < host::page_width; ++x) host::set_page_pixel(page, x, y, lit(x, y));
  return page;
}

host::PageBytes random_page(unsigned seed) {
  // A fixed seed gives the same page on every run, so a failing pixel can be reproduced. Each byte
  // keeps the low 8 bits of one generated number.
  std::mt19937 rng(seed);
  host::PageBytes page{};
  for (auto& b : page) b = static_cast<uint8_t>(rng());
  return page;
}

// Enough of a terminal to see what the front-end's output puts where: cursor moves, clears, text.
struct ScreenModel {
  // Both positions count from 0, while the escape sequences count from 1.
  int columns, rows, row = 0, column = 0;
  // One string per cell rather than one char, because a block or braille glyph takes three bytes
  // of UTF-8.
  std::vector<std::vector<std::string>> cells;
  ScreenModel(int c, int r) : columns(c), rows(r), cells(static_cast<std::size_t>(r), std::vector<std::string>(static_cast<std::size_t>(c), " ")) {}
  // The cursor and cells carry over from call to call, but a sequence cut off at the end of `s`
  // does not, so pass output that ends on a sequence boundary where what follows matters. Control
  // characters such as CR and LF move nothing: text lands in the right place only through cursor
  // moves.
  void apply(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
        // Parameter bytes of a control sequence lie below 0x40, so the first byte at or above that
        // is the final one, which names the command. For "\x1b[12;5H" the parameters are "12;5"
        // and the command is H.
        std::size_t j = i + 2;
        while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x40) ++j;
        if (j >= s.size()) break;
        std::string params = s.substr(i + 2, j - i - 2);
        if (s[j] == 'H') {
          // Missing parameters keep the default of 1, so a bare "\x1b[H" goes to the top left
          // corner. Positions past the edge are clamped to the last row or column.
          int r = 1, c = 1;
          std::sscanf(params.c_str(), "%d;%d", &r, &c);
          row = std::min(r, rows) - 1;
          column = std::min(c, columns) - 1;
        } else if (s[j] == 'J' && params == "2") {
          for (auto& line : cells) std::fill(line.begin(), line.end(), " ");
        }
        i = j + 1;
      } else if (s[i] == '\x1b' && i + 1 < s.size() && (s[i + 1] == ']' || s[i + 1] == '_' || s[i + 1] == 'P')) {
        // A string (title, picture): to its BEL or ST.
        std::size_t j = i + 2;
        while (j < s.size() && s[j] != '\a' && !(s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\')) ++j;
        // BEL is one byte and ST is two (escape and backslash), so the text after the string
        // starts at a different distance from `j`.
        i = j < s.size() && s[j] == '\a' ? j + 1 : j + 2;
      } else if (s[i] == '\x1b') {
        i += 2;  // other escapes: not used by what these tests look at
      } else {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the UTF-8 character: U+2588 starts with 0xE2, so three
        // bytes go into one cell. Every character counts as one column wide.
        std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        // There is no wrapping: once `column` reaches the right edge, further text is dropped
        // until the next cursor move.
        if (b >= 0x20 && row < rows && column < columns) cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column++)] = s.substr(i, len);
        i += len;
      }
    }
  }
  // The length is in bytes, not columns, so cutting the result with substr by column only works
  // while the cells before the cut hold ASCII.
  std::string line(int r) const {
    std::string s;
    for (const auto& c : cells[static_cast<std::size_t>(r)]) s += c;
    return s;
  }
};

}  // namespace

// ---- Kitty keyboard protocol ----

TEST(KittyKeyboard, ModifierPressesAndReleasesSetAndClearTheShiftFlags) {
  struct Case {
    const char* press;
    const char* release;
    uint8_t flags;
  };
  // The second field is 1 plus the modifier bits (Shift 1, Alt 2, Ctrl 4), so 2 is Shift, 3 is Alt
  // and 5 is Ctrl; the part after the colon is 1 for a press and 3 for a release. Left and right
  // Ctrl share one PC flag, as do the Alt keys, while the two Shift keys have one each.
  const Case cases[] = {
      {"\x1b[57441;2:1u", "\x1b[57441;1:3u", pc::shift_left},
      {"\x1b[57447;2u", "\x1b[57447;1:3u", pc::shift_right},
      {"\x1b[57442;5u", "\x1b[57442;1:3u", pc::shift_ctrl},
      {"\x1b[57448;5u", "\x1b[57448;1:3u", pc::shift_ctrl},
      {"\x1b[57443;3u", "\x1b[57443;1:3u", pc::shift_alt},
      {"\x1b[57449;3u", "\x1b[57449;1:3u", pc::shift_alt},
      {"\x1b[57453u", "\x1b[57453;1:3u", pc::shift_alt},  // AltGr
  };
  for (const Case& c : cases) {
    host::KeyParser p;
    auto pressed = parse(p, c.press);
    // The + 1 in the messages skips the escape character, so a failure prints readable text.
    ASSERT_EQ(pressed.size(), 1u) << c.press + 1;
    EXPECT_EQ(pressed[0].kind, ParsedKey::Kind::shift) << c.press + 1;  // no key for the buffer
    EXPECT_EQ(pressed[0].shift_flags, c.flags) << c.press + 1;
    EXPECT_EQ(p.shift_flags(), c.flags);
    EXPECT_TRUE(parse(p, std::string(c.press).insert(std::strlen(c.press) - 1, ":2")).empty()) << "a repeat changes nothing";
    auto released = parse(p, c.release);
    ASSERT_EQ(released.size(), 1u) << c.release + 1;
    EXPECT_EQ(released[0].shift_flags, 0) << c.release + 1;
  }
}

TEST(KittyKeyboard, BothKeysOfAModifierAreTrackedApart) {
  host::KeyParser p;
  // Left Ctrl, right Ctrl, then left Shift. The last report has 6 = 1 + 4 + 1, that is Ctrl and
  // Shift.
  parse(p, "\x1b[57442;5u\x1b[57448;5u\x1b[57441;6u");
  EXPECT_EQ(p.shift_flags(), pc::shift_ctrl | pc::shift_left);
  // The release still reports 6 because the other Ctrl is down. Clearing the flag on any Ctrl
  // release would lose it here, since both keys feed the same flag.
  parse(p, "\x1b[57442;6:3u");  // one Ctrl let go, the other still down
  EXPECT_EQ(p.shift_flags(), pc::shift_ctrl | pc::shift_left);
  // Now 2 = 1 + 1, Shift alone: the second Ctrl was the last one holding the flag.
  parse(p, "\x1b[57448;2:3u");
  EXPECT_EQ(p.shift_flags(), pc::shift_left);
}

TEST(KittyKeyboard, AHeldModifierWhoseReleaseWasLostIsDroppedByTheNextReportOrFocusLoss) {
  host::KeyParser p;
  // Shift goes down, then Alt with 4 = 1 + 1 + 2 for both. No release of Shift is ever sent in
  // this test.
  parse(p, "\x1b[57441;2u\x1b[57443;4u");
  ASSERT_EQ(p.shift_flags(), pc::shift_left | pc::shift_alt);
  // The modifier field 3 = 1 + 2 names Alt alone, which contradicts the Shift recorded as held.
  // The report wins, otherwise the flag would stay set for good.
  auto events = parse(p, "\x1b[97;3u");  // Alt-A: Shift is no longer among the modifiers
  EXPECT_EQ(p.shift_flags(), pc::shift_alt);
  ASSERT_EQ(of_kind(events, ParsedKey::Kind::key).size(), 1u);
  parse(p, "\x1b[O");  // focus went to another window
  EXPECT_EQ(p.shift_flags(), 0);
  parse(p, "\x1b[1;2A");  // a legacy report with Shift sets nothing: no release would follow
  EXPECT_EQ(p.shift_flags(), 0);
}

TEST(KittyKeyboard, KeyReportsBecomeThePcKeysTheProgramsRead) {
  struct Case {
    const char* bytes;
    uint8_t ascii, scan;
  };
  // An ascii of 0 means the program tells the key by its scan code, as for arrows and Alt
  // combinations. The field 65 is 1 + 64, Caps Lock, which makes a letter upper case. "49:33"
  // carries the shifted character itself, while "49;2" does not and must still give '!'. Character
  // 233 becomes 0x82, its place in the PC's character set, with no scan code.
  const Case cases[] = {
      {"\x1b[97u", 'a', 0x1E},          {"\x1b[97;2u", 'A', 0x1E},        {"\x1b[97;65u", 'A', 0x1E},
      {"\x1b[97;2;65u", 'A', 0x1E},     {"\x1b[49:33;2u", '!', 0x02},     {"\x1b[49;2u", '!', 0x02},
      {"\x1b[113;1:2u", 'q', 0x10},     {"\x1b[45u", '-', 0x0C},          {"\x1b[32u", ' ', 0x39},
      {"\x1b[13u", 0x0D, 0x1C},         {"\x1b[27u", 0x1B, 0x01},         {"\x1b[127u", 0x08, 0x0E},
      {"\x1b[9u", 0x09, 0x0F},          {"\x1b[9;2u", 0, 0x0F},           {"\x1b[99;5u", 0x03, 0x2E},
      {"\x1b[120;3u", 0, 0x2D},         {"\x1b[49;3u", 0, 0x78},          {"\x1b[233u", 0x82, 0},
      {"\x1b[57414u", 0x0D, 0x1C},      {"\x1b[57401u", '2', 0},          {"\x1b[57419u", 0, 0x48},
      {"\x1b[A", 0, 0x48},              {"\x1b[1;1:2B", 0, 0x50},         {"\x1b[1;5D", 0, 0x4B},
      {"\x1b[H", 0, 0x47},              {"\x1b[5~", 0, 0x49},             {"\x1b[3;1:1~", 0, 0x53},
      {"\x1b[P", 0, 0x3B},              {"\x1b[13~", 0, 0x3D},            {"\x1b[21~", 0, 0x44},
      {"\x1b[27;2;65~", 'A', 0x1E},     // xterm's modifyOtherKeys form
  };
  for (const Case& c : cases) {
    // A new parser for each case, so a modifier from one row cannot colour the next.
    host::KeyParser p;
    auto keys = parse(p, c.bytes);
    ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(keys[0].kind, ParsedKey::Kind::key) << c.bytes + 1;
    EXPECT_EQ(keys[0].key.ascii, c.ascii) << c.bytes + 1;
    EXPECT_EQ(keys[0].key.scan, c.scan) << c.bytes + 1;
  }
}

TEST(KittyKeyboard, ReleasesAndKeysThePcLacksGiveNothingAndTheHostKeysKeepTheirMeaning) {
  // Three releases (event type 3), then Caps Lock, F13 and F11. The keys are recognised as whole
  // sequences, so no stray characters may come out of them either.
  for (const char* bytes : {"\x1b[97;1:3u", "\x1b[13;1:3u", "\x1b[1;1:3A", "\x1b[57358u", "\x1b[57376u", "\x1b[23~"}) {
    host::KeyParser p;
    EXPECT_TRUE(parse(p, bytes).empty()) << bytes + 1;
  }
  struct Case {
    const char* bytes;
    ParsedKey::Kind kind;
  };
  const Case cases[] = {{"\x1b[93;5u", ParsedKey::Kind::quit},       {"\x1d", ParsedKey::Kind::quit},
                        {"\x1b[92;5u", ParsedKey::Kind::stand_in},   {"\x1c", ParsedKey::Kind::stand_in},
                        {"\x1b[24~", ParsedKey::Kind::stand_in},     {"\x1b[24;1:2~", ParsedKey::Kind::stand_in}};
  for (const Case& c : cases) {
    host::KeyParser p;
    auto events = parse(p, c.bytes);
    ASSERT_EQ(events.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(events[0].kind, c.kind) << c.bytes + 1;
  }
}

// ---- Answers of the terminal ----

TEST(TerminalReplies, AnswersAreTakenOutOfTheInputAndTheKeysAroundThemKept) {
  host::KeyParser p;
  // Typed keys m, 2, Enter and x stand between the answers: keyboard flags, graphics, cell size,
  // device attributes and status.
  std::string bytes = "m\x1b[?1u" "\x1b_Gi=31;OK\x1b\\" "2\x1b[6;20;10t" "\r\x1b[?62;4;22c" "\x1b[0n" "x";
  // Seven bytes are 'm', the six-byte... answer's five bytes and the escape that opens the
  // graphics answer. An escape at the end of a read must wait for more input, or it would show up
  // in `keys` as a typed 0x1B.
  auto first = p.feed(bytes.data(), 7);  // an answer split across reads
  auto events = p.feed(bytes.data() + 7, bytes.size() - 7);
  // The events of the first read go in front, so `keys` lists the characters in the order they
  // were typed.
  events.insert(events.begin(), first.begin(), first.end());
  std::string keys;
  host::TerminalCaps caps;
  int acks = 0;
  for (const auto& e : events) {
    if (e.kind == ParsedKey::Kind::key) keys += static_cast<char>(e.key.ascii);
    if (e.kind == ParsedKey::Kind::reply) {
      caps.take(e.reply);
      acks += e.reply.kind == TerminalReply::Kind::status_ok;
    }
  }
  EXPECT_EQ(keys, "m2\rx");
  EXPECT_TRUE(caps.answered);
  EXPECT_TRUE(caps.kitty_keyboard);
  EXPECT_TRUE(caps.kitty_graphics);
  EXPECT_TRUE(caps.sixel);
  // The size report gives the height before the width: "6;20;10t" is 20 high and 10 wide.
  EXPECT_EQ(caps.cell_height, 20);
  EXPECT_EQ(caps.cell_width, 10);
  EXPECT_EQ(acks, 1);
}

TEST(TerminalReplies, SixelIsOnlyTakenFromTheAttributesOfATerminalThatListsThem) {
  struct Case {
    const char* da1;
    bool sixel;
  };
  // The value 4 means sixel after 62 or 65, but not after 1, where "?1;4c" is an answer of the
  // older kind. It must also be a field of its own: the 6 in "?6c" or the 63 say nothing about
  // sixel.
  const Case cases[] = {{"\x1b[?62;4;22c", true},   {"\x1b[?65;1;4;6c", true}, {"\x1b[?63;1;2;6c", false},
                        {"\x1b[?1;2c", false},      {"\x1b[?1;4c", false},     {"\x1b[?6c", false}};
  for (const Case& c : cases) {
    host::KeyParser p;
    host::TerminalCaps caps;
    for (const auto& e : parse(p, c.da1)) caps.take(e.reply);
    EXPECT_TRUE(caps.answered) << c.da1 + 1;
    EXPECT_EQ(caps.sixel, c.sixel) << c.da1 + 1;
  }
  host::KeyParser p;
  host::TerminalCaps caps;
  // Neither answer may switch graphics on: the first has the id 31 of the probe but reports an
  // error, the second says OK for an id that was not asked about.
  for (const auto& e : parse(p, "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b_Gi=7;OK\x1b\\")) caps.take(e.reply);
  EXPECT_FALSE(caps.kitty_graphics);
}

TEST(TerminalReplies, AnAltUnderscoreTypedIsNotTakenForTheStartOfAnAnswer) {
  host::KeyParser p;
  // These two bytes also open a graphics answer. Only when nothing follows, which the flush in
  // parse stands for, can they be told to be Escape and an underscore.
  auto events = parse(p, "\x1b_");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key.ascii, 0x1B);
  EXPECT_EQ(events[1].key.ascii, '_');
}

TEST(TerminalCaps, TheGraphicsMethodFollowsTheAnswersUnlessTheUserPicksOne) {
  host::TerminalCaps none, sixel, kitty, both;
  sixel.sixel = true;
  kitty.kitty_graphics = true;
  both.sixel = both.kitty_graphics = true;
  using host::GraphicsChoice;
  using host::GraphicsMethod;
  // What can be picked depends on the picture support at hand, so the expectation is worked out at
  // run time. Without that support, half blocks take its place.
  const GraphicsMethod kitty_or_blocks = host::kitty_graphics_available() ? GraphicsMethod::kitty : GraphicsMethod::half_blocks;
  const GraphicsMethod sixel_or_blocks = host::sixel_available() ? GraphicsMethod::sixel : GraphicsMethod::half_blocks;
  EXPECT_EQ(host::pick_graphics(none, GraphicsChoice::automatic), GraphicsMethod::half_blocks);
  EXPECT_EQ(host::pick_graphics(sixel, GraphicsChoice::automatic), sixel_or_blocks);
  EXPECT_EQ(host::pick_graphics(kitty, GraphicsChoice::automatic), kitty_or_blocks);
  EXPECT_EQ(host::pick_graphics(both, GraphicsChoice::automatic), kitty_or_blocks);
  EXPECT_EQ(host::pick_graphics(both, GraphicsChoice::braille), GraphicsMethod::braille);
  // An explicit choice counts even though the terminal never claimed sixel.
  EXPECT_EQ(host::pick_graphics(none, GraphicsChoice::sixel), sixel_or_blocks);
  EXPECT_EQ(host::parse_graphics_choice("blocks"), GraphicsChoice::half_blocks);
  EXPECT_FALSE(host::parse_graphics_choice("ascii").has_value());
}

TEST(LinuxConsole, TheConsoleShiftStateBecomesThePcShiftFlags) {
  struct Case {
    uint8_t state, flags;
  };
  // The left and right Shift bits (0x10, 0x20) take precedence over the plain Shift bit 0x01: 0x21
  // gives the right Shift only, while 0x01 alone counts as the left. The last row is 1 + 4 + 8,
  // three modifiers at once.
  const Case cases[] = {{0x00, 0},
                        {0x01, pc::shift_left},  // the one Shift of the usual keymaps
                        {0x21, pc::shift_right},
                        {0x11, pc::shift_left},
                        {0x04, pc::shift_ctrl},
                        {0x80, pc::shift_ctrl},
                        {0x08, pc::shift_alt},
                        {0x02, pc::shift_alt},  // AltGr
                        {0x0D, pc::shift_left | pc::shift_ctrl | pc::shift_alt}};
  for (const Case& c : cases) EXPECT_EQ(host::pc_flags_from_console(c.state), c.flags) << int(c.state);
}

// ---- Pictures ----

TEST(CellPicture, ThePictureFitsTheTerminalWithTheScreensAspectAndIsCentred) {
  struct Case {
    int columns, rows;
    double cell_aspect;
    host::CellLayout expected;
  };
  // The aspect is cell height over cell width. For 80 x 24 the height is 24 * 2 = 48 units, 4:3
  // makes that 64 columns, and (80 - 64) / 2 = 8 are left at each side. For 100 x 100 the width
  // decides: 75 units high are 37.5 rows, rounded to 38, with 31 rows above.
  const Case cases[] = {
      {200, 60, 2.0, {20, 0, 160, 60}},  // 160 x 60 cells of 1 x 2 make 4:3
      {80, 24, 2.0, {8, 0, 64, 24}},
      {100, 100, 2.0, {0, 31, 100, 38}},  // a tall terminal: limited by its width
      {200, 60, 1.0, {60, 0, 80, 60}},   // square cells
  };
  for (const Case& c : cases) {
    host::CellLayout l = host::fit_picture(c.columns, c.rows, c.cell_aspect);
    EXPECT_EQ(l.column, c.expected.column) << c.columns << "x" << c.rows;
    EXPECT_EQ(l.row, c.expected.row) << c.columns << "x" << c.rows;
    EXPECT_EQ(l.columns, c.expected.columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(l.rows, c.expected.rows) << c.columns << "x" << c.rows;
  }
}

TEST(CellPicture, HalfBlocksShowTheTopAndBottomHalvesOfEachCell) {
  // 90 x 87 cells: each half cell covers exactly 8 x 2 page pixels, which here are all alike.
  auto half_lit = [](int hx, int hy) { return (hx * 7 + hy * 3) % 5 < 2; };
  host::PageBytes page = page_of([&](int x, int y) { return half_lit(x / 8, y / 2); });
  host::CellPicture picture(host::CellStyle::half_blocks, {0, 0, 90, 87});
  auto lines = picture.lines(page);
  ASSERT_EQ(lines.size(), 87u);
  for (int row = 0; row < 87; ++row) {
    std::string expected;
    for (int column = 0; column < 90; ++column) {
      // Each text row covers two half rows. For cell (0, 0) the rule gives 0 for the top, which is
      // lit, and 3 for the bottom, which is dark, so the upper half block is expected.
      bool top = half_lit(column, row * 2), bottom = half_lit(column, row * 2 + 1);
      expected += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
    }
    ASSERT_EQ(lines[static_cast<std::size_t>(row)], expected) << "row " << row;
  }
}

TEST(CellPicture, BrailleShowsTwoByFourDotsInEachCell) {
  // 45 x 87 cells: each dot covers exactly 8 x 1 page pixels.
  auto dot_lit = [](int dx, int dy) { return (dx * 5 + dy * 11) % 7 < 3; };
  host::PageBytes page = page_of([&](int x, int y) { return dot_lit(x / 8, y); });
  host::CellPicture picture(host::CellStyle::braille, {0, 0, 45, 87});
  // Indexed by dot row, then dot column. The upper six dots take the low six bits, column by
  // column, and the bottom row has the two highest, so the bits do not simply run down each
  // column.
  const int bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  // The first two cells, one in the middle and the last one in each direction, so errors at the
  // edges show.
  for (int row : {0, 1, 43, 86}) {
    for (int column : {0, 1, 22, 44}) {
      int code = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 2; ++i)
          if (dot_lit(column * 2 + i, row * 4 + j)) code |= bit[j][i];
      char32_t cp = 0x2800 + static_cast<char32_t>(code);
      // The code point written out as three bytes of UTF-8: 0x2801 becomes E2 A0 81. A cell
      // without dots is expected as a plain space, not as the empty braille character U+2800.
      std::string expected = code == 0 ? " " : std::string{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
      EXPECT_EQ(picture.glyph(page, column, row), expected) << column << "," << row;
    }
  }
}

TEST(CellPicture, ACellIsLitWhenAtLeastHalfOfItsPixelsAre) {
  // 720 x 348 in 180 x 87 half-block cells: each half covers 4 x 2 = 8 pixels.
  host::CellPicture picture(host::CellStyle::half_blocks, {0, 0, 180, 87});
  // The threshold is 4 of 8 pixels, so 3 and 4 test both sides of it, and 0 and 8 the extremes.
  for (int lit_count : {0, 3, 4, 8}) {
    host::PageBytes page{};
    for (int i = 0; i < lit_count; ++i) host::set_page_pixel(page, i % 4, i / 4, true);  // top half of cell (0, 0)
    EXPECT_EQ(picture.glyph(page, 0, 0), lit_count >= 4 ? "\u2580" : " ") << lit_count;
  }
}

TEST(CellPicture, ARedrawSendsOnlyTheCellsOverTheChangedColumnsAndEndsWithThePicture) {
  const host::CellLayout layout = host::fit_picture(200, 60, 2.0);
  host::CellPicture picture(host::CellStyle::half_blocks, layout);
  ScreenModel screen(200, 60);
  host::PageBytes before = random_page(1);
  std::string out = "\x1b[2J";
  // The first draw covers all columns in full. It gives the model the old picture, so that any
  // cell the later partial draw misses stays visibly wrong.
  picture.draw(before, host::ColumnRange::all(), true, out);
  screen.apply(out);
  // A few new columns, as a drawing adds them.
  host::PageBytes after = before;
  for (int y = 0; y < host::page_height; ++y)
    for (int x = 400; x < 420; ++x) host::set_page_pixel(after, x, y, (x + y) % 3 == 0);
  // Ranges count bytes of 8 pixels and include both ends: pixel 400 is in byte 50 and pixel 419 in
  // byte 52.
  const host::ColumnRange changed = host::changed_columns(before, after);
  EXPECT_EQ(changed.first, 50);
  EXPECT_EQ(changed.last, 52);
  out.clear();
  picture.draw(after, changed, false, out);
  // Bytes 50 to 52 are pixels 400 to 423. At 720 / 160 = 4.5 pixels a cell that touches 7 cells in
  // each of the 60 rows, so the bound of 5760 bytes leaves room for cursor moves yet is far below
  // a whole picture.
  EXPECT_LT(out.size(), 60u * 12 * 8) << "a few columns of cells, not the picture";
  screen.apply(out);
  auto lines = picture.lines(after);
  for (int row = 0; row < layout.rows; ++row)
    ASSERT_EQ(screen.line(row), std::string(20, ' ') + lines[static_cast<std::size_t>(row)] + std::string(20, ' ')) << row;
  out.clear();
  // A page compared with itself gives an empty range, and then not even a cursor move may be sent.
  picture.draw(after, host::changed_columns(after, after), false, out);
  EXPECT_TRUE(out.empty());
}

#ifdef VELDRIX_HAVE_SIXEL
TEST(SixelPicture, ThePageEncodedAsSixelsDecodesBackToThePage) {
  host::PageBytes page = random_page(7);
  for (int x = 0; x < 720; ++x) host::set_page_pixel(page, x, 347, x % 2);  // the last row, and both edges
  // The end is exclusive. The second range starts on a byte boundary (328 = 41 * 8) but ends
  // inside a byte, and its width is 83.
  for (auto [x0, x1] : {std::pair{0, 720}, std::pair{328, 411}}) {
    std::string sixel = host::sixel_image(page, x0, x1);
    ASSERT_FALSE(sixel.empty());
    EXPECT_EQ(sixel.rfind("\x1bP", 0), 0u) << "a device control string";
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int width = 0, height = 0, colours = 0;
    // The decoder returns one palette index per pixel and three bytes per palette entry. It
    // allocates both buffers, which the caller has to free.
    ASSERT_FALSE(SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(sixel.data()), static_cast<int>(sixel.size()),
                                               &pixels, &width, &height, &palette, &colours, nullptr)));
    ASSERT_EQ(width, x1 - x0);
    ASSERT_EQ(height, 348);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned char* rgb = palette + 3 * pixels[y * width + x];
        bool lit = rgb[0] == host::lit_grey && rgb[1] == host::lit_grey && rgb[2] == host::lit_grey;
        bool dark = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
        // A pixel is wrong if its colour is neither the lit grey nor black, or if it differs from
        // the page. Counting gives one message instead of up to 250560.
        wrong += !(lit || dark) || lit != host::page_pixel(page, x0 + x, y);
      }
    EXPECT_EQ(wrong, 0) << "columns " << x0 << " to " << x1;
    free(pixels);
    free(palette);
  }
}
#endif

#ifdef VELDRIX_HAVE_PNG
TEST(KittyPicture, TheImageCommandCarriesThePageAsAPngInChunks) {
  // Random bits hardly compress, so the PNG of about 31000 bytes of pixels needs several chunks,
  // which the m=1 of the first one and the chunk count rely on.
  host::PageBytes page = random_page(3);
  std::string cmd = host::kitty_image(page, 1, 160, 60);
  // Chunks of at most 4096 base64 bytes; the first names the image and its cells, the last ends it.
  ASSERT_EQ(cmd.rfind("\x1b_Ga=T,f=100,i=1,p=1,q=2,C=1,c=160,r=60,m=1;", 0), 0u);
  std::string data;
  std::size_t at = 0, chunks = 0;
  bool last = false;
  while (at < cmd.size()) {
    // Base64 contains no semicolon, so the first one after `at` ends the control fields, and the
    // data runs from there to the string terminator.
    std::size_t semi = cmd.find(';', at), end = cmd.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    // The three characters before the semicolon are the m field. `last` is overwritten for each
    // chunk, so after the loop it tells whether the final one carried m=0.
    last = cmd.compare(semi - 3, 3, "m=0") == 0;
    ASSERT_LE(end - semi - 1, 4096u);
    data += cmd.substr(semi + 1, end - semi - 1);
    at = end + 2;
    ++chunks;
  }
  EXPECT_TRUE(last);
  EXPECT_GT(chunks, 1u);
  // Back from base64, then through libpng's reader.
  std::string png;
  auto value = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : 63; };
  for (std::size_t i = 0; i + 3 < data.size(); i += 4) {
    // Four characters of 6 bits make 24 bits, and padding counts as zero. "QQ==" is 16 << 18 | 16
    // << 12 = 0x410000, whose top byte is 'A'; the checks below leave out the two bytes that are
    // only padding.
    unsigned v = value(data[i]) << 18 | value(data[i + 1]) << 12 | (data[i + 2] == '=' ? 0 : value(data[i + 2]) << 6) | (data[i + 3] == '=' ? 0 : value(data[i + 3]));
    png += static_cast<char>(v >> 16);
    if (data[i + 2] != '=') png += static_cast<char>(v >> 8);
    if (data[i + 3] != '=') png += static_cast<char>(v);
  }
  png_image image{};
  // libpng checks the version field, so it has to be set before the read begins.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // Set between the two read calls: the header has been read by then, and the format asks libpng
  // to convert the pixels to one grey byte each, which is what the size of `grey` assumes.
  image.format = PNG_FORMAT_GRAY;
  ASSERT_EQ(image.width, 720u);
  ASSERT_EQ(image.height, 348u);
  std::vector<unsigned char> grey(720 * 348);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr));
  int wrong = 0;
  for (int y = 0; y < 348; ++y)
    for (int x = 0; x < 720; ++x) wrong += (grey[static_cast<std::size_t>(y * 720 + x)] > 128) != host::page_pixel(page, x, y);
  EXPECT_EQ(wrong, 0);
}
#endif

// ---- The front-end over a pseudo-terminal: the test plays the terminal ----

namespace {

// Holds both ends of the pseudo-terminal: the front-end gets the slave as its terminal, and the
// test reads and writes the master as the terminal itself would. The usual order in a test is
// start, start_running, stop_running, finish.
class FakeTerminal : public ::testing::Test {
 protected:
  FakeTerminal() {
    winsize ws{};
    // 80 x 30 leaves five rows below the 25 of the emulated screen, where notices can appear.
    ws.ws_col = 80;
    ws.ws_row = 30;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    // Taken before any front-end touches the terminal, as the reference for terminal_as_before.
    tcgetattr(slave_, &before_);
  }
  ~FakeTerminal() override {
    // Also ends the loop when a test stopped early at a failed assertion. The thread is joined
    // before the descriptors are closed, because the loop still uses the slave until then.
    done_.store(true);
    m.notify_change();
    if (runner_.joinable()) runner_.join();
    close(master_);
    close(slave_);
  }

  // `probe_ms` is how long the front-end waits for answers. Tests that answer nothing pass 30, so
  // they do not sit through the full second.
  host::TerminalOptions options(int probe_ms = 1000) {
    host::TerminalOptions o;
    o.in_fd = o.out_fd = slave_;
    o.probe_timeout_ms = probe_ms;
    o.stand_in_hold = std::chrono::milliseconds(300);
    return o;
  }
  void send(const std::string& s) { ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // Adds what the front-end writes within `ms` milliseconds to the output.
  void read_more(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) > 0) {
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
    }
  }
  // What the front-end wrote, until `until` shows up in it or the time is up.
  std::string read_until(const std::string& until, int ms = 2000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline && output_.find(until) == std::string::npos) read_more(10);
    return output_;
  }
  // Answers the status queries not yet answered, as a terminal does once it has shown what came before.
  void answer_status() {
    // `answered_` moves one past the start of each query found, so each gets one reply. A query
    // that arrives in two reads is found once its rest has been added, since the search runs over
    // the collected output.
    for (std::size_t n; (n = output_.find("\x1b[5n", answered_)) != std::string::npos; answered_ = n + 1) send("\x1b[0n");
  }
  // Lets the front-end finish while the terminal keeps answering.
  void finish(host::TerminalFrontEnd& fe) {
    std::atomic<bool> finished{false};
    std::thread terminal([this, &finished] {
      while (!finished.load()) {
        read_more(5);
        answer_status();
      }
    });
    fe.finish();
    finished.store(true);
    terminal.join();
  }
  void start_running(host::TerminalFrontEnd& fe) {
    runner_ = std::thread([this, &fe] { fe.run(done_); });
  }
  // Ends the loop as the process does: `done`, then a change that wakes it.
  void stop_running() {
    // The flag has to be set before the wake-up: the other way round the loop could wake, see no
    // reason to end and sleep again.
    done_.store(true);
    m.notify_change();
    runner_.join();
  }
  template <typename Condition>
  bool eventually(Condition c, int ms = 2000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!c()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool terminal_as_before() {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_lflag == before_.c_lflag &&
           now.c_cflag == before_.c_cflag && std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }

  pc::Machine m;
  int master_ = -1, slave_ = -1;
  termios before_{};
  // Not guarded by a lock, so only one thread at a time may read the terminal. The tests join
  // their answering thread before they read themselves.
  std::string output_;
  std::size_t answered_ = 0;
  std::atomic<bool> done_{false};
  std::thread runner_;
};

}  // namespace

TEST_F(FakeTerminal, AKittyTerminalIsAskedThenGetsTheKeyboardProtocolAndShiftReachesTheBios) {
  host::TerminalFrontEnd fe(m, options());
  // The terminal answers while the user already types.
  std::thread answer([this] {
    read_until("\x1b[c");
    // Sent in one write, with a typed 'm' between the answers. "?0u" means the keyboard protocol
    // is known though no flag is on yet, which is enough for kitty_keyboard.
    send("\x1b[?0u" "m" "\x1b_Gi=31;OK\x1b\\" "\x1b[?62;4;22c");
  });
  // start() waits for the answers, so they have to come from another thread.
  ASSERT_TRUE(fe.start());
  answer.join();
  EXPECT_TRUE(fe.caps().kitty_keyboard);
  EXPECT_TRUE(fe.caps().sixel);
  EXPECT_EQ(fe.shift_source(), host::ShiftSource::kitty_keyboard);
  EXPECT_NE(read_until("\x1b[>31u").find("\x1b[>31u"), std::string::npos);
  // The key typed during the probe is already in the machine's buffer although the loop is not
  // running yet.
  auto typed = m.keyboard.try_pop();
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(typed->ascii, 'm');

  start_running(fe);
  send("\x1b[57447;2u");
  EXPECT_TRUE(eventually([&] { return m.keyboard.shift_flags.load() == pc::shift_right; }));
  send("\x1b[57447;1:3u\x1b[113u");
  // Release and key come in one write but are handled one after the other, so both effects are
  // awaited together.
  EXPECT_TRUE(eventually([&] { return m.keyboard.shift_flags.load() == 0 && m.keyboard.size() == 1; }));
  EXPECT_EQ(m.keyboard.try_pop()->ascii, 'q');
  stop_running();
  finish(fe);
  EXPECT_NE(output_.find("\x1b[<u"), std::string::npos) << "the keyboard protocol is left";
  EXPECT_TRUE(terminal_as_before());
}

TEST_F(FakeTerminal, ATerminalThatAnswersNothingGetsTheStandInKeyAndItsNoticeBelowTheScreen) {
  host::TerminalFrontEnd fe(m, options(30));
  ASSERT_TRUE(fe.start());
  EXPECT_FALSE(fe.caps().answered);
  EXPECT_EQ(fe.shift_source(), host::ShiftSource::stand_in);
  EXPECT_EQ(fe.graphics_method(), host::GraphicsMethod::half_blocks);
  start_running(fe);
  ScreenModel screen(80, 30);
  screen.apply(read_until("F12 or Ctrl-\\."));
  // Row 25, counted from 0, is the first one below the emulated screen. rfind with position 0
  // tests that the line starts with the text.
  EXPECT_EQ(screen.line(25).rfind("No Shift/Ctrl/Alt from this terminal: to stop a drawing, press F12", 0), 0u) << screen.line(25);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(screen.line(row), std::string(80, ' ')) << "the emulated screen is untouched";

  send("\x1b[24~");  // F12
  // The limit of 250 ms is below the hold of 300 ms from options(), and the next wait is long
  // enough to see the flag cleared again.
  EXPECT_TRUE(eventually([&] { return m.keyboard.shift_flags.load() == pc::shift_left; }, 250));
  EXPECT_TRUE(eventually([&] { return m.keyboard.shift_flags.load() == 0; }, 1000)) << "let go after a moment";
  EXPECT_EQ(m.keyboard.size(), 0u) << "the programs never see the key";
  send("\x1b");  // a lone Escape is known as such once nothing follows it
  EXPECT_TRUE(eventually([&] { return m.keyboard.size() == 1; }));
  EXPECT_EQ(m.keyboard.try_pop()->ascii, 0x1B);
  stop_running();
  finish(fe);
  EXPECT_TRUE(terminal_as_before());
}

TEST_F(FakeTerminal, NoFrameFollowsUntilTheTerminalHasShownTheLastOne) {
  host::TerminalFrontEnd fe(m, options());
  std::thread answer([this] {
    read_until("\x1b[c");
    // Only the attributes are answered. That marks the terminal as one that answers, so frames can
    // be followed by a status query.
    send("\x1b[?1;2c");
  });
  ASSERT_TRUE(fe.start());
  answer.join();
  start_running(fe);
  read_until("\x1b[5n");  // the first frame, with its status query
  const std::size_t first = output_.size();
  // The character cell at the top left of the text screen. The change gives the loop a reason to
  // draw while the first frame's query is still open.
  m.write_linear(0xB0000, 'A');
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  // This text does not occur, so the call simply collects output for 20 ms.
  read_until("never", 20);
  EXPECT_EQ(output_.size(), first) << "no new frame while the last one is unanswered";
  answer_status();
  // Searching from `first` makes sure the 'A' belongs to output sent after the status answer.
  EXPECT_NE(read_until("A\x1b[0m").find("A\x1b[0m", first), std::string::npos);
  stop_running();
  finish(fe);
  EXPECT_TRUE(terminal_as_before());
}

TEST_F(FakeTerminal, APasteLongerThanTheKeyBufferReachesTheProgramWhole) {
  // The pasted text has 41 characters, so at least 26 must wait outside the buffer until the
  // program takes keys.
  m.keyboard.set_capacity(15);
  host::TerminalFrontEnd fe(m, options(30));
  ASSERT_TRUE(fe.start());
  start_running(fe);
  const std::string pasted = "m21 4 1 -2 1.25 -1.25 all of it, in order";
  send(pasted);
  std::string got;
  EXPECT_TRUE(eventually([&] {
    while (auto k = m.keyboard.try_pop()) got += static_cast<char>(k->ascii);
    return got.size() >= pasted.size();
  }));
  EXPECT_EQ(got, pasted);
  stop_running();
  finish(fe);
}

TEST_F(FakeTerminal, TheLoopSleepsUntilTheMachineChangesAndThenDrawsTheChange) {
  host::TerminalFrontEnd fe(m, options(30));
  ASSERT_TRUE(fe.start());
  start_running(fe);
  read_until("F12 or Ctrl-\\.");
  // Lets the work after the first frame settle, so that it is not counted as a wake-up below.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const uint64_t woken = fe.wake_ups();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(fe.wake_ups(), woken + 1) << "nothing changed, nothing to wait for";
  // A cell takes two bytes, character then attribute, and 81 = 80 + 1 skips one row and one
  // column.
  m.write_linear(0xB0000 + 2 * 81, 'Z');  // row 1, column 1
  ScreenModel screen(80, 30);
  screen.apply(read_until("Z"));
  EXPECT_EQ(screen.line(1).substr(0, 2), " Z");
  stop_running();
  finish(fe);
}

TEST_F(FakeTerminal, ATerminalTooSmallIsToldSoUntilItGrowsAndThenGetsTheWholeScreen) {
  winsize small{};
  small.ws_col = 60;
  small.ws_row = 20;
  ioctl(master_, TIOCSWINSZ, &small);
  // Row 24 is the last of the emulated screen. The text is there before the front-end starts, so
  // it can only appear later through a full draw, not as a change.
  for (int i = 0; i < 5; ++i) m.write_linear(0xB0000 + 2 * (24 * 80 + i), static_cast<uint8_t>("SMALL"[i]));
  host::TerminalFrontEnd fe(m, options(30));
  ASSERT_TRUE(fe.start());
  start_running(fe);
  EXPECT_NE(read_until("60 x 20").find("VELDRIX needs 80 x 25; this terminal is 60 x 20"), std::string::npos);
  winsize large{};
  large.ws_col = 80;
  large.ws_row = 30;
  ioctl(master_, TIOCSWINSZ, &large);
  // The process does not have this pseudo-terminal as its controlling terminal, so the resize
  // alone would not signal it.
  raise(SIGWINCH);  // what the kernel sends the terminal's foreground programs
  // Nothing is lost by noting the size after the signal: output only grows when the test reads, so
  // whatever the front-end has written since is still waiting in the pseudo-terminal.
  const std::size_t from = output_.size();
  read_until("SMALL");
  ScreenModel screen(80, 30);
  screen.apply(output_.substr(from));
  EXPECT_EQ(screen.line(24).substr(0, 5), "SMALL") << "the emulated screen, drawn in full";
  EXPECT_EQ(screen.line(0).find("needs"), std::string::npos);
  stop_running();
  finish(fe);
}

TEST_F(FakeTerminal, AFailedFileIsToldBelowTheScreenOrInTheTitleWhenThereIsNoRowForIt) {
  // With 30 rows there is a free row 25 for the message; with 25 rows there is none and it goes to
  // the title.
  for (int rows : {30, 25}) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    // Each round has its own machine, and therefore its own flag and thread, so the error of the
    // first round cannot show up in the second.
    pc::Machine machine;
    host::TerminalFrontEnd fe(machine, options(30));
    ASSERT_TRUE(fe.start());
    output_.clear();
    std::atomic<bool> done{false};
    std::thread runner([&] { fe.run(done); });
    read_until("\x1b]2;VELDRIX");
    // The file name contains a sequence that would clear the screen if it reached the terminal.
    // The escape is expected as '?', which leaves the rest as harmless text.
    machine.add_file_error("cannot open \"a\x1b[2Jb.scr\": No such file or directory");
    read_until("directory");
    EXPECT_EQ(output_.find("a\x1b[2Jb"), std::string::npos) << "control characters are not passed on";
    ScreenModel screen(80, rows);
    screen.apply(output_);
    if (rows > 25) {
      EXPECT_EQ(screen.line(25).rfind("cannot open \"a?[2Jb.scr\": No such file or directory", 0), 0u) << screen.line(25);
    } else {
      EXPECT_NE(output_.find("\x1b]2;VELDRIX: cannot open \"a?[2Jb.scr\": No such file or directory"), std::string::npos);
    }
    done.store(true);
    // Wakes this round's machine; the fixture's stop_running would notify `m`, which this loop
    // does not wait on.
    machine.notify_change();
    runner.join();
    finish(fe);
  }
}
