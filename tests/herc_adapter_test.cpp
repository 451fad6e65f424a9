/*
 * Drives the `herc` display functions on a simulated machine and checks three things they leave
 * behind: the ordered trace of port accesses on `m.bus`, the bytes in `m.card`'s memory, and the
 * display state the card derives from its registers. Expected traces are built from literal
 * register tables and compared whole, so an extra, missing or reordered access fails. The
 * functions share `herc::shown_page`, which decides the mode byte that ends a switch or a clear,
 * so tests set it or rely on the fixture's 0xB000. Loops over several cases empty the trace before
 * each call.
 */
#include <vector>

#include "machine_fixture.hpp"

using pc::PortAccess;

namespace {

// The CRTC values as the card's monitor timing needs them, written out rather than taken from the
// driver's own tables: R0 to R11 for 720 x 348 graphics and for 80 x 25 text.
constexpr uint8_t graphics_registers[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
constexpr uint8_t text_registers[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};

// Each register takes an index write to 0x3B4, then its value to 0x3B5, in ascending order: R1 of
// the text table gives {0x3B4, 1}, {0x3B5, 0x50}. The `true` marks a write.
std::vector<PortAccess> crtc_writes(const uint8_t (&table)[12]) {
  std::vector<PortAccess> w;
  for (uint8_t r = 0; r < 12; ++r) {
    w.push_back({0x3B4, r, true});
    w.push_back({0x3B5, table[r], true});
  }
  return w;
}

std::vector<PortAccess> concat(std::vector<std::vector<PortAccess>> parts) {
  std::vector<PortAccess> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class AdapterTest : public MachineTest {
 protected:
  // The page variables outlive a test, and some tests leave values such as 0x1234 in them, so each
  // test starts by resetting them.
  AdapterTest() {
    herc::init_pages();
    m.bus.tracing = true;
  }
};

}  // namespace

TEST_F(AdapterTest, InitPagesSetsBothPagesWithoutTouchingPortsOrMemory) {
  // The fixture has already set both pages; zeroing them lets the checks below see this call's
  // effect.
  herc::shown_page = herc::draw_page = 0;
  uint64_t writes = m.card.memory_writes();
  herc::init_pages();
  EXPECT_EQ(herc::shown_page, 0xB000);
  EXPECT_EQ(herc::draw_page, 0xB000);
  EXPECT_TRUE(m.bus.trace.empty());
  EXPECT_EQ(m.card.memory_writes(), writes);
}

TEST_F(AdapterTest, GraphicsModeWritesTheExactPortSequenceAndClearsBothPages) {
  m.card.set_memory(0x1234, 0x55);
  m.card.set_memory(0x8000 + 0x7FFF, 0x66);
  herc::graphics_mode();
  // Mode 0x02 keeps the video bit 0x08 off while the CRTC is reprogrammed. The closing 0x02, 0x0A
  // pair is what `clear_page` writes for the shown page.
  auto expected = concat({{{0x3BF, 0x03, true}, {0x3B8, 0x02, true}},
                          crtc_writes(graphics_registers),
                          {{0x3B8, 0x02, true}, {0x3B8, 0x0A, true}}});
  EXPECT_EQ(m.bus.trace, expected);
  EXPECT_EQ(m.card.memory(0x1234), 0x00);
  for (uint32_t i = 0; i < 0x7FFE; ++i) ASSERT_EQ(m.card.memory(0x8000 + i), 0) << i;
  EXPECT_EQ(m.card.memory(0x8000 + 0x7FFF), 0x66) << "the last two bytes of a page are not cleared";
  pc::DisplayState d = m.card.display();
  EXPECT_EQ(d.kind, pc::DisplayState::Kind::graphics);
  EXPECT_EQ(d.width, 720);
  EXPECT_EQ(d.height, 348);
  EXPECT_EQ(d.page_offset, 0);
  EXPECT_EQ(herc::shown_page, 0xB000);
}

TEST_F(AdapterTest, TextModeWritesTheExactPortSequenceAndBlanksTheWholeBuffer) {
  m.card.set_memory(0x8010, 0x99);  // page 1 keeps its contents
  herc::text_mode();
  auto expected = concat({{{0x3BF, 0x00, true}, {0x3B8, 0x00, true}},
                          crtc_writes(text_registers),
                          {{0x3B8, 0x28, true}}});
  EXPECT_EQ(m.bus.trace, expected);
  // A cell is a character byte, then attribute 0x07. The fill covers all 0x8000 bytes of page 0,
  // far more than the 4000 that 80 x 25 cells occupy.
  for (uint32_t i = 0; i < 0x8000; i += 2) {
    ASSERT_EQ(m.card.memory(i), 0x00);
    ASSERT_EQ(m.card.memory(i + 1), 0x07);
  }
  EXPECT_EQ(m.card.memory(0x8010), 0x99);
  pc::DisplayState d = m.card.display();
  EXPECT_EQ(d.kind, pc::DisplayState::Kind::text);
  EXPECT_EQ(d.columns, 80);
  EXPECT_EQ(d.rows, 25);
  EXPECT_EQ(d.char_height, 14);
  EXPECT_TRUE(d.blink_enabled);
  EXPECT_EQ(d.cursor_start, 11);
  EXPECT_EQ(d.cursor_end, 12);
}

TEST_F(AdapterTest, TextModeThenGraphicsModeLeavesTheTextClearsTailInPageZero) {
  herc::text_mode();
  herc::graphics_mode();
  for (uint32_t i = 0; i < 0x7FFE; ++i) ASSERT_EQ(m.card.memory(i), 0x00) << i;
  EXPECT_EQ(m.card.memory(0x7FFE), 0x00);
  // The text fill ends with attribute 0x07 at 0x7FFF, and the graphics clear stops after 0x7FFD,
  // so this byte survives.
  EXPECT_EQ(m.card.memory(0x7FFF), 0x07);
}

TEST_F(AdapterTest, GraphicsModeEndsOnTheShownPage) {
  struct Case {
    uint16_t shown;
    uint8_t last_mode;
  };
  // Page 1 adds bit 0x80 to 0x0A, giving 0x8A. 0x1234 matches neither page, so the last mode write
  // is the blanking 0x02.
  for (Case c : {Case{0xB000, 0x0A}, Case{0xB800, 0x8A}, Case{0x1234, 0x02}}) {
    m.bus.trace.clear();
    herc::shown_page = c.shown;
    herc::graphics_mode();
    // No case expects 0xFF, so a call that never writes 0x3B8 fails.
    uint8_t last_mode = 0xFF;
    for (const PortAccess& a : m.bus.writes())
      if (a.port == 0x3B8) last_mode = a.value;
    EXPECT_EQ(last_mode, c.last_mode) << std::hex << c.shown;
    EXPECT_EQ(herc::shown_page, c.shown);
  }
}

TEST_F(AdapterTest, ShowPageWritesModeControlAndTakesAnySegment) {
  struct Case {
    uint16_t seg;
    uint8_t mode;
  };
  // Unlike `graphics_mode`, any segment other than 0xB000 selects page 1 with video on.
  for (Case c : {Case{0xB000, 0x0A}, Case{0xB800, 0x8A}, Case{0x0000, 0x8A}, Case{0xA000, 0x8A}}) {
    m.bus.trace.clear();
    herc::show_page(c.seg);
    EXPECT_EQ(m.bus.trace, (std::vector<PortAccess>{{0x3B8, c.mode, true}}));
    EXPECT_EQ(herc::shown_page, c.seg);
  }
}

TEST_F(AdapterTest, ClearingThePageNotShownTouchesNoPort) {
  m.card.set_memory(0x8000, 0xAA);
  herc::clear_page(0xB800);
  EXPECT_TRUE(m.bus.trace.empty());
  EXPECT_EQ(m.card.memory(0x8000), 0);
}

TEST_F(AdapterTest, ClearingTheShownPageBlanksAndShowsItAgainEvenFromText) {
  herc::clear_page(0xB000);
  EXPECT_EQ(m.bus.trace, (std::vector<PortAccess>{{0x3B8, 0x02, true}, {0x3B8, 0x0A, true}}));
}

TEST_F(AdapterTest, HercPresentLooksAtTheEquipmentWordThenTheRetraceBit) {
  // Bits 4 and 5 hold the initial video mode: 0x21 has 0x20 there, colour, and 0x31 has 0x30,
  // monochrome.
  m.bios.equipment_word = 0x0021;  // a colour adapter at start
  EXPECT_EQ(herc::herc_present(), 0);
  EXPECT_TRUE(m.bus.trace.empty()) << "no port is read";

  m.bios.equipment_word = 0x0031;
  m.card.retrace_phase = 0;  // the first read sees the retrace
  EXPECT_EQ(herc::herc_present(), 1);
  EXPECT_EQ(m.bus.trace.size(), 1u);

  m.bus.trace.clear();
  m.card.retrace_period = 0;  // a plain monochrome adapter has no retrace bit
  EXPECT_EQ(herc::herc_present(), 0);
  // Without a retrace the search gives up after 2048 reads of 0x3BA.
  EXPECT_EQ(m.bus.trace.size(), 2048u);
  for (const PortAccess& a : m.bus.trace) ASSERT_EQ(a, (PortAccess{0x3BA, 0x00, false}));
}

TEST_F(AdapterTest, HercPresentFindsTheRetraceOfTheRealCardWithinItsReads) {
  EXPECT_EQ(herc::herc_present(), 1);
  EXPECT_LT(m.bus.trace.size(), 2048u);
}
