/*
 * Points drawn on the emulated graphics page go through a saved screen file and back to pixels,
 * which must match the set of points that were drawn. The pixels are then packed into a page again
 * and compared byte by byte with the decoded one.
 */
#include <random>
#include <set>
#include <utility>

#include "host/pictures/screen_image.hpp"
#include "machine_fixture.hpp"
#include "screenfile/codec.hpp"
#include "screenfile/screenfile.hpp"
#include "temp_dir.hpp"

namespace {
using ScreenImageTest = MachineTest;
}

TEST_F(ScreenImageTest, ASavedDrawingBecomesThePictureThatWasOnTheScreen) {
  TempDir dir;
  herc::init_pages();
  herc::graphics_mode();
  // The fixed seed repeats the same points on each run of a build, and the set drops points drawn
  // twice.
  std::mt19937 rng(348);
  std::set<std::pair<int, int>> lit;
  for (int i = 0; i < 3000; ++i) lit.emplace(rng() % 720, rng() % 348);
  for (int x = 0; x < 720; ++x) lit.emplace(x, 347);  // the bottom row
  for (int y = 0; y < 348; ++y) lit.emplace(719, y);  // the right column
  for (auto [x, y] : lit) herc::plot_point(static_cast<int16_t>(x), static_cast<int16_t>(y), 1);
  screenfile::save_screen("pic.scr", herc::page0_seg);

  std::vector<uint8_t> file = file_bytes("pic.scr");
  std::vector<uint8_t> page(screenfile::page_size);
  ASSERT_EQ(screenfile::decode_file(file.data(), file.size(), page.data()), screenfile::page_size);
  std::vector<uint8_t> pixels(host::screen_pixels);
  host::page_to_pixels(page.data(), pixels.data());
  for (int y = 0; y < 348; ++y)
    for (int x = 0; x < 720; ++x)
      ASSERT_EQ(pixels[y * 720 + x], lit.count({x, y})) << x << "," << y;

  // And back: the same displayed bytes, with the undisplayed tail of each bank (and the 0700h the
  // page clear left there) zero.
  std::vector<uint8_t> again(screenfile::page_size, 0xFF);
  host::pixels_to_page(pixels.data(), again.data());
  for (uint32_t i = 0; i < screenfile::page_size; ++i) {
    // Each bank of 8192 bytes shows 87 lines of 90 bytes, so offsets 7830 to 8191 are its tail.
    bool displayed = i % 0x2000 < 87 * 90;
    ASSERT_EQ(again[i], displayed ? page[i] : 0) << i;
  }
}
