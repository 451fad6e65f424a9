#include <algorithm>

#include "fractal/escape_kernel.hpp"
#include "fractal/x87.hpp"
#include "machine_fixture.hpp"

namespace {

using MenuTest = MachineTest;

// How many times the program switched the card into graphics (a drawing or a view started).
int graphics_entries(const pc::Machine& m) {
  auto writes = m.bus.writes();
  return static_cast<int>(std::count(writes.begin(), writes.end(), pc::PortAccess{0x3BF, 0x03, true}));
}

bool visible_screen_blank_except(const pc::Machine& m, uint32_t first, uint32_t length) {
  for (uint32_t cell = 0; cell < 2000; ++cell) {
    if (cell >= first && cell < first + length) continue;
    if (m.card.memory(cell * 2) != 0 || m.card.memory(cell * 2 + 1) != 0x07) return false;
  }
  return true;
}

}  // namespace

TEST_F(MenuTest, TitleScreenShowsTheBandAndCreditForFourSeconds) {
  uint32_t start = m.clock.hundredths;
  shell::title_screen();
  EXPECT_EQ(text_at(0, 4, 77), "                                  VELDRIX                                    ");
  EXPECT_EQ(text_at(0, 5, 77), "                      Mandelbrot And Julia Set Generator                     ");
  for (int column = 0; column < 77; ++column) {
    ASSERT_EQ(attr_at(column, 4), 0x70);
    ASSERT_EQ(attr_at(column, 5), 0x70);
  }
  EXPECT_EQ(attr_at(77, 4), 0x07);
  EXPECT_EQ(text_at(11, 24, 48), "Brought to you by Tembrook and Quellary Magazine");
  EXPECT_EQ(attr_at(11, 24), 0x01);
  EXPECT_GE(m.clock.hundredths - start, 400u);
  EXPECT_LT(m.clock.hundredths - start, 500u);
}

TEST_F(MenuTest, MenuDrawsItsItemsAndReturnsTheKeyUpperCased) {
  m.keyboard.type("j");
  EXPECT_EQ(shell::menu(), 'J');
  EXPECT_EQ(text_at(35, 6, 10), "Mandelbrot");
  EXPECT_EQ(text_at(35, 8, 5), "Julia");
  EXPECT_EQ(text_at(35, 10, 13), "View a screen");
  EXPECT_EQ(text_at(35, 12, 4), "Quit");
  EXPECT_EQ(text_at(20, 24, 42), "Please enter your choice (M, J, V, or Q): ");
  EXPECT_EQ(attr_at(20, 24), 0x07);
  EXPECT_EQ(m.bios.cursor_column(), 62);
  EXPECT_EQ(m.bios.cursor_row(), 24);
  EXPECT_EQ(text_at(62, 24, 1), std::string(1, '\0')) << "the key is not echoed";
}

TEST_F(MenuTest, QuitLeavesOnlyTheFarewellWithTheCursorOnRow23) {
  m.keyboard.type("q");
  EXPECT_EQ(run(shell::main), 0);
  EXPECT_EQ(shell::menu_choice, 'Q');
  EXPECT_EQ(text_at(36, 12, 7), "bye ...");
  EXPECT_TRUE(visible_screen_blank_except(m, 12 * 80 + 36, 7));
  EXPECT_EQ(m.fpu_control_word, 0x0332) << "the program sets its own arithmetic control word";
  EXPECT_EQ(m.bios.cursor_column(), 0);
  EXPECT_EQ(m.bios.cursor_row(), 23);
  EXPECT_EQ(herc::shown_page, 0xB000);
  EXPECT_EQ(herc::draw_page, 0xB000);
}

// The word the program loads before anything else; the kernels compute with its rounding and
// precision and stop where it leaves an exception unmasked.
TEST_F(MenuTest, TheArithmeticControlWord0332hRoundsToNearestWith64BitsAndTrapsWhatTheKernelsTrap) {
  m.keyboard.type("q");
  ASSERT_EQ(run(shell::main), 0);
  const uint16_t word = m.fpu_control_word;
  EXPECT_EQ(word, shell::arithmetic_control_word);
  EXPECT_EQ(word, 0x0332);
  EXPECT_EQ(word & 0x0C00, 0x0000) << "rounding control: to nearest even";
  EXPECT_EQ(word & 0x0300, 0x0300) << "precision control: 64-bit significands";
  EXPECT_EQ(~word & 0x3F, fractal::trappable_flags) << "invalid, division by zero and overflow unmasked";
#if VELDRIX_HAS_X87
  EXPECT_EQ(word & 0x0F00, fractal::X87MaskedScope::settings & 0x0F00)
      << "the x87 kernel's scope sets the same rounding and precision";
#endif
}

// What the user types for one action after its menu key: the parameters of a drawing, "N" to the
// save question and the key that ends the drawing; for a view, a file name and the key that ends it.
static std::string answers(char action) {
  switch (action) {
    case 'm':
    case 'M': return "100 2 1 -2 1.5 -1.5\nN ";
    case 'j':
    case 'J': return "100 2 2 -2 1.5 -1.5 0.3 0.6\nN ";
    case 'v':
    case 'V': return "no.scr\n ";
    default: return " ";
  }
}

TEST_F(MenuTest, MenuKeysDispatchInEitherCaseAndOtherKeysRedrawTheMenu) {
  struct Case {
    std::string keys;  // menu keys; each action key is followed by what that action reads
    int drawings;      // actions that switched to graphics
    bool quits;
  };
  const Case cases[] = {
      {"mq", 1, true},  {"MQ", 1, true},  {"jvxQ", 2, true},  {"VJq", 2, true},
      {"x\r\x1bq", 0, true},  // other keys, Enter, Escape: the menu again
      {"zz", 0, false},       // the keys run out at the menu: the program ends there
  };
  m.bus.tracing = true;
  for (const Case& c : cases) {
    m.bus.trace.clear();
    for (char k : c.keys) {
      m.keyboard.push_char(static_cast<uint8_t>(k));
      if (std::string("mjvMJV").find(k) != std::string::npos) m.keyboard.type(answers(k));
    }
    EXPECT_EQ(run(shell::main), 0);
    EXPECT_EQ(graphics_entries(m), c.drawings) << c.keys;
    EXPECT_EQ(text_at(36, 12, 7) == "bye ...", c.quits) << c.keys;
    EXPECT_EQ(m.keyboard.size(), 0u) << c.keys;
  }
}

TEST_F(MenuTest, TheScanCodeOfAnExtendedKeyIsTakenAsAChoice) {
  m.bus.tracing = true;
  m.keyboard.push_extended(0x4D);  // Right Arrow: 0, then "M"
  m.keyboard.type(answers('M'));
  m.keyboard.push_extended(0x51);  // Page Down: 0, then "Q"
  EXPECT_EQ(run(shell::main), 0);
  EXPECT_EQ(graphics_entries(m), 1);
  EXPECT_EQ(text_at(36, 12, 7), "bye ...");
}

TEST_F(MenuTest, AKeyTypedDuringTheTitleBecomesTheFirstChoice) {
  uint32_t start = m.clock.hundredths;
  m.keyboard.type("q");  // in the buffer while the title is shown
  EXPECT_EQ(run(shell::main), 0);
  EXPECT_EQ(text_at(36, 12, 7), "bye ...");
  EXPECT_GE(m.clock.hundredths - start, 400u) << "the title still lasted four seconds";
}
