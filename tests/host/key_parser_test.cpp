/*
 * Feeds byte strings to host::KeyParser and compares the resulting keys by ASCII and scan code.
 * The table test gives each sequence a fresh parser, while the other tests check input split
 * between reads, unknown sequences and the quit key.
 */
#include <gtest/gtest.h>

#include "host/terminal/key_parser.hpp"

namespace {

struct Expect {
  uint8_t ascii, scan;
};

std::vector<Expect> keys_of(host::KeyParser& p, const std::string& bytes) {
  std::vector<Expect> out;
  for (const auto& k : p.feed(bytes.data(), bytes.size())) out.push_back({k.key.ascii, k.key.scan});
  // An ESC alone may still be the start of a sequence, so flush collects the keys feed held back
  // at the end of the input.
  for (const auto& k : p.flush()) out.push_back({k.key.ascii, k.key.scan});
  return out;
}

}  // namespace

TEST(KeyParser, TerminalSequencesBecomePcKeys) {
  struct Case {
    const char* bytes;
    uint8_t ascii, scan;
  };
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
    // The message skips the first byte, mostly an unprintable ESC; a one-byte case prints as
    // empty.
    ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(keys[0].ascii, c.ascii) << c.bytes + 1;
    EXPECT_EQ(keys[0].scan, c.scan) << c.bytes + 1;
  }
}

TEST(KeyParser, ASequenceSplitAcrossReadsIsStillOneKey) {
  host::KeyParser p;
  EXPECT_TRUE(p.feed("\x1b[", 2).empty());
  auto keys = p.feed("6~q", 3);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key.scan, 0x51);
  EXPECT_EQ(keys[1].key.ascii, 'q');
}

TEST(KeyParser, CtrlRightBracketAsksToQuitAndUnknownSequencesAreDropped) {
  host::KeyParser p;
  // Five bytes form the unknown sequence and the sixth is 0x1D, so one key proves the sequence
  // vanished whole.
  auto keys = p.feed("\x1b[99~\x1d", 6);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].kind, host::ParsedKey::Kind::quit);
}
