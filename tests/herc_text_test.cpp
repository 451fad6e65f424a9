/*
 * Calls the herc text routines and checks their effect in two places: the character and attribute
 * bytes in the card's memory, and the cursor that the BIOS reports. A cell is two bytes, character
 * first, at offset (row * 80 + column) * 2. Clearing leaves the cursor where it was, while writing
 * text moves it past the last character.
 */
#include "machine_fixture.hpp"

namespace {
using TextTest = MachineTest;
}

TEST_F(TextTest, ClearTextScreenFillsAllOfTheBufferWithBlankCells) {
  // The last cell of the 32 KB buffer starts out non-blank, so a fill of only the visible 4000
  // bytes would fail.
  m.card.set_memory(0x7FFE, 0x41);
  m.card.set_memory(0x7FFF, 0x70);
  // The BIOS call takes the row first, whereas herc::set_cursor takes the column first.
  m.bios.set_cursor(3, 4);
  herc::clear_text_screen();
  for (uint32_t i = 0; i < 0x8000; i += 2) {
    ASSERT_EQ(m.card.memory(i), 0x00) << i;
    ASSERT_EQ(m.card.memory(i + 1), 0x07) << i;
  }
  EXPECT_EQ(m.bios.cursor_row(), 3);
  EXPECT_EQ(m.bios.cursor_column(), 4);
}

TEST_F(TextTest, WriteTextStoresCellsAndPlacesTheCursor) {
  struct Case {
    int16_t column, row;
    const char* text;
    uint16_t attribute;
    uint32_t first_offset;
    uint8_t stored_attr;
    uint8_t cursor_column, cursor_row;
  };
  // Column 35 of row 6 gives (6 * 80 + 35) * 2 = 1030. The cursor column is not wrapped at 80 (75
  // + 10 = 85) but is cut to 8 bits (250 + 10 = 260, kept as 4).
  const Case cases[] = {
      {35, 6, "Mandelbrot", herc::attr_normal, 1030, 0x07, 45, 6},
      {0, 0, "u", 0x8701, 0, 0x01, 1, 0},           // only the low byte of the word is stored
      {20, 9, "", herc::attr_reverse, 0, 0, 20, 9},  // nothing stored
      {75, 3, "0123456789", herc::attr_normal, (3 * 80 + 75) * 2, 0x07, 85, 3},
      {250, 0, "abcdefghij", herc::attr_normal, 500, 0x07, 4, 0},  // 8-bit cursor column
  };
  for (const Case& c : cases) {
    // The checks around the text rely on character byte 0 in the neighbouring cells.
    herc::clear_text_screen();
    herc::write_text(c.column, c.row, c.text, c.attribute);
    std::string text = c.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      ASSERT_EQ(m.card.memory(c.first_offset + 2 * i), static_cast<uint8_t>(text[i])) << c.text;
      ASSERT_EQ(m.card.memory(c.first_offset + 2 * i + 1), c.stored_attr) << c.text;
    }
    if (text.empty()) {
      for (uint32_t i = 0; i < 4000; i += 2) ASSERT_EQ(m.card.memory(i), 0);
    } else {
      EXPECT_EQ(m.card.memory(c.first_offset + 2 * text.size()), 0) << "nothing after the text";
      if (c.first_offset >= 2) {
        EXPECT_EQ(m.card.memory(c.first_offset - 2), 0) << "nothing before the text";
      }
    }
    EXPECT_EQ(m.bios.cursor_column(), c.cursor_column) << c.text;
    EXPECT_EQ(m.bios.cursor_row(), c.cursor_row) << c.text;
  }
}

TEST_F(TextTest, WriteTextRunsOnIntoTheNextRowAndKeepsControlCodes) {
  herc::write_text(75, 3, "0123456789", herc::attr_normal);
  EXPECT_EQ(text_at(75, 3, 5), "01234");
  EXPECT_EQ(text_at(0, 4, 5), "56789");
  // Carriage return, line feed and bell each take a cell, so five characters leave the cursor at
  // column 5.
  herc::write_text(0, 10, "a\r\nb\x07", herc::attr_normal);
  EXPECT_EQ(text_at(0, 10, 5), "a\r\nb\x07");
  EXPECT_EQ(m.bios.cursor_column(), 5);
  EXPECT_EQ(m.bios.cursor_row(), 10);
}

TEST_F(TextTest, SetCursorHandsOnlyTheLowBytesToTheBios) {
  herc::set_cursor(0, 23);
  EXPECT_EQ(m.bios.cursor_column(), 0);
  EXPECT_EQ(m.bios.cursor_row(), 23);
  herc::set_cursor(static_cast<int16_t>(0x1205), static_cast<int16_t>(0x3407));
  EXPECT_EQ(m.bios.cursor_column(), 5);
  EXPECT_EQ(m.bios.cursor_row(), 7);
  pc::DisplayState d = m.card.display();
  EXPECT_TRUE(d.cursor_visible);
  EXPECT_EQ(d.cursor_column, 5);
  EXPECT_EQ(d.cursor_row, 7);
}
