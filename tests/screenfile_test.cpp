/*
 * Checks the screen file format and its use on the emulated card. The codec tests run encode,
 * decode_file and the piecewise Decoder on plain byte vectors, with reference_decode as an
 * independent statement of the reading rule. The fixture tests then save and load real files in a
 * temporary directory and compare video memory, port writes and file errors. The final group types
 * keys into the whole program, so there a key missing from the typed text ends the run at the
 * point where it is awaited. Random data comes from fixed seeds, so a failing round can be
 * repeated.
 */
#include <algorithm>
#include <functional>
#include <random>

#include "machine_fixture.hpp"
#include "screenfile/codec.hpp"
#include "screenfile/screenfile.hpp"
#include "temp_dir.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using screenfile::page_size;

Bytes encoded(const Bytes& page) {
  // In the worst case each byte is a 0Ah and gains a 0Dh, so twice the page is enough room; the
  // vector is then cut to the length encode returns.
  Bytes out(2 * page.size());
  out.resize(screenfile::encode(page.data(), page.size(), out.data()));
  return out;
}

// The reading rule in its plainest form: drop each 0Dh that stands right before a 0Ah, keep the rest,
// take the first page_size bytes. `used` is where the page's data ends in the file.
Bytes reference_decode(const Bytes& file, std::size_t* used = nullptr) {
  Bytes page;
  std::size_t i = 0;
  for (; i < file.size() && page.size() < page_size; ++i)
    if (!(file[i] == 0x0D && i + 1 < file.size() && file[i + 1] == 0x0A)) page.push_back(file[i]);
  // Dropped bytes count as used although they never reach the page: for the file 61h 0Dh 0Ah the
  // page has 2 bytes and used is 3.
  if (used) *used = i;
  return page;
}

// Bytes biased towards the ones the format treats specially.
Bytes random_bytes(std::mt19937& rng, std::size_t n) {
  static const uint8_t special[] = {0x0D, 0x0A, 0x1A, 0x00};
  Bytes b(n);
  // About a third of the bytes come from the special list. Uniform bytes would form the pair 0Dh
  // 0Ah only once in 65,536 positions; with this bias it turns up about once in 135.
  for (auto& x : b) x = rng() % 3 == 0 ? special[rng() % 4] : static_cast<uint8_t>(rng());
  return b;
}

class ScreenFileTest : public MachineTest {
 protected:
  ScreenFileTest() { herc::init_pages(); }
  void fill_video(uint8_t value) {
    for (uint32_t i = 0; i < pc::Machine::video_size; ++i) m.card.set_memory(i, value);
  }
  Bytes page(uint16_t seg) const {
    Bytes p(page_size);
    // A segment step is 16 bytes, so segment 0xB800 starts at 0x8000 in the card's memory. Reading
    // there directly keeps the check apart from the CPU's memory path.
    for (uint32_t i = 0; i < page_size; ++i) p[i] = m.card.memory(static_cast<uint32_t>((seg - 0xB000) * 16 + i));
    return p;
  }
  void put_page(uint16_t seg, const Bytes& p) {
    for (uint32_t i = 0; i < page_size; ++i) pc::write_byte(seg, static_cast<uint16_t>(i), p[i]);
  }
  TempDir dir;
};

}  // namespace

TEST(ScreenFileCodecTest, EveryPageReadsBackExactlyFromAFileOfThePredictedSize) {
  std::mt19937 rng(4);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> fill;
    std::size_t file_size;
  };
  // A file_size of 0 means the size is not known beforehand, so only the general rule of one added
  // byte per 0Ah is checked. The page pair 0Dh 0Ah is stored as 0Dh 0Dh 0Ah; on reading, the first
  // 0Dh has no 0Ah right after it and stays, and the second is dropped.
  const Case cases[] = {
      {"all 00h", [](Bytes&) {}, page_size},
      {"three 0Ah", [](Bytes& p) { p[0] = p[1234] = p[page_size - 1] = 0x0A; }, page_size + 3},
      {"only 0Ah", [](Bytes& p) { std::fill(p.begin(), p.end(), 0x0A); }, 2 * page_size},
      {"0Dh first and last", [](Bytes& p) { p[0] = p[page_size - 1] = 0x0D; }, page_size},
      {"1Ah at 11,319", [](Bytes& p) { p[11319] = 0x1A; }, page_size},
      {"the pair 0Dh 0Ah", [](Bytes& p) { p[500] = 0x0D, p[501] = 0x0A; }, page_size + 1},
      {"0Dh 0Dh 0Ah 0Ah at the end", [](Bytes& p) { p[page_size - 4] = p[page_size - 3] = 0x0D, p[page_size - 2] = p[page_size - 1] = 0x0A; },
       page_size + 2},
      {"random, every value", [&](Bytes& p) { p = random_bytes(rng, page_size); }, 0},
  };
  for (const Case& c : cases) {
    Bytes p(page_size, 0x00);
    c.fill(p);
    Bytes file = encoded(p);
    std::size_t line_feeds = static_cast<std::size_t>(std::count(p.begin(), p.end(), 0x0A));
    EXPECT_EQ(file.size(), page_size + line_feeds) << c.what;
    if (c.file_size) {
      EXPECT_EQ(file.size(), c.file_size) << c.what;
    }
    // Filled with a value other than the pages' background 00h, so a byte that decode_file failed
    // to store would show.
    Bytes back(page_size, 0x55);
    EXPECT_EQ(screenfile::decode_file(file.data(), file.size(), back.data()), page_size) << c.what;
    EXPECT_EQ(back, p) << c.what;
  }
  Bytes only_lf(page_size, 0x0A);
  Bytes file = encoded(only_lf);
  for (std::size_t i = 0; i < file.size(); ++i) ASSERT_EQ(file[i], i % 2 ? 0x0A : 0x0D);
}

TEST(ScreenFileCodecTest, AnyFileFillsThePageFromTheStartUnderTheReadingRule) {
  struct Case {
    const char* what;
    std::string file;
    std::string page;  // the bytes stored from offset 0; the rest keeps its contents
  };
  // The last two rows differ only in what follows a 0Dh at the page's final position. The decoder
  // has to look one byte further: before a 0Ah the 0Dh goes and the line feed takes the last
  // place, otherwise the 0Dh takes it.
  const Case cases[] = {
      {"empty", "", ""},
      {"text with a DOS end-of-file mark", "Hello\r\nWorld\x1a\r\n!", "Hello\nWorld\x1a\n!"},
      {"lone 0Dh inside and at the end", "a\rb\r", "a\rb\r"},
      {"0Dh 0Dh 0Ah", "\r\r\n", "\r\n"},
      {"bare line feeds", "\n\n", "\n\n"},
      {"longer than a page", std::string(40000, 'x'), std::string(page_size, 'x')},
      {"a line end as the last page byte", std::string(page_size - 1, 'x') + "\r\nyz", std::string(page_size - 1, 'x') + "\n"},
      {"a lone 0Dh as the last page byte", std::string(page_size - 1, 'x') + "\ry", std::string(page_size - 1, 'x') + "\r"},
  };
  for (const Case& c : cases) {
    Bytes page(page_size, 0x55);
    auto n = screenfile::decode_file(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), page.data());
    ASSERT_EQ(n, c.page.size()) << c.what;
    EXPECT_TRUE(std::equal(c.page.begin(), c.page.end(), page.begin())) << c.what;
    EXPECT_TRUE(std::all_of(page.begin() + n, page.end(), [](uint8_t b) { return b == 0x55; })) << c.what;
  }
}

TEST(ScreenFileCodecTest, RandomFilesDecodeAsTheRuleSaysHoweverTheyAreSplit) {
  std::mt19937 rng(20240604);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 69,999, so there are files shorter than the page as well as files that
    // go on after it is full.
    Bytes file = random_bytes(rng, rng() % 70000);
    std::size_t used = 0;
    Bytes expected = reference_decode(file, &used);
    Bytes whole(page_size + 1, 0xEE);  // one guard byte behind the page
    ASSERT_EQ(screenfile::decode_file(file.data(), file.size(), whole.data()), expected.size());
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), whole.begin()));
    ASSERT_EQ(whole[page_size], 0xEE);

    // Fed in pieces of random size, a 0Dh at the end of a piece waits for the next one.
    screenfile::Decoder d;
    Bytes pieces;
    // A piece has at most 512 bytes and can release one 0Dh held from the piece before, so feed
    // writes at most 513.
    uint8_t out[600];
    for (std::size_t at = 0; at < file.size();) {
      std::size_t n = std::min<std::size_t>(1 + rng() % 512, file.size() - at);
      std::size_t k = d.feed(file.data() + at, n, out);
      ASSERT_LE(k, n + 1);
      pieces.insert(pieces.end(), out, out + k);
      at += n;
    }
    // A 0Dh that ends the file is still held here, since no further byte came to decide about it;
    // finish releases it as ordinary data.
    pieces.insert(pieces.end(), out, out + d.finish(out));
    ASSERT_EQ(pieces, expected) << "round " << round;
    ASSERT_EQ(d.used(), used) << "round " << round;
  }
}

TEST_F(ScreenFileTest, ADrawingSavedAndLoadedAgainIsTheSamePageOnEitherPage) {
  std::mt19937 rng(7);
  for (uint16_t seg : {herc::page0_seg, herc::page1_seg}) {
    herc::graphics_mode();
    herc::set_draw_page(seg);
    for (int16_t x = 0; x <= herc::max_x; ++x) {
      // This draws a diagonal from corner to corner: x = 719 gives y = 347. The product is
      // computed as int, where 719 * 347 = 249,493 fits although it is far beyond int16_t.
      herc::plot_point(x, static_cast<int16_t>(x * 347 / 719), 1);
      herc::plot_point(x, static_cast<int16_t>(rng() % 348), 1);
    }
    // Bytes the format treats specially, also in the undisplayed tail of each bank.
    for (uint16_t offset : {0x0010, 0x2C5E, 0x1FFF, 0x3FFE, 0x7FFF}) pc::write_byte(seg, offset, 0x0A);
    // 0x1FFE puts a 0Dh directly before the 0Ah at 0x1FFF, so a genuine pair in the picture has to
    // survive. At 0x0010 and 0x2C5E the order is reversed.
    for (uint16_t offset : {0x0011, 0x2C5F, 0x1FFE, 0x5FFF}) pc::write_byte(seg, offset, 0x0D);
    // 1Ah is the DOS end-of-file mark in text files; here it is picture data and must not end the
    // load. The offset is 11,319 in decimal, as in the codec test.
    pc::write_byte(seg, 0x2C37, 0x1A);
    Bytes drawn = page(seg);
    uint16_t other = seg == herc::page0_seg ? herc::page1_seg : herc::page0_seg;
    screenfile::save_screen("pic.scr", seg);
    herc::graphics_mode();
    // The pattern goes in just before the load, so any byte the load stores outside its own page
    // would break it.
    put_page(other, Bytes(page_size, 0x3C));
    screenfile::load_screen("pic.scr", seg);
    EXPECT_EQ(page(seg), drawn) << std::hex << seg;
    EXPECT_EQ(page(other), Bytes(page_size, 0x3C)) << "the other page is not touched";
    EXPECT_EQ(herc::shown_page, seg);
  }
  EXPECT_TRUE(m.dos.file_errors.empty());
}

TEST_F(ScreenFileTest, SavingOverALongerFileLeavesOnlyTheNewBytes) {
  put_file("pic.scr", Bytes(70000, 'z'));
  // A page without any 0Ah is stored byte for byte, so the new file is exactly page_size long and
  // a leftover z would make it longer.
  put_page(herc::page0_seg, Bytes(page_size, 0x00));
  screenfile::save_screen("pic.scr", herc::page0_seg);
  EXPECT_EQ(file_bytes("pic.scr"), Bytes(page_size, 0x00));
}

TEST_F(ScreenFileTest, LoadingBlanksTheDisplayBeforeTheDataAndShowsThePageAfterIt) {
  struct Event {
    uint16_t port;
    uint8_t value;
    uint64_t video_writes;
    std::size_t open_files;
  };
  for (uint16_t seg : {herc::page0_seg, herc::page1_seg}) {
    put_file("pic.scr", encoded(Bytes(page_size, 0x0A)));
    std::vector<Event> events;
    // Earlier writes, from the setup and from the previous round, are subtracted so that only
    // those of this load count.
    uint64_t start = m.card.memory_writes();
    m.bus.on_write = [&](uint16_t port, uint8_t value) {
      events.push_back({port, value, m.card.memory_writes() - start, m.dos.open_file_count()});
    };
    screenfile::load_screen("pic.scr", seg);
    // The hook refers to events and start, which end with this round, so it has to be removed
    // before they go.
    m.bus.on_write = nullptr;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].port, 0x3B8);
    // 0x02 is graphics mode without bit 3, which turns the picture on. The later 0x0A adds that
    // bit, and 0x8A also selects page 1.
    EXPECT_EQ(events[0].value, 0x02);
    EXPECT_EQ(events[0].video_writes, 0u) << "blanked before any page byte";
    EXPECT_EQ(events[0].open_files, 1u) << "the file is opened first";
    EXPECT_EQ(events[1].port, 0x3B8);
    EXPECT_EQ(events[1].value, seg == herc::page0_seg ? 0x0A : 0x8A);
    // The file is twice as long as the page, being all 0Dh 0Ah pairs, yet each page byte is
    // written just once.
    EXPECT_EQ(events[1].video_writes, page_size) << "shown after the whole page";
    EXPECT_EQ(events[1].open_files, 1u) << "closed only after the page is shown";
    EXPECT_EQ(m.dos.open_file_count(), 0u);
  }
}

TEST_F(ScreenFileTest, RandomFilesLoadOnlyIntoTheStartOfTheirPage) {
  std::mt19937 rng(1987);
  for (int round = 0; round < 40; ++round) {
    Bytes file = random_bytes(rng, rng() % 70000);
    put_file("any.scr", file);
    Bytes expected = reference_decode(file);
    uint16_t seg = round % 2 ? herc::page1_seg : herc::page0_seg;
    // Both pages start as C3h, so the bytes after a short file and the whole other page show
    // whether the load stored more than it decoded.
    fill_video(0xC3);
    screenfile::load_screen("any.scr", seg);
    Bytes loaded = page(seg);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), loaded.begin())) << "round " << round;
    ASSERT_TRUE(std::all_of(loaded.begin() + static_cast<long>(expected.size()), loaded.end(), [](uint8_t b) { return b == 0xC3; }));
    uint16_t other = seg == herc::page0_seg ? herc::page1_seg : herc::page0_seg;
    ASSERT_EQ(page(other), Bytes(page_size, 0xC3)) << "round " << round;
  }
  EXPECT_TRUE(m.dos.file_errors.empty());
}

TEST_F(ScreenFileTest, ViewAsksForTheNameBelowItsInstructionAndEchoesItAfterThePrompt) {
  EXPECT_EQ(run(screenfile::view_screen), 0);  // no keys: the program ends at the name
  EXPECT_EQ(text_at(5, 7, 57), "When you finish viewing, press any key to return to menu.");
  EXPECT_EQ(text_at(5, 5, 40), "Please enter name of file to be viewed: ");
  EXPECT_EQ(attr_at(5, 7), 0x07);
  EXPECT_EQ(attr_at(44, 5), 0x07);
  // The 40-character prompt covers columns 5 to 44, so the input begins at column 45.
  EXPECT_EQ(m.bios.cursor_column(), 45);
  EXPECT_EQ(m.bios.cursor_row(), 5);
  EXPECT_EQ(text_at(0, 0, 1), std::string(1, '\0')) << "the screen was cleared first";
}

TEST_F(ScreenFileTest, ViewShowsASavedFileUntilAKeyAndAShortTextFileOnRowsZeroFourEight) {
  std::string text(200, 'U');  // 01010101b: every other pixel lit
  put_file("note.txt", Bytes(text.begin(), text.end()));
  m.keyboard.type("vnote.txt\r");  // no key for the wait: the program ends while the picture shows
  EXPECT_EQ(run(shell::main), 0);
  pc::DisplayState d = m.card.display();
  EXPECT_EQ(d.kind, pc::DisplayState::Kind::graphics);
  EXPECT_EQ(d.page_offset, 0);
  Bytes p = page(herc::page0_seg);
  for (uint32_t i = 0; i < page_size; ++i) {
    // A row takes 90 bytes (720 pixels / 8) and the rows of bank 0 are four apart: bytes 0-89 are
    // row 0, 90-179 row 4 and the last 20 part of row 8. The cleared page has 07h in its last
    // byte, which a short file leaves alone.
    uint8_t expected = i < 200 ? 'U' : (i == page_size - 1 ? 0x07 : 0x00);
    ASSERT_EQ(p[i], expected) << i;  // bank 0 first: rows 0 and 4 whole, row 8 in part
  }

  // The full road: a saved picture, viewed, a key, and the menu again.
  put_page(herc::page0_seg, Bytes(page_size, 0x81));
  screenfile::save_screen("pic.scr", herc::page0_seg);
  // V picks the view, the name ends with Enter, the space ends the wait at the picture and q
  // leaves the menu.
  m.keyboard.type("Vpic.scr\r q");
  EXPECT_EQ(run(shell::main), 0);
  EXPECT_EQ(text_at(36, 12, 7), "bye ...");
  EXPECT_TRUE(m.dos.file_errors.empty());
}

TEST_F(ScreenFileTest, ViewingAMissingFileShowsTheClearedPageThenTheMenuWithOneHostLine) {
  m.keyboard.type("Vmissing.scr\r");
  EXPECT_EQ(run(shell::main), 0);  // ends at the key wait, the cleared page on the screen
  EXPECT_EQ(m.card.display().kind, pc::DisplayState::Kind::graphics);
  Bytes cleared(page_size, 0x00);
  cleared[page_size - 1] = 0x07;
  EXPECT_EQ(page(herc::page0_seg), cleared) << "no message on the emulated screen";
  ASSERT_EQ(m.dos.file_errors.size(), 1u);
  EXPECT_EQ(m.dos.file_errors[0], "cannot open \"missing.scr\": No such file or directory");

  // This time the space and q are there, so the run gets past the wait and returns through the
  // menu even though the file was never opened.
  m.keyboard.type("Vmissing.scr\r q");
  EXPECT_EQ(run(shell::main), 0);
  EXPECT_EQ(text_at(36, 12, 7), "bye ...");
}

TEST_F(ScreenFileTest, ViewCutsALongNameToThirteenCharactersAndTheRestReachesNoLaterInput) {
  put_page(herc::page0_seg, Bytes(page_size, 0x3C));
  screenfile::save_screen("landscape.scr", herc::page0_seg);
  herc::graphics_mode();
  // "landscape.scr" has exactly 13 characters. If ".old" stayed in the buffer, its dot would end
  // the view's wait in place of the space and the letters would go to the menu.
  m.keyboard.type("Vlandscape.scr.old\r q");  // the view waits for " ", the menu takes "q"
  EXPECT_EQ(run(shell::main), 0);
  EXPECT_TRUE(m.dos.file_errors.empty()) << "the first 13 characters name the saved file";
  EXPECT_EQ(text_at(36, 12, 7), "bye ...");
}
