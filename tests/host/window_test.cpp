/*
 * Checks how key presses and typed text become PC keys, and how the emulated card's memory and
 * registers become a frame of dots, then scaled pixels, RGB pictures and PNG files. The monitor
 * tests set up the card with put, port writes or herc calls, ask render for a frame, and compare
 * its cells as drawn text with glyphs taken from the font. A frame is a snapshot, so render has to
 * be called again after a change to the card. The scaler, picture and progress tests need no
 * machine and build their own input.
 */
#include <string>
#include <vector>

#include "host/common/drawing_progress.hpp"
#include "host/common/font_8x14.hpp"
#include "host/pictures/monitor_geometry.hpp"
#include "host/pictures/monitor_picture.hpp"
#include "host/pictures/monitor_render.hpp"
#include "host/pictures/monitor_scaler.hpp"
#include "host/common/host_keys.hpp"
#include "machine_fixture.hpp"
#include "temp_dir.hpp"
#ifdef VELDRIX_TEST_PNG
#include <png.h>

#include "host/pictures/png_file.hpp"
#endif

namespace {

using host::HostKey;
using host::Modifiers;
using Kind = host::PressResult::Kind;

// A text cell's dots as pictures: '.' dark, '#' normal, '@' bright.
std::vector<std::string> cell_picture(const host::MonitorFrame& f, int column, int row) {
  std::vector<std::string> lines;
  for (int y = 0; y < 14; ++y) {
    std::string s;
    for (int x = 0; x < 9; ++x) s += ".#@"[f.at(column * 9 + x, row * 14 + y)];
    lines.push_back(s);
  }
  return lines;
}

// The font's glyph for `ch` with its dots drawn as `lit` and a dark ninth column.
std::vector<std::string> glyph_picture(uint8_t ch, char lit = '#', char dark = '.') {
  std::vector<std::string> lines;
  for (int y = 0; y < 14; ++y) {
    std::string s;
    // The highest bit is the leftmost dot: a font byte of 3Ch gives "..####..".
    for (int x = 0; x < 8; ++x) s += (host::font_8x14[ch][y] & (0x80 >> x)) ? lit : dark;
    // The font is 8 dots wide, so the ninth column is added as background. For reverse video the
    // caller swaps the two characters, and the ninth column then comes out lit.
    lines.push_back(s + dark);
  }
  return lines;
}

class MonitorTest : public MachineTest {
 protected:
  void put(int column, int row, uint8_t ch, uint8_t attr) {
    // Text memory holds two bytes a cell, the character at the even address and its attribute
    // after it. Column 1 of row 2 is cell 161, at bytes 322 and 323.
    m.card.set_memory(static_cast<uint32_t>((row * 80 + column) * 2), ch);
    m.card.set_memory(static_cast<uint32_t>((row * 80 + column) * 2 + 1), attr);
  }
  // By default the cursor is hidden and blinking text is in its visible phase, so a test that is
  // not about either sees just the characters.
  host::MonitorFrame render(bool cursor_on = false, bool blink_on = true) {
    host::MonitorFrame f;
    host::render_monitor(m, cursor_on, blink_on, f);
    return f;
  }
};

}  // namespace

// Kind::text means the press itself gives no key and its character is left to the typed text,
// Kind::key that the press is a PC key at once, and Kind::none that the PC has nothing for it.
// Treating plain 'a' as a key as well would enter it twice.
TEST(WindowKeys, KeyPressesBecomeThePcKeysTheBiosReports) {
  Modifiers none, shift, ctrl, alt, num;
  shift.left_shift = true;
  ctrl.ctrl = true;
  alt.alt = true;
  num.num_lock = true;
  struct Case {
    const char* what;
    HostKey key;
    char symbol;
    Modifiers mods;
    Kind kind;
    uint8_t ascii, scan;
  };
  // An ascii of 0 marks a key known by its scan code alone. Ctrl with a letter keeps the low five
  // bits of its code: 'z' is 7Ah, which gives 1Ah, and '[' is 5Bh, which gives 1Bh. The function
  // keys count up from a base for each modifier, so F10 is 3Bh + 9 = 44h, Ctrl-F10 is 5Eh + 9 =
  // 67h and Alt-F2 is 68h + 1 = 69h.
  const Case cases[] = {
      {"a", HostKey::character, 'a', none, Kind::text, 0, 0},
      {"Shift-a", HostKey::character, 'a', shift, Kind::text, 0, 0},
      {"Enter", HostKey::enter, 0, none, Kind::key, 0x0D, 0x1C},
      {"keypad Enter", HostKey::kp_enter, 0, none, Kind::key, 0x0D, 0x1C},
      {"Escape", HostKey::escape, 0, none, Kind::key, 0x1B, 0x01},
      {"Backspace", HostKey::backspace, 0, none, Kind::key, 0x08, 0x0E},
      {"Tab", HostKey::tab, 0, none, Kind::key, 0x09, 0x0F},
      {"Shift-Tab", HostKey::tab, 0, shift, Kind::key, 0x00, 0x0F},
      {"Ctrl-a", HostKey::character, 'a', ctrl, Kind::key, 0x01, 0x1E},
      {"Ctrl-c", HostKey::character, 'c', ctrl, Kind::key, 0x03, 0x2E},
      {"Ctrl-z", HostKey::character, 'z', ctrl, Kind::key, 0x1A, 0x2C},
      {"Ctrl-[", HostKey::character, '[', ctrl, Kind::key, 0x1B, 0x1A},
      {"Ctrl-1", HostKey::character, '1', ctrl, Kind::none, 0, 0},
      {"Alt-m", HostKey::character, 'm', alt, Kind::key, 0x00, 0x32},
      {"Alt-x", HostKey::character, 'x', alt, Kind::key, 0x00, 0x2D},
      {"Alt-1", HostKey::character, '1', alt, Kind::key, 0x00, 0x78},
      {"Up", HostKey::up, 0, none, Kind::key, 0x00, 0x48},
      {"Down", HostKey::down, 0, none, Kind::key, 0x00, 0x50},
      {"Left", HostKey::left, 0, none, Kind::key, 0x00, 0x4B},
      {"Right", HostKey::right, 0, shift, Kind::key, 0x00, 0x4D},
      {"Home", HostKey::home, 0, none, Kind::key, 0x00, 0x47},
      {"End", HostKey::end, 0, none, Kind::key, 0x00, 0x4F},
      {"Page Up", HostKey::page_up, 0, none, Kind::key, 0x00, 0x49},
      {"Page Down", HostKey::page_down, 0, none, Kind::key, 0x00, 0x51},
      {"Insert", HostKey::insert, 0, none, Kind::key, 0x00, 0x52},
      {"Delete", HostKey::del, 0, none, Kind::key, 0x00, 0x53},
      {"Ctrl-Left", HostKey::left, 0, ctrl, Kind::key, 0x00, 0x73},
      {"Ctrl-Page Up", HostKey::page_up, 0, ctrl, Kind::key, 0x00, 0x84},
      {"F1", HostKey::f1, 0, none, Kind::key, 0x00, 0x3B},
      {"F10", HostKey::f10, 0, none, Kind::key, 0x00, 0x44},
      {"Shift-F1", HostKey::f1, 0, shift, Kind::key, 0x00, 0x54},
      {"Ctrl-F10", HostKey::f10, 0, ctrl, Kind::key, 0x00, 0x67},
      {"Alt-F2", HostKey::f2, 0, alt, Kind::key, 0x00, 0x69},
      {"F12", HostKey::f12, 0, none, Kind::none, 0, 0},
      {"keypad 8, Num Lock off", HostKey::kp_8, 0, none, Kind::key, 0x00, 0x48},
      {"keypad 8, Num Lock on", HostKey::kp_8, 0, num, Kind::text, 0, 0},
      {"keypad 5, Num Lock off", HostKey::kp_5, 0, none, Kind::none, 0, 0},
      {"keypad ., Num Lock off", HostKey::kp_period, 0, none, Kind::key, 0x00, 0x53},
  };
  for (const Case& c : cases) {
    const host::PressResult r = host::key_for_press(c.key, c.symbol, c.mods);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    // The codes have a meaning only for Kind::key; for the other kinds they are not compared.
    if (c.kind != Kind::key) continue;
    EXPECT_EQ(r.key.ascii, c.ascii) << c.what;
    EXPECT_EQ(r.key.scan, c.scan) << c.what;
  }
}

TEST(WindowKeys, TypedTextBecomesCharacterKeysOfTheCardsSet) {
  const auto keys = host::keys_for_text("m1.-\xC3\xA9\xE2\x82\xAC\x7F ");  // "m1.-é€", DEL, blank
  // The é is two bytes in the text but one key, code 82h of the card's set, with scan code 0
  // because it has no key on the PC keyboard. The plain characters carry the scan code of the key
  // they are on.
  const pc::Key expected[] = {{'m', 0x32}, {'1', 0x02}, {'.', 0x34}, {'-', 0x0C}, {0x82, 0}, {' ', 0x39}};
  // The sizes must agree before the loop, which indexes expected by the keys returned.
  ASSERT_EQ(keys.size(), std::size(expected));  // the euro sign has no code; DEL is no text
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].ascii, expected[i].ascii) << i;
    EXPECT_EQ(keys[i].scan, expected[i].scan) << i;
  }
}

// One bit for each key, as in the BIOS's shift flags: right Shift 01h, left Shift 02h, Ctrl 04h
// and Alt 08h, so Ctrl with Alt is 0Ch. The three locks add 10h, 20h and 40h, and the second
// argument adds 80h, which makes F0h.
TEST(WindowKeys, ShiftFlagsFollowTheHeldKeysAndLockStates) {
  Modifiers m;
  EXPECT_EQ(host::shift_flags_for(m, false), 0x00);
  m.right_shift = true;
  EXPECT_EQ(host::shift_flags_for(m, false), 0x01);
  // Start from nothing held again, or the flags of the step before would be counted in.
  m = {};
  m.left_shift = true;
  EXPECT_EQ(host::shift_flags_for(m, false), 0x02);
  m = {};
  m.ctrl = m.alt = true;
  EXPECT_EQ(host::shift_flags_for(m, false), 0x0C);
  m = {};
  m.scroll_lock = m.num_lock = m.caps_lock = true;
  EXPECT_EQ(host::shift_flags_for(m, true), 0xF0);  // locks alone never stop a drawing
}

TEST_F(MonitorTest, TextCellsShowTheFontInTheirAttribute) {
  put(0, 0, 'A', 0x07);
  put(1, 0, 'A', 0x70);
  put(2, 0, 'A', 0x01);
  put(3, 0, 0x01, 0x07);  // a control code shows the card's glyph for it
  put(4, 0, 'A', 0x0F);
  const host::MonitorFrame f = render();
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 350);
  // Drawn by hand rather than taken from the font, so the glyph data and its bit order are checked
  // against something other than themselves.
  const std::vector<std::string> normal_a = {
      ".........", ".........", "..####...", ".#....#..", ".#....#..", ".#....#..", ".#....#..",
      ".######..", ".#....#..", ".#....#..", ".#....#..", ".#....#..", ".........", "........."};
  EXPECT_EQ(cell_picture(f, 0, 0), normal_a);
  EXPECT_EQ(cell_picture(f, 1, 0), glyph_picture('A', '.', '#'));  // reverse: the ninth column lit too
  std::vector<std::string> underlined = normal_a;
  // The underline is the cell's last scan line, 13, and runs through the ninth column too.
  underlined[13] = "#########";
  EXPECT_EQ(cell_picture(f, 2, 0), underlined);
  EXPECT_EQ(cell_picture(f, 3, 0), glyph_picture(0x01));
  // Were glyph 01h as empty as the blank, the check above would pass for a control code that
  // showed nothing.
  EXPECT_NE(glyph_picture(0x01), glyph_picture(0x20));
  EXPECT_EQ(cell_picture(f, 4, 0), glyph_picture('A', '@'));
}

TEST_F(MonitorTest, NonDisplayAttributesShowNothing) {
  // Apart from bit 3 (bright) and bit 7 (blink), these four are all zero. The full block DBh is
  // used because it would light its dots under a visible attribute.
  const uint8_t attrs[] = {0x00, 0x08, 0x80, 0x88};
  for (int i = 0; i < 4; ++i) put(i, 1, 0xDB, attrs[i]);
  const host::MonitorFrame f = render();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cell_picture(f, i, 1), glyph_picture(0x20)) << int(attrs[i]);
}

// Bit 7 of the attribute has two meanings: 87h is 07h with it and F0h is 70h with it. While
// blinking is enabled the bit makes the character come and go; once it is disabled the bit
// brightens the background instead, and the character stays in both phases.
TEST_F(MonitorTest, BlinkingCharactersVanishInTheOffPhaseOnlyWhileBlinkingIsEnabled) {
  put(0, 2, 'A', 0x87);
  put(1, 2, 'A', 0xF0);
  EXPECT_EQ(cell_picture(render(false, true), 0, 2), glyph_picture('A'));
  EXPECT_EQ(cell_picture(render(false, false), 0, 2), glyph_picture(0x20));
  // Only the character goes in the off phase. The reverse background remains, so the whole cell is
  // lit at normal brightness.
  EXPECT_EQ(cell_picture(render(false, false), 1, 2), glyph_picture(0x20, '#', '#'));  // the lit cell stays
  m.port_out(pc::herc_mode_port, 0x08);  // text, video on, blinking off
  EXPECT_EQ(cell_picture(render(false, false), 0, 2), glyph_picture('A'));
  EXPECT_EQ(cell_picture(render(false, false), 1, 2), glyph_picture('A', '.', '@'));  // bright background
}

TEST_F(MonitorTest, LineDrawingCodesCarryTheirEighthColumnIntoTheNinth) {
  put(0, 3, 0xC4, 0x07);  // a horizontal line
  put(1, 3, 0xDB, 0x07);  // the full block
  put(2, 3, 0xB0, 0x07);  // a shade, outside C0h-DFh
  const host::MonitorFrame f = render();
  for (int y = 0; y < 14; ++y) {
    // Cells are 9 dots wide, so cell 1 starts at dot 9: 9 + 7 is its eighth column and 9 + 8 its
    // ninth. Without the copy, a horizontal line or a row of blocks would have a gap between
    // cells.
    EXPECT_EQ(f.at(9 + 8, 3 * 14 + y), f.at(9 + 7, 3 * 14 + y)) << y;
    EXPECT_EQ(f.at(18 + 8, 3 * 14 + y), host::dot_dark) << y;
    EXPECT_EQ(f.at(8, 3 * 14 + y), f.at(7, 3 * 14 + y)) << y;
  }
  // Shows that the copied column is really lit; the comparisons above would also hold for two dark
  // columns.
  EXPECT_EQ(cell_picture(f, 1, 3)[0], "#########");
}

TEST_F(MonitorTest, TheCursorIsABlinkingUnderlineOnScanLines11And12) {
  herc::text_mode();
  herc::write_text(20, 24, "Please", herc::attr_normal);  // the cursor after it, at column 26
  std::vector<std::string> expected = glyph_picture(0x20);
  expected[11] = expected[12] = "#########";
  EXPECT_EQ(cell_picture(render(true), 26, 24), expected);
  EXPECT_EQ(cell_picture(render(false), 26, 24), glyph_picture(0x20));
  // The CRTC is reached through two ports: the first chooses the register, here 10, the cursor
  // start, and the second writes to it, so the order matters.
  m.port_out(pc::herc_crtc_index_port, 10);
  m.port_out(pc::herc_crtc_data_port, 0x20);  // cursor off
  EXPECT_EQ(cell_picture(render(true), 26, 24), glyph_picture(0x20));
}

TEST_F(MonitorTest, GraphicsShowsThePageThatModeBit7SelectsAndVideoOffIsBlack) {
  herc::init_pages();
  herc::graphics_mode();
  herc::plot_point(0, 0, 1);
  herc::plot_point(5, 1, 1);
  herc::plot_point(719, 347, 1);
  m.card.set_memory(0x8000 + 0x2000, 0x80);  // page 1: the first dot of line 1
  host::MonitorFrame f = render();
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 348);
  // Counting over the whole frame also catches dots in wrong places and the dot of page 1, which
  // must not show yet.
  int lit = 0;
  for (uint8_t d : f.dots) lit += d != host::dot_dark;
  EXPECT_EQ(lit, 3);
  EXPECT_EQ(f.at(0, 0), host::dot_normal);
  EXPECT_EQ(f.at(5, 1), host::dot_normal);
  EXPECT_EQ(f.at(719, 347), host::dot_normal);

  herc::show_page(herc::page1_seg);
  f = render();
  EXPECT_EQ(f.at(0, 0), host::dot_dark);
  EXPECT_EQ(f.at(0, 1), host::dot_normal);

  // With video off the frame takes the text size of 350 lines and stays dark, even with the cursor
  // and blinking text in their visible phase.
  herc::blank_display();
  f = render(true, true);
  ASSERT_EQ(f.dots.size(), 720u * 350u);
  for (uint8_t d : f.dots) ASSERT_EQ(d, host::dot_dark);
}

TEST(MonitorGeometry, ThePictureKeepsTheMonitorsFourByThreeCentredInTheWindow) {
  // The height limits here: 1080 * 4 / 3 = 1440, and half of the 480 left over is 240. In the tall
  // window the width limits: 800 * 3 / 4 = 600, and half of the remaining 400 is 200.
  const host::Rect wide = host::picture_rect(1920, 1080);
  EXPECT_EQ(wide.w, 1440);
  EXPECT_EQ(wide.h, 1080);
  EXPECT_EQ(wide.x, 240);
  const host::Rect tall = host::picture_rect(800, 1000);
  EXPECT_EQ(tall.w, 800);
  EXPECT_EQ(tall.h, 600);
  EXPECT_EQ(tall.y, 200);
  // The widths are 2, 1.5 and 1 times the 720 dots. At four by three the first is 1080 high, which
  // fits into 1170, and the last is 540 high, which fits into 600.
  EXPECT_EQ(host::initial_window_size(1600, 1170).w, 1440);
  EXPECT_EQ(host::initial_window_size(1280, 1000).w, 1080);
  EXPECT_EQ(host::initial_window_size(800, 600).w, 720);
}

TEST_F(MonitorTest, OnlyTheCursorsCellIsDrawnAgainForItsBlinkAndTheFrameSaysWhatBlinks) {
  herc::text_mode();
  herc::write_text(20, 24, "Please", herc::attr_normal);  // the cursor after it, at column 26
  host::MonitorFrame f = render(true);
  EXPECT_TRUE(f.cursor_blinks);
  EXPECT_FALSE(f.text_blinks);
  host::Rect changed;
  // The frame is changed in place and must then equal one drawn afresh with the cursor hidden.
  // changed receives the cell in dots, so that a caller can repaint just that part.
  ASSERT_TRUE(host::redraw_cursor_cell(m, false, true, f, changed));
  EXPECT_EQ(f.dots, render(false).dots);
  EXPECT_EQ(changed.x, 26 * 9);
  EXPECT_EQ(changed.y, 24 * 14);
  EXPECT_EQ(changed.w, 9);
  EXPECT_EQ(changed.h, 14);

  put(0, 0, 'A', 0x87);  // blinking
  m.port_out(pc::herc_crtc_index_port, 10);
  m.port_out(pc::herc_crtc_data_port, 0x20);  // cursor off
  f = render(true);
  EXPECT_FALSE(f.cursor_blinks);
  EXPECT_TRUE(f.text_blinks);
  ASSERT_TRUE(host::redraw_cursor_cell(m, false, true, f, changed));
  // Success with an empty rectangle: the frame is still right and nothing needs painting.
  EXPECT_EQ(changed.w, 0);

  herc::init_pages();
  herc::graphics_mode();
  EXPECT_FALSE(host::redraw_cursor_cell(m, false, true, f, changed)) << "the frame is not of the screen shown";
}

// A frame of `w` x `h` dots with a pattern of all three brightnesses.
host::MonitorFrame pattern_frame(int w, int h) {
  host::MonitorFrame f;
  f.width = w;
  f.height = h;
  // Since 7 % 3 is 1, neighbouring dots in a line differ. The i / w term shifts each line: with a
  // width divisible by 3, such as 720, all lines would be alike without it, and a mix-up of lines
  // would go unseen.
  for (int i = 0; i < w * h; ++i) f.dots.push_back(static_cast<uint8_t>((i * 7 + i / w) % 3));
  return f;
}

TEST(SharpScaler, WholeFactorsCopyDotsAndAChangedDotRepaintsOnlyThePixelsItReaches) {
  const host::Phosphor& ph = host::phosphor_green;
  using host::ScaleFilter;
  struct Case {
    int dots_w, dots_h, pixels_w, pixels_h;
    ScaleFilter filter;
  } cases[] = {{4, 3, 8, 6, ScaleFilter::sharp},          {9, 7, 23, 31, ScaleFilter::sharp},
               {720, 348, 1440, 1080, ScaleFilter::sharp}, {720, 350, 1013, 760, ScaleFilter::sharp},
               {4, 3, 8, 6, ScaleFilter::box},             {9, 7, 23, 31, ScaleFilter::box},
               {720, 348, 1440, 1080, ScaleFilter::box},   {720, 350, 633, 475, ScaleFilter::box},
               {720, 348, 1170, 877, ScaleFilter::box},    {720, 350, 300, 225, ScaleFilter::box}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixels_w) + " x " + std::to_string(c.pixels_h) +
                 (c.filter == ScaleFilter::box ? " box" : " sharp"));
    host::MonitorFrame f = pattern_frame(c.dots_w, c.dots_h);
    // The picture sits 3 pixels in and 2 down, and the rows are 5 pixels longer than it, so
    // confusing width with pitch or forgetting the offset puts pixels in the wrong place.
    const host::Rect picture{3, 2, c.pixels_w, c.pixels_h};
    const int pitch = c.pixels_w + 5;
    std::vector<uint32_t> before(static_cast<std::size_t>(pitch * (c.pixels_h + 3)), 0xDEAD), after;
    host::SharpScaler scaler;
    scaler.set(f.width, f.height, picture, c.filter);
    scaler.paint(f, ph, picture, before.data(), pitch);
    // A canvas's bytes are the same colours, R, G, B then an opaque alpha.
    std::vector<uint32_t> bytes(before.size(), 0xDEAD);
    scaler.paint(f, ph, picture, bytes.data(), pitch, true);
    const std::size_t centre = static_cast<std::size_t>((picture.y + c.pixels_h / 2) * pitch + picture.x + c.pixels_w / 2);
    const uint32_t rgb = before[centre];
    // The last argument of paint swaps red and blue and sets the alpha: 112233h becomes FF332211h,
    // which lies in little-endian memory as 11h, 22h, 33h, FFh.
    EXPECT_EQ(bytes[centre], 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
    // Enlarged at least twice, each dot's centre pixel shows the dot's own colour; with whole
    // factors every pixel does.
    const bool whole = c.pixels_w % c.dots_w == 0 && c.pixels_h % c.dots_h == 0;
    const bool twice = c.pixels_w >= 2 * c.dots_w && c.pixels_h >= 2 * c.dots_h;
    for (int y = 0; y < c.dots_h && twice; ++y)
      for (int x = 0; x < c.dots_w; ++x) {
        // The middle of dot x is (x + 1/2) * pixels / dots, doubled above and below to stay in
        // whole numbers. With 4 dots on 8 pixels, dot 1 gives 3 * 8 / 8 = 3, within its pixels 2
        // and 3.
        const int px = picture.x + (2 * x + 1) * c.pixels_w / (2 * c.dots_w);
        const int py = picture.y + (2 * y + 1) * c.pixels_h / (2 * c.dots_h);
        ASSERT_EQ(before[static_cast<std::size_t>(py * pitch + px)], ph.rgb[f.at(x, y)]) << x << "," << y;
      }
    if (whole) {
      for (int y = 0; y < c.pixels_h; ++y)
        for (int x = 0; x < c.pixels_w; ++x)
          ASSERT_EQ(before[static_cast<std::size_t>((picture.y + y) * pitch + picture.x + x)],
                    ph.rgb[f.at(x * c.dots_w / c.pixels_w, y * c.dots_h / c.pixels_h)]);
    }
    EXPECT_EQ(before[0], 0xDEADu) << "nothing outside the picture is painted";

    // Change one dot: every pixel that differs lies in pixels_of(that dot), and painting only
    // those gives the whole picture painted afresh.
    const int dx = c.dots_w / 2, dy = c.dots_h - 1;
    host::MonitorFrame g = f;
    // Adding 1 modulo 3 always gives a different brightness. The dot is on the bottom line, so the
    // area it reaches also meets the picture's edge.
    g.dots[static_cast<std::size_t>(dy * g.width + dx)] = static_cast<uint8_t>((g.at(dx, dy) + 1) % 3);
    EXPECT_EQ(host::changed_dots(f, g).x, dx);
    EXPECT_EQ(host::changed_dots(f, g).w, 1);
    EXPECT_EQ(host::changed_dots(f, f).w, 0);
    const host::Rect reach = scaler.pixels_of(host::changed_dots(f, g));
    after = before;
    scaler.paint(g, ph, reach, after.data(), pitch);
    std::vector<uint32_t> fresh = before;
    scaler.paint(g, ph, picture, fresh.data(), pitch);
    EXPECT_EQ(after, fresh);
    // Without this, the comparison above would also pass if neither painting had changed anything.
    EXPECT_NE(after, before);
  }
}

TEST(SharpScaler, TheBoxFilterLosesNoDotAndGivesEachItsShareOfThePixels) {
  // Reductions (the monitor smaller than its dots), enlargements, and a whole factor.
  const int cases[][2] = {{720, 633}, {350, 475}, {720, 1170}, {348, 877}, {720, 300}, {350, 120}, {720, 1440}};
  for (const auto& [dots, pixels] : cases) {
    SCOPED_TRACE(std::to_string(dots) + " dots on " + std::to_string(pixels) + " pixels");
    // The taps of pixel p are the entries from start[p] up to start[p + 1], each naming a dot and
    // its weight. start therefore needs one entry more than there are pixels.
    const host::SharpScaler::Taps t = host::SharpScaler::taps(dots, pixels, host::ScaleFilter::box);
    ASSERT_EQ(t.pixels(), pixels);
    std::vector<long> share(static_cast<std::size_t>(dots), 0);
    for (int p = 0; p < pixels; ++p) {
      long sum = 0;
      for (uint32_t k = t.start[static_cast<std::size_t>(p)]; k < t.start[static_cast<std::size_t>(p) + 1]; ++k) {
        sum += t.weight[k];
        share[t.dot[k]] += t.weight[k];
      }
      // The weights are parts of 256, so a sum above or below it would make a pixel brighter or
      // darker than the dots it shows.
      ASSERT_EQ(sum, 256) << "pixel " << p;
    }
    // Each dot weighs in the pixels as much as the part of the picture it covers, to rounding.
    const double fair = 256.0 * pixels / dots;
    // Fewer pixels than dots leave each dot less than 256: 720 dots on 300 pixels give 106.7 each,
    // while 1440 pixels give 512. A dot skipped in a reduction would have a share of 0.
    for (int d = 0; d < dots; ++d) ASSERT_NEAR(share[static_cast<std::size_t>(d)], fair, 3) << "dot " << d;
  }
  const host::SharpScaler::Taps doubled = host::SharpScaler::taps(720, 1440, host::ScaleFilter::box);
  for (int p = 0; p < 1440; ++p) ASSERT_EQ(doubled.dot[doubled.start[static_cast<std::size_t>(p)]], p / 2);
}

TEST(MonitorPicture, TheMonitorShapeIsFourByThreeAndKeepsTheLightOfEveryLine) {
  host::RgbPicture dots{720, 348, std::vector<uint8_t>(720 * 348 * 3, 0)};
  for (int x = 0; x < 720; ++x)
    for (int c = 0; c < 3; ++c) dots.rgb[static_cast<std::size_t>((10 * 720 + x) * 3 + c)] = 0xC0;  // line 10 lit
  const host::RgbPicture shaped = host::monitor_shaped(dots);
  ASSERT_EQ(shaped.width, 720);
  ASSERT_EQ(shaped.height, 540);
  long light = 0;
  int first = -1, last = -1;
  for (int y = 0; y < 540; ++y) {
    // The first pixel's red stands for its whole line; the check of the last pixel's blue below
    // shows that the line is even from side to side.
    const uint8_t v = shaped.rgb[static_cast<std::size_t>(y * 720 * 3)];
    light += v;
    if (v && first < 0) first = y;
    if (v) last = y;
    ASSERT_EQ(shaped.rgb[static_cast<std::size_t>((y * 720 + 719) * 3 + 2)], v) << "lines stay uniform";
  }
  // Line 10 of 348 covers lines 15.5 to 17.1 of 540, and its light spreads over them.
  EXPECT_EQ(first, 15);
  EXPECT_EQ(last, 17);
  // One line of C0h stretched by 540 / 348 should add up to about 297.9 over the lines it reaches.
  // Picking nearest lines instead would give a multiple of 192.
  EXPECT_NEAR(light, 0xC0 * 540.0 / 348.0, 2);
  EXPECT_EQ(host::picture_shape_named("monitor"), host::PictureShape::monitor);
  EXPECT_FALSE(host::picture_shape_named("4:3"));
}

TEST(DrawingProgress, ADrawingFirstSeenPartWayCountsTheColumnsDrawnBeforeThatLook) {
  host::DrawingProgress progress;
  pc::DisplayState text, blank, graphics;
  text.kind = pc::DisplayState::Kind::text;
  graphics.kind = pc::DisplayState::Kind::graphics;
  const auto t = host::DrawingProgress::Clock::now();
  // The count of 1000 at the text screen is the base, and the blank look must not disturb it. The
  // first look at graphics then gives 100 * 348 more, which is 100 columns of 348 dots. With the
  // same time in all the calls, the clock plays no part.
  progress.update(text, 1000, true, t);
  progress.update(blank, 1000, false, t);
  const auto seen = progress.update(graphics, 1000 + 100 * 348, false, t);
  EXPECT_EQ(seen.state, host::DrawingProgress::State::drawing);
  EXPECT_EQ(seen.columns, 100);
  EXPECT_EQ(progress.update(graphics, 1000 + 720 * 348, true, t).columns, 720);
}

#ifdef VELDRIX_TEST_PNG
TEST_F(MonitorTest, ScreenshotsSayWhenNothingIsShownAndComeInBothShapes) {
  TempDir dir;
  std::string error;
  // A frame without dots is refused with an empty name and a message. No file is made, so the next
  // screenshot still gets number 001.
  EXPECT_EQ(host::save_screenshot(host::MonitorFrame{}, host::phosphor_green, host::PictureShape::dots, error), "");
  EXPECT_EQ(error, "the monitor shows nothing yet");
  EXPECT_FALSE(std::filesystem::exists("veldrix-001.png"));

  herc::text_mode();
  const host::MonitorFrame f = render();
  struct Case {
    host::PictureShape shape;
    const char* name;
    unsigned height;
  } cases[] = {{host::PictureShape::dots, "veldrix-001.png", 350}, {host::PictureShape::monitor, "veldrix-002.png", 540}};
  for (const Case& c : cases) {
    ASSERT_EQ(host::save_screenshot(f, host::phosphor_amber, c.shape, error), c.name) << error;
    png_image image{};
    // libpng requires the version to be set in an otherwise zeroed image before reading begins.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, c.name));
    EXPECT_EQ(image.width, 720u);
    EXPECT_EQ(image.height, c.height);
    // Beginning the read is enough for the sizes. As the pixels are never read to the end, the
    // image has to be freed by hand.
    png_image_free(&image);
  }
  // A folder that takes no file (gone from under the program, which even root cannot write into):
  // the file named in quotes, as every message names files.
  std::filesystem::remove_all(dir.path());
  EXPECT_EQ(host::save_screenshot(f, host::phosphor_amber, host::PictureShape::dots, error), "");
  // The number is 001 again although 001 and 002 were used before: it follows from the files
  // found, not from a running count.
  EXPECT_EQ(error, "\"veldrix-001.png\": No such file or directory");
}
#endif
