// What a terminal sends: key reports of the kitty keyboard protocol, the host's own keys, the
// terminal's answers to the queries and what they tell of it, and the Linux console's shift state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/terminal/key_parser.hpp"
#include "host/terminal/kitty_picture.hpp"
#include "host/terminal/linux_console.hpp"
#include "host/terminal/sixel_picture.hpp"
#include "host/terminal/caps.hpp"

namespace {

using host::ParsedKey;
using host::TerminalReply;

// Feeds the bytes as one read and then flushes, so that the start of a sequence the parser still
// holds back comes out as keys. The parser keeps its shift state from one call to the next.
std::vector<ParsedKey> parse(host::KeyParser& p, const std::string& bytes) {
  auto out = p.feed(bytes.data(), bytes.size());
  for (const auto& e : p.flush()) out.push_back(e);
  return out;
}

// Lets a test count the keys alone where the same bytes may also give shift events.
std::vector<ParsedKey> of_kind(const std::vector<ParsedKey>& events, ParsedKey::Kind kind) {
  std::vector<ParsedKey> out;
  for (const auto& e : events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

}  // namespace

TEST(KittyKeyboard, ModifierPressesAndReleasesSetAndClearTheShiftFlags) {
  struct Case {
    const char* press;
    const char* release;
    uint8_t flags;
  };
  // The field after the semicolon is 1 plus a sum of Shift 1, Alt 2 and Ctrl 4, so 2 is Shift, 3
  // is Alt and 5 is Ctrl. After the colon, 1 is a press and 3 a release. Left and right Shift have
  // flags of their own, while both Ctrls share one and both Alts another.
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
    // The + 1 skips the ESC, so that a failure message doesn't send a live escape sequence to the
    // terminal.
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

// Both Ctrl keys set the same flag, so the flags alone cannot tell how many are down. The parser
// has to remember each key, or the first release would clear a Ctrl that is still held.
TEST(KittyKeyboard, BothKeysOfAModifierAreTrackedApart) {
  host::KeyParser p;
  parse(p, "\x1b[57442;5u\x1b[57448;5u\x1b[57441;6u");
  EXPECT_EQ(p.shift_flags(), pc::shift_ctrl | pc::shift_left);
  parse(p, "\x1b[57442;6:3u");  // one Ctrl let go, the other still down
  EXPECT_EQ(p.shift_flags(), pc::shift_ctrl | pc::shift_left);
  // The field is now 2, which is 1 + Shift, and with the second Ctrl up the shared flag goes at
  // last.
  parse(p, "\x1b[57448;2:3u");
  EXPECT_EQ(p.shift_flags(), pc::shift_left);
}

TEST(KittyKeyboard, AHeldModifierWhoseReleaseWasLostIsDroppedByTheNextReportOrFocusLoss) {
  host::KeyParser p;
  // The 4 is 1 + Shift 1 + Alt 2: both keys are down by the second report.
  parse(p, "\x1b[57441;2u\x1b[57443;4u");
  ASSERT_EQ(p.shift_flags(), pc::shift_left | pc::shift_alt);
  auto events = parse(p, "\x1b[97;3u");  // Alt-A: Shift is no longer among the modifiers
  EXPECT_EQ(p.shift_flags(), pc::shift_alt);
  // Only keys are counted here, because dropping the lost Shift may add an event of its own.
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
  // The fields are key code:shifted code;modifiers:event;text, most of them optional. 65 is 1 +
  // 64, Caps Lock, and gives a capital as Shift does. "49:33" names the shifted character itself,
  // while "49;2" leaves the parser to know that Shift-1 is '!'. Ctrl-C gives the control code 3,
  // and Alt keys and Shift-Tab give ascii 0 with only a scan code. 233 is the Unicode é, which the
  // PC's character set has at 0x82.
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
    // A fresh parser for each case, so that no modifier state carries over from the one before.
    host::KeyParser p;
    auto keys = parse(p, c.bytes);
    // Exactly one event: Shift, Ctrl or Alt named in a key's report must not add a shift event
    // beside the key.
    ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(keys[0].kind, ParsedKey::Kind::key) << c.bytes + 1;
    EXPECT_EQ(keys[0].key.ascii, c.ascii) << c.bytes + 1;
    EXPECT_EQ(keys[0].key.scan, c.scan) << c.bytes + 1;
  }
}

TEST(KittyKeyboard, ReleasesAndKeysThePcLacksGiveNothingAndTheHostKeysKeepTheirMeaning) {
  // Releases of a, Enter and Up, then presses of Caps Lock, F13 and F11. All six must be swallowed
  // whole, since leftover bytes would reach the program as typed characters.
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
                        {"\x1b[24~", ParsedKey::Kind::stand_in},     {"\x1b[24;1:2~", ParsedKey::Kind::stand_in},
                        {"\x1b[122;5u", ParsedKey::Kind::suspend},   {"\x1a", ParsedKey::Kind::suspend}};
  for (const Case& c : cases) {
    host::KeyParser p;
    auto events = parse(p, c.bytes);
    ASSERT_EQ(events.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(events[0].kind, c.kind) << c.bytes + 1;
  }
}

TEST(TerminalReplies, AnswersAreTakenOutOfTheInputAndTheKeysAroundThemKept) {
  host::KeyParser p;
  std::string bytes = "m\x1b[?1u" "\x1b_Gi=31;OK\x1b\\" "2\x1b[6;20;10t" "\r\x1b[?62;4;22c" "\x1b[0n" "x";
  // Seven bytes are "m", the five of the first answer and the ESC of the second. That lone ESC
  // must wait for the next read and not become an Escape key, which is why feed is called here
  // without the flush in parse.
  auto first = p.feed(bytes.data(), 7);  // an answer split across reads
  auto events = p.feed(bytes.data() + 7, bytes.size() - 7);
  // Events of the first read go in front, so that the keys below come out in the order typed.
  events.insert(events.begin(), first.begin(), first.end());
  std::string keys;
  host::TerminalCaps caps;
  int acks = 0;
  for (const auto& e : events) {
    if (e.kind == ParsedKey::Kind::key) keys += static_cast<char>(e.key.ascii);
    if (e.kind == ParsedKey::Kind::reply) {
      // Each answer adds what it tells to caps, so the capabilities build up over several replies.
      caps.take(e.reply);
      acks += e.reply.kind == TerminalReply::Kind::status_ok;
    }
  }
  EXPECT_EQ(keys, "m2\rx");
  EXPECT_TRUE(caps.answered);
  EXPECT_TRUE(caps.kitty_keyboard);
  EXPECT_TRUE(caps.kitty_graphics);
  EXPECT_TRUE(caps.sixel);
  // The cell size answer 6;20;10t gives the height before the width.
  EXPECT_EQ(caps.cell_height, 20);
  EXPECT_EQ(caps.cell_width, 10);
  EXPECT_EQ(acks, 1);
}

TEST(TerminalReplies, SixelIsOnlyTakenFromTheAttributesOfATerminalThatListsThem) {
  struct Case {
    const char* da1;
    bool sixel;
  };
  // The first number is the terminal's class and the rest are its features. A 4 means sixel after
  // 62 or 65, but not after 1, so looking for a 4 anywhere in the list would be wrong.
  const Case cases[] = {{"\x1b[?62;4;22c", true},   {"\x1b[?65;1;4;6c", true}, {"\x1b[?63;1;2;6c", false},
                        {"\x1b[?1;2c", false},      {"\x1b[?1;4c", false},     {"\x1b[?6c", false}};
  for (const Case& c : cases) {
    host::KeyParser p;
    host::TerminalCaps caps;
    for (const auto& e : parse(p, c.da1)) caps.take(e.reply);
    // The attributes alone count as an answer, with or without sixel among them.
    EXPECT_TRUE(caps.answered) << c.da1 + 1;
    EXPECT_EQ(caps.sixel, c.sixel) << c.da1 + 1;
  }
  host::KeyParser p;
  host::TerminalCaps caps;
  // A refusal under id 31 and an OK under another id: neither may turn kitty graphics on.
  for (const auto& e : parse(p, "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b_Gi=7;OK\x1b\\")) caps.take(e.reply);
  EXPECT_FALSE(caps.kitty_graphics);
}

// Alt-underscore sends ESC and '_', the same two bytes that open a graphics answer. The parser can
// only tell by what follows, so the flush in parse has to give them back as two keys.
TEST(TerminalReplies, AnAltUnderscoreTypedIsNotTakenForTheStartOfAnAnswer) {
  host::KeyParser p;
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
  // What a forced or answered protocol gives depends on the libraries this build found: say which.
  SCOPED_TRACE(std::string("this build draws kitty pictures: ") + (host::kitty_graphics_available() ? "yes" : "no") +
               ", sixels: " + (host::sixel_available() ? "yes" : "no"));
  // A protocol this build cannot draw falls back to half blocks, even when the terminal answered
  // for it or the user chose it.
  const GraphicsMethod kitty_or_blocks = host::kitty_graphics_available() ? GraphicsMethod::kitty : GraphicsMethod::half_blocks;
  const GraphicsMethod sixel_or_blocks = host::sixel_available() ? GraphicsMethod::sixel : GraphicsMethod::half_blocks;
  EXPECT_EQ(host::pick_graphics(none, GraphicsChoice::automatic), GraphicsMethod::half_blocks);
  EXPECT_EQ(host::pick_graphics(sixel, GraphicsChoice::automatic), sixel_or_blocks);
  EXPECT_EQ(host::pick_graphics(kitty, GraphicsChoice::automatic), kitty_or_blocks);
  // With both protocols answered, kitty is preferred to sixel.
  EXPECT_EQ(host::pick_graphics(both, GraphicsChoice::automatic), kitty_or_blocks);
  EXPECT_EQ(host::pick_graphics(both, GraphicsChoice::braille), GraphicsMethod::braille);
  // The user's choice needs no answer from the terminal: sixel is taken although none was
  // reported.
  EXPECT_EQ(host::pick_graphics(none, GraphicsChoice::sixel), sixel_or_blocks);
  EXPECT_EQ(host::parse_graphics_choice("blocks"), GraphicsChoice::half_blocks);
  EXPECT_FALSE(host::parse_graphics_choice("ascii").has_value());
}

TEST(LinuxConsole, TheConsoleShiftStateBecomesThePcShiftFlags) {
  struct Case {
    uint8_t state, flags;
  };
  // The low bits are Shift 1, AltGr 2, Ctrl 4 and Alt 8, and the high ones name a side: 0x10 and
  // 0x20 for left and right Shift, 0x80 for right Ctrl. 0x21 is therefore Shift with its right
  // side known and must not set the left flag too, while a bare 0x01 counts as left.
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
