// Pictures of the graphics page in a terminal: character cells, sixels and kitty images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/terminal/cell_picture.hpp"
#include "host/terminal/kitty_picture.hpp"
#include "host/terminal/picture.hpp"
#include "host/pictures/page_image.hpp"
#include "host/terminal/sixel_picture.hpp"
#include "machine_fixture.hpp"
#include "screen_model.hpp"

#ifdef VELDRIX_HAVE_SIXEL
#include <sixel/sixel.h>
#endif
#ifdef VELDRIX_HAVE_PNG
#include <png.h>
#endif

namespace {

// A page where pixel (x, y) is lit by a rule.
template <typename Rule>
host::PageBytes page_of(Rule lit) {
  host::PageBytes page{};
  for (int y = 0; y < host::page_height; ++y)
    for (int x = 0; x < host::page_width; ++x) host::set_page_pixel(page, x, y, lit(x, y));
  return page;
}

// mt19937 gives the same sequence for a seed on every platform, so each seed names one fixed noise
// page. The cast keeps the low eight bits of each number.
host::PageBytes random_page(unsigned seed) {
  std::mt19937 rng(seed);
  host::PageBytes page{};
  for (auto& b : page) b = static_cast<uint8_t>(rng());
  return page;
}

}  // namespace

// A layout is column, row, columns, rows. At 80 x 24 with cells twice as high as wide, 24 rows are
// 48 units high, 4:3 makes that 64 columns, and the 16 left over leave 8 on each side. At 100 x
// 100 the width is the limit: 100 units wide need 75 high, which is 37.5 rows, rounded to 38, and
// the 62 spare rows put the picture at row 31.
TEST(CellPicture, ThePictureFitsTheTerminalWithTheScreensAspectAndIsCentred) {
  struct Case {
    int columns, rows;
    double cell_aspect;
    host::CellLayout expected;
  };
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
  // 720 / 90 gives 8 pixels across a cell and 348 / 87 gives 4 down it, so y / 2 counts half
  // cells. No half mixes lit and dark pixels, which keeps the lighting threshold out of this test.
  host::PageBytes page = page_of([&](int x, int y) { return half_lit(x / 8, y / 2); });
  host::CellPicture picture(host::CellStyle::half_blocks, {0, 0, 90, 87});
  auto lines = picture.lines(page);
  ASSERT_EQ(lines.size(), 87u);
  for (int row = 0; row < 87; ++row) {
    std::string expected;
    for (int column = 0; column < 90; ++column) {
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
  // Indexed as bit[row][column]. The Unicode braille block numbers the upper three rows down the
  // left column and then down the right, and gives the fourth row the two highest bits, so the
  // last pair breaks the pattern.
  const int bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  // The first two, a middle and the last row and column are enough to catch an offset that grows
  // across the picture as well as a wrong edge.
  for (int row : {0, 1, 43, 86}) {
    for (int column : {0, 1, 22, 44}) {
      int code = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 2; ++i)
          if (dot_lit(column * 2 + i, row * 4 + j)) code |= bit[j][i];
      // Patterns start at U+2800 with the dots in the low byte. Dots 0x01 and 0x40 give U+2841,
      // which the next line spells in UTF-8 as E2 A1 81.
      char32_t cp = 0x2800 + static_cast<char32_t>(code);
      // A cell without dots has to be a plain space, not the blank pattern U+2800.
      std::string expected = code == 0 ? " " : std::string{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
      EXPECT_EQ(picture.glyph(page, column, row), expected) << column << "," << row;
    }
  }
}

TEST(CellPicture, ACellIsLitWhenAtLeastHalfOfItsPixelsAre) {
  // 720 x 348 in 180 x 87 half-block cells: each half covers 4 x 2 = 8 pixels.
  host::CellPicture picture(host::CellStyle::half_blocks, {0, 0, 180, 87});
  for (int lit_count : {0, 3, 4, 8}) {
    host::PageBytes page{};
    // Pixels fill the first row of four, then the second, so counts up to 8 stay in the top half.
    // 3 of 8 must stay dark and 4 of 8 must light it; with the bottom half dark, even 8 gives the
    // upper half block and not the full one.
    for (int i = 0; i < lit_count; ++i) host::set_page_pixel(page, i % 4, i / 4, true);  // top half of cell (0, 0)
    EXPECT_EQ(picture.glyph(page, 0, 0), lit_count >= 4 ? "\u2580" : " ") << lit_count;
  }
}

TEST(CellPicture, ARedrawSendsOnlyTheCellsOverTheChangedColumnsAndEndsWithThePicture) {
  const host::CellLayout layout = host::fit_picture(200, 60, 2.0);
  host::CellPicture picture(host::CellStyle::half_blocks, layout);
  // The model keeps what the terminal would show, so the partial draw below lands on top of the
  // full one, and cells wrongly left out would still show the old page.
  ScreenModel screen(200, 60);
  host::PageBytes before = random_page(1);
  std::string out = "\x1b[2J";
  picture.draw(before, host::ColumnRange::all(), true, out);
  screen.apply(out);
  // A few new columns, as a drawing adds them.
  host::PageBytes after = before;
  for (int y = 0; y < host::page_height; ++y)
    for (int x = 400; x < 420; ++x) host::set_page_pixel(after, x, y, (x + y) % 3 == 0);
  // Ranges count bytes of eight pixels, and the last one is included: pixel 400 is in byte 50 and
  // pixel 419 in byte 52.
  const host::ColumnRange changed = host::changed_columns(before, after);
  EXPECT_EQ(changed.first, 50);
  EXPECT_EQ(changed.last, 52);
  out.clear();
  picture.draw(after, changed, false, out);
  // 720 pixels over 160 columns make 4.5 to a cell, so the 24 pixels of three bytes touch about 7
  // cells in each row. The limit of 5760 bytes leaves room for cursor moves, yet is below the 9600
  // glyphs of the whole picture.
  EXPECT_LT(out.size(), 60u * 12 * 8) << "a few columns of cells, not the picture";
  screen.apply(out);
  auto lines = picture.lines(after);
  for (int row = 0; row < layout.rows; ++row)
    ASSERT_EQ(screen.line(row), std::string(20, ' ') + lines[static_cast<std::size_t>(row)] + std::string(20, ' ')) << row;
  out.clear();
  // Comparing a page with itself gives an empty range, for which not even a cursor move may be
  // sent.
  picture.draw(after, host::changed_columns(after, after), false, out);
  EXPECT_TRUE(out.empty());
}

using TerminalPictureTest = MachineTest;

TEST_F(TerminalPictureTest, TheZoomBoxIsOutlinedInThePictureSentOnlyAndCellsNameTheirDots) {
  herc::init_pages();
  herc::graphics_mode();
  // A checkerboard of 40 x 30 dots, so the box's outline crosses both lit and dark ground and has
  // to show on each.
  for (int16_t x = 0; x < 720; ++x)
    for (int16_t y = 0; y < 348; ++y) herc::plot_point(x, y, static_cast<uint16_t>((x / 40 + y / 30) % 2));
  const pc::DisplayState d = m.card.display();
  const host::PictureSpace space{200, 60, 0, 0};
  host::TerminalPicture picture;
  ScreenModel screen(200, 60);
  // The model lives on between calls and each call returns a copy of its cells. A draw that is not
  // full therefore shows its result on top of the earlier ones, and the copies can be compared.
  const auto draw = [&](bool full) {
    std::string out = full ? "\x1b[2J" : "";
    picture.draw(m, d, full, host::GraphicsMethod::half_blocks, space, host::TerminalColours{}, out);
    screen.apply(out);
    return screen.cells;
  };
  const auto plain = draw(true);
  // A 160 x 60 picture from column 20: a cell shows 4.5 x 5.8 dots, and names the one at its middle.
  EXPECT_EQ(picture.dot_at_cell(20, 0, false), (host::Dot{2, 2}));
  // Cell 179 is the picture's column 159: 159.5 x 4.5 = 717.75 gives dot 717, and 59.5 x 5.8 =
  // 345.1 gives dot 345.
  EXPECT_EQ(picture.dot_at_cell(179, 59, false), (host::Dot{717, 345}));
  // With false as the last argument a cell outside the picture names no dot; with true it takes
  // the nearest column of the picture.
  EXPECT_FALSE(picture.dot_at_cell(19, 10, false));
  EXPECT_EQ(picture.dot_at_cell(19, 10, true)->x, 2);  // beside the picture: its edge
  EXPECT_EQ(picture.dot_at_cell(199, 10, true)->x, 717);

  // Taken before the box is set, to compare with the card's page after the boxed draw.
  const host::PageBytes card = [&] {
    host::PageBytes p{};
    host::read_page(m, 0, p);
    return p;
  }();
  ASSERT_TRUE(picture.set_box(host::DotBox{180, 58, 539, 289}));  // cells 60-139, rows 10-49
  // The page has not changed since the last draw, so the new box alone must cause these cells to
  // be sent.
  const auto boxed = draw(false);
  int changed_inside = 0, changed_outside = 0;
  for (int row = 0; row < 60; ++row)
    for (int column = 0; column < 200; ++column) {
      const auto cell = [column, row](const std::vector<std::vector<std::string>>& cells) {
        return cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      };
      const bool differs = cell(boxed) != cell(plain);
      // The edge is a band two cells thick: columns 60-61 and 138-139, rows 10-11 and 48-49,
      // within the box's own extent.
      const bool on_edge = (row >= 10 && row <= 49 && (column <= 61 || column >= 138) && column >= 60 && column <= 139) ||
                           (column >= 60 && column <= 139 && (row <= 11 || row >= 48) && row >= 10 && row <= 49);
      (on_edge ? changed_inside : changed_outside) += differs;
    }
  EXPECT_EQ(changed_outside, 0) << "only the cells along the box's edge change";
  // The band holds 464 cells, and 240 is the count for an outline one cell thick. Not all of the
  // band has to change, since some cells may look the same with the outline as without it.
  EXPECT_GT(changed_inside, 2 * 80 + 2 * 40) << "every stretch of the edge shows";
  host::PageBytes after{};
  host::read_page(m, 0, after);
  EXPECT_EQ(after, card) << "the card's memory holds no box";
  // The return value tells whether the box changed: setting the same one again gives false,
  // removing it gives true.
  EXPECT_FALSE(picture.set_box(host::DotBox{180, 58, 539, 289}));
  ASSERT_TRUE(picture.set_box(std::nullopt));
  // A partial draw must bring back each cell that the outline covered.
  EXPECT_EQ(draw(false), plain);
}

#ifdef VELDRIX_HAVE_SIXEL
TEST(SixelPicture, ThePageEncodedAsSixelsDecodesBackToThePage) {
  host::PageBytes page = random_page(7);
  for (int x = 0; x < 720; ++x) host::set_page_pixel(page, x, 347, x % 2);  // the last row, and both edges
  // The end is exclusive. The second range starts on a byte boundary (328 = 41 x 8) but ends
  // inside a byte, so its 83 columns test the cut at the right.
  for (auto [x0, x1] : {std::pair{0, 720}, std::pair{328, 411}}) {
    std::string sixel = host::sixel_image(page, x0, x1);
    ASSERT_FALSE(sixel.empty());
    EXPECT_EQ(sixel.rfind("\x1bP", 0), 0u) << "a device control string";
    // The decoder allocates both buffers, and as it is given no allocator of ours they are
    // released with free below.
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int width = 0, height = 0, colours = 0;
    ASSERT_FALSE(SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(sixel.data()), static_cast<int>(sixel.size()),
                                               &pixels, &width, &height, &palette, &colours, nullptr)));
    ASSERT_EQ(width, x1 - x0);
    // Sixels come in bands of six rows; 348 is exactly 58 bands, so no padding rows are expected.
    ASSERT_EQ(height, 348);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Decoded pixels are palette indexes, and each palette entry is three bytes, so index 2
        // starts at byte 6.
        const unsigned char* rgb = palette + 3 * pixels[y * width + x];
        bool lit = rgb[0] == host::lit_grey && rgb[1] == host::lit_grey && rgb[2] == host::lit_grey;
        bool dark = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
        // A colour that is neither the lit grey nor black counts as wrong too. Counting gives one
        // failure for a bad image instead of up to 250560.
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
  host::PageBytes page = random_page(3);
  std::string cmd = host::kitty_image(page, 1, 160, 60);
  // Chunks of at most 4096 base64 bytes; the first names the image and its cells, the last ends it.
  ASSERT_EQ(cmd.rfind("\x1b_Ga=T,f=100,i=1,p=1,q=2,C=1,c=160,r=60,m=1;", 0), 0u);
  std::string data;
  std::size_t at = 0, chunks = 0;
  bool last = false;
  while (at < cmd.size()) {
    // Base64 has no semicolon, so the first one after a chunk's start ends its control keys, and
    // the escape with backslash ends its data.
    std::size_t semi = cmd.find(';', at), end = cmd.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    // Overwritten for each chunk, so after the loop it tells whether the final one carried m=0.
    last = cmd.compare(semi - 3, 3, "m=0") == 0;
    ASSERT_LE(end - semi - 1, 4096u);
    data += cmd.substr(semi + 1, end - semi - 1);
    at = end + 2;
    ++chunks;
  }
  EXPECT_TRUE(last);
  // Noise hardly compresses: 720 x 348 bits are 31320 bytes, or about 41760 base64 characters,
  // which take more than ten chunks.
  EXPECT_GT(chunks, 1u);
  // Back from base64, then through libpng's reader.
  std::string png;
  auto value = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : 63; };
  for (std::size_t i = 0; i + 3 < data.size(); i += 4) {
    // Four characters carry 24 bits: "iVBO" has the values 34, 21, 1 and 14 and gives the bytes 89
    // 50 4E, the start of a PNG. Padding counts as zero here, and the lines below drop its bytes.
    unsigned v = value(data[i]) << 18 | value(data[i + 1]) << 12 | (data[i + 2] == '=' ? 0 : value(data[i + 2]) << 6) | (data[i + 3] == '=' ? 0 : value(data[i + 3]));
    png += static_cast<char>(v >> 16);
    if (data[i + 2] != '=') png += static_cast<char>(v >> 8);
    if (data[i + 3] != '=') png += static_cast<char>(v);
  }
  png_image image{};
  // libpng's simplified reader refuses an image whose version is not set before the first call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // Set between the two read calls, because the first fills in the file's own format. Asking for
  // grey gives one byte a pixel, however few bits the PNG stores.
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
