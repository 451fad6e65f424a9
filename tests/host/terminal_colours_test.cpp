// The emulated screen's colours in a terminal: which terminals get the phosphor, and the SGR of a cell.
#include <gtest/gtest.h>

#include "host/terminal/colours.hpp"

// The first two columns are the values of COLORTERM and TERM, null when unset. The first row shows
// that COLORTERM wins over a plain TERM, and the last that an empty COLORTERM counts for nothing.
TEST(TerminalColours, ThePhosphorIsPaintedWhereTheTerminalCanShowChosenColours) {
  struct Case {
    const char *colorterm, *term;
    bool kitty;
    host::ColourDepth depth;
  };
  const Case cases[] = {
      {"truecolor", "xterm", false, host::ColourDepth::direct},
      {"24bit", nullptr, false, host::ColourDepth::direct},
      {nullptr, "xterm-256color", false, host::ColourDepth::indexed_256},
      {nullptr, "tmux-256color", false, host::ColourDepth::indexed_256},
      {nullptr, "xterm-direct", false, host::ColourDepth::direct},
      {nullptr, "xterm-kitty", true, host::ColourDepth::direct},
      {nullptr, "xterm", false, host::ColourDepth::none},
      {nullptr, "linux", false, host::ColourDepth::none},
      {"", nullptr, false, host::ColourDepth::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::colour_depth(c.colorterm, c.term, c.kitty), c.depth) << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-");
  // The true asks to keep the terminal's own colours, which must win even at the best colour
  // depth.
  const host::PhosphorChoice keep{host::phosphor_green, true};
  EXPECT_FALSE(host::terminal_colours(keep, host::ColourDepth::direct).painted()) << "VELDRIX_PHOSPHOR=terminal";
  EXPECT_TRUE(host::terminal_colours(host::PhosphorChoice{}, host::ColourDepth::indexed_256).painted());
}

TEST(TerminalColours, ACellShowsItsLookInThePhosphorOnBlack) {
  const host::TerminalColours amber{host::ColourDepth::direct, host::phosphor_amber};
  struct Case {
    uint8_t attr;
    bool blink;
    const char* sgr;
  };
  // The leading 0 resets the look of the cell before. Reverse keeps the same two colours as 0x07
  // and adds 7, which swaps them.
  const Case cases[] = {
      {0x07, false, "\x1b[0;38;2;200;138;0;48;2;0;0;0m"},
      {0x0F, false, "\x1b[0;1;38;2;255;192;64;48;2;0;0;0m"},     // bright
      {0x01, false, "\x1b[0;4;38;2;200;138;0;48;2;0;0;0m"},      // underlined
      {0x70, false, "\x1b[0;7;38;2;200;138;0;48;2;0;0;0m"},      // reverse: lit background
      {0x87, true, "\x1b[0;5;38;2;200;138;0;48;2;0;0;0m"},       // blinking
      {0x00, false, "\x1b[0;38;2;0;0;0;48;2;0;0;0m"},            // not shown: black on black
  };
  for (const Case& c : cases) EXPECT_EQ(host::cell_sgr(c.attr, c.blink, amber), c.sgr) << int(c.attr);
  // Without a phosphor the look is sent alone, with no colour parameters.
  EXPECT_EQ(host::cell_sgr(0x70, false, host::TerminalColours{}), "\x1b[0;7m") << "the terminal's own colours";
  // 256 colours: the nearest entries of the colour cube.
  EXPECT_EQ(host::colour_parameters(0x30C030, false, host::ColourDepth::indexed_256), ";38;5;71");
  // The true asks for the background, hence 48 where the foreground has 38.
  EXPECT_EQ(host::colour_parameters(0x000000, true, host::ColourDepth::indexed_256), ";48;5;16");
  // Cube entries are 16 + 36r + 6g + b with levels 0 to 5, so white is 16 + 180 + 30 + 5 = 231.
  EXPECT_EQ(host::nearest_256(0xFFFFFF), 231);
  // The grey ramp starts at 232 with level 8 and rises by 10: 8 + 12 * 10 = 128 is an exact match,
  // nearer than the cube's 135.
  EXPECT_EQ(host::nearest_256(0x808080), 244);
}
