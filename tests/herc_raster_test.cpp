#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "machine_fixture.hpp"

namespace {

using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;

class RasterTest : public MachineTest {
 protected:
  RasterTest() {
    herc::init_pages();
    for (uint32_t i = 0; i < pc::Machine::video_size; ++i) m.card.set_memory(i, 0);  // both pages dark
  }

  uint32_t page_offset(int x, int y) const { return static_cast<uint32_t>((y % 4) * 0x2000 + (y / 4) * 90 + x / 8); }
  bool lit(int x, int y, uint32_t page = 0) const {
    return (m.card.memory(page + page_offset(x, y)) >> (7 - x % 8)) & 1;
  }
  // Every lit pixel of page 0, found from the memory itself.
  PixelSet lit_pixels() const {
    PixelSet s;
    for (int y = 0; y <= herc::max_y; ++y)
      for (int x = 0; x <= herc::max_x; ++x)
        if (lit(x, y)) s.insert({x, y});
    return s;
  }
  void clear_page0() {
    for (uint32_t i = 0; i < herc::page_bytes; ++i) m.card.set_memory(i, 0);
  }
};

// The line as drawn by hand: at each step of the longer axis (y when the deltas are equal), the
// other coordinate of the exact line rounded to the nearest integer, an exact half to the larger.
PixelSet reference_line(int x1, int y1, int x2, int y2) {
  const bool x_major = std::abs(x2 - x1) > std::abs(y2 - y1);
  int a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
  int a2 = x_major ? x2 : y2, b2 = x_major ? y2 : x2;
  if (a1 > a2) std::swap(a1, a2), std::swap(b1, b2);
  PixelSet s;
  for (int a = a1; a <= a2; ++a) {
    int b = b1;
    if (a2 != a1) {
      // b1 + (a - a1)(b2 - b1)/(a2 - a1), plus one half, floored; all in integers.
      const long num = 2L * b1 * (a2 - a1) + 2L * (a - a1) * (b2 - b1) + (a2 - a1);
      const long den = 2L * (a2 - a1);
      b = static_cast<int>(num >= 0 ? num / den : -((-num + den - 1) / den));
    }
    s.insert(x_major ? Pixel{a, b} : Pixel{b, a});
  }
  return s;
}

}  // namespace

TEST_F(RasterTest, PlotPointFindsTheByteAndBitOfTheInterleavedBanks) {
  struct Case {
    int16_t x, y;
    uint32_t offset;
    uint8_t mask;
  };
  const Case cases[] = {
      {0, 0, 0, 0x80},
      {9, 5, 1 * 0x2000 + 1 * 90 + 1, 0x40},
      {719, 347, 3 * 0x2000 + 86 * 90 + 89, 0x01},
      {7, 2, 2 * 0x2000, 0x01},
      {8, 4, 90 + 1, 0x80},
      {355, 173, 1 * 0x2000 + 43 * 90 + 44, 0x10},
  };
  for (const Case& c : cases) {
    // Set and clear with words whose high byte would mislead: only the low byte decides.
    struct Step {
      uint16_t on;
      uint8_t before, after;
    };
    const Step steps[] = {{0x0001, 0x00, c.mask},        {0x00FF, 0x00, c.mask},
                          {0x0001, c.mask, c.mask},      {0x0100, 0xFF, uint8_t(0xFF & ~c.mask)},
                          {0x0000, uint8_t(~c.mask), uint8_t(~c.mask)}, {0xFF00, 0xFF, uint8_t(0xFF & ~c.mask)}};
    for (const Step& s : steps) {
      m.card.set_memory(c.offset, s.before);
      m.card.set_memory(c.offset - 1, 0x5A);
      m.card.set_memory(c.offset + 1, 0xA5);
      herc::plot_point(c.x, c.y, s.on);
      EXPECT_EQ(m.card.memory(c.offset), s.after) << c.x << "," << c.y << " on=" << s.on;
      EXPECT_EQ(m.card.memory(c.offset - 1), 0x5A);
      EXPECT_EQ(m.card.memory(c.offset + 1), 0xA5);
    }
  }
}

TEST_F(RasterTest, EveryOperationDrawsIntoThePageThatDrawPageNames) {
  herc::set_draw_page(herc::page1_seg);
  herc::plot_point(719, 347, 1);
  herc::fill_byte(100, 1);
  herc::draw_line(0, 1, 4, 1, 1);
  herc::fill_block(0, 2, 23, 2, 1);
  EXPECT_TRUE(lit(719, 347, 0x8000));
  EXPECT_EQ(m.card.memory(0x8000 + 100), 0xFF);
  for (int x = 0; x <= 4; ++x) EXPECT_TRUE(lit(x, 1, 0x8000));
  for (int x = 0; x <= 23; ++x) EXPECT_TRUE(lit(x, 2, 0x8000));
  EXPECT_TRUE(lit_pixels().empty()) << "page 0 untouched";
  EXPECT_EQ(m.card.memory(100), 0);
}

TEST_F(RasterTest, FillByteStoresOneWholeByte) {
  m.card.set_memory(99, 0x12);
  m.card.set_memory(101, 0x34);
  herc::fill_byte(100, 1);
  EXPECT_EQ(m.card.memory(100), 0xFF);
  herc::fill_byte(100, 0x0200);
  EXPECT_EQ(m.card.memory(100), 0x00) << "the high byte of on does not count";
  EXPECT_EQ(m.card.memory(99), 0x12);
  EXPECT_EQ(m.card.memory(101), 0x34);
}

TEST_F(RasterTest, LinesGiveTheExactPixelsWhicheverEndpointComesFirst) {
  struct Case {
    int16_t x1, y1, x2, y2;
    PixelSet pixels;
  };
  const std::vector<Case> cases = {
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},  // the half at column 2 goes down
      {0, 1, 4, 0, {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}},  // and here it stays on the larger row
      {5, 0, 0, 2, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}, {5, 0}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      {2, 2, 2, 2, {{2, 2}}},
      {3, 10, 3, 5, {{3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10}}},
      {10, 7, 6, 7, {{6, 7}, {7, 7}, {8, 7}, {9, 7}, {10, 7}}},
      {0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},  // steep: the half at row 2 goes right
  };
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      clear_page0();
      if (reversed)
        herc::draw_line(c.x2, c.y2, c.x1, c.y1, 1);
      else
        herc::draw_line(c.x1, c.y1, c.x2, c.y2, 1);
      EXPECT_EQ(lit_pixels(), c.pixels) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2
                                        << (reversed ? " reversed" : "");
    }
  }
}

TEST_F(RasterTest, RandomLinesMatchTheNearestRowReferenceInBothOrders) {
  std::mt19937 rng(12345);
  // Short lines bring out the halves and the ties; long ones cross the whole page.
  std::uniform_int_distribution<int> any_x(0, herc::max_x), any_y(0, herc::max_y), near(-6, 6);
  for (int i = 0; i < 300; ++i) {
    int x1 = any_x(rng), y1 = any_y(rng), x2, y2;
    if (i % 2) {
      x2 = std::clamp(x1 + near(rng), 0, int{herc::max_x});
      y2 = std::clamp(y1 + near(rng), 0, int{herc::max_y});
    } else {
      x2 = any_x(rng), y2 = any_y(rng);
    }
    const PixelSet expected = reference_line(x1, y1, x2, y2);
    for (bool reversed : {false, true}) {
      clear_page0();
      auto [ax, ay, bx, by] = reversed ? std::tuple{x2, y2, x1, y1} : std::tuple{x1, y1, x2, y2};
      herc::draw_line(int16_t(ax), int16_t(ay), int16_t(bx), int16_t(by), 1);
      ASSERT_EQ(lit_pixels(), expected) << x1 << "," << y1 << " - " << x2 << "," << y2
                                        << (reversed ? " reversed" : "");
    }
  }
}

TEST_F(RasterTest, ALineClearsWithOnZeroAndTouchesNothingElse) {
  for (uint32_t i = 0; i < herc::page_bytes; ++i) m.card.set_memory(i, 0xFF);
  herc::draw_line(0, 0, 4, 1, 0x0100);
  for (const Pixel& p : PixelSet{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}) EXPECT_FALSE(lit(p.first, p.second));
  EXPECT_EQ(m.card.memory(0), 0x3F);
  EXPECT_EQ(m.card.memory(0x2000), 0xC7);
  EXPECT_EQ(m.card.memory(1), 0xFF);
}

TEST_F(RasterTest, FillBlockLightsExactlyItsRectangle) {
  struct Case {
    int16_t x1, y1, x2, y2;
    int whole_byte_stores;  // bytes stored whole, per row
  };
  const Case cases[] = {
      {3, 0, 50, 0, 5},     // bytes 1 to 5 between the edge bytes 0 and 6
      {8, 0, 23, 0, 0},     // two full edge bytes, done pixel by pixel
      {0, 10, 719, 13, 88},  // whole rows, one in each bank
      {3, 5, 5, 7, 0},      // both columns in one byte: just those pixels
      {6, 1, 9, 1, 0},      // adjacent bytes
      {700, 345, 719, 347, 1},
  };
  for (const Case& c : cases) {
    clear_page0();
    uint64_t writes_before = m.card.memory_writes();
    herc::fill_block(c.x1, c.y1, c.x2, c.y2, 1);
    PixelSet expected;
    for (int y = c.y1; y <= c.y2; ++y)
      for (int x = c.x1; x <= c.x2; ++x) expected.insert({x, y});
    EXPECT_EQ(lit_pixels(), expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    // Each pixel of the edge runs costs a read-modify-write; each whole byte one store.
    int rows = c.y2 - c.y1 + 1;
    int edge_pixels = (c.x1 / 8 == c.x2 / 8) ? c.x2 - c.x1 + 1 : (8 - c.x1 % 8) + (c.x2 % 8 + 1);
    EXPECT_EQ(m.card.memory_writes() - writes_before, uint64_t(rows * (edge_pixels + c.whole_byte_stores)))
        << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST_F(RasterTest, FillBlockKeepsTheNeighboursAndDoesNothingUpsideDown) {
  for (uint32_t i = 0; i < herc::page_bytes; ++i) m.card.set_memory(i, 0xFF);
  herc::fill_block(3, 0, 50, 0, 0);
  EXPECT_EQ(m.card.memory(0), 0xE0) << "pixels 0 to 2 kept";
  for (int b = 1; b <= 5; ++b) EXPECT_EQ(m.card.memory(b), 0x00);
  EXPECT_EQ(m.card.memory(6), 0x1F) << "pixels 51 to 55 kept";
  EXPECT_EQ(m.card.memory(7), 0xFF);
  EXPECT_EQ(m.card.memory(0x2000), 0xFF) << "row 1 untouched";

  uint64_t writes_before = m.card.memory_writes();
  herc::fill_block(0, 9, 719, 8, 0);
  EXPECT_EQ(m.card.memory_writes(), writes_before);
}
