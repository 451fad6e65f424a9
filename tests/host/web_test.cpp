// The web page's front-end where it is plain C++: a browser's key names become the host keys the PC
// keyboard's mapping takes, and the page's storage holds the emulated PC's files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "herc/herc.hpp"
#include "host/web/dom_keys.hpp"
#include "host/web/page_files.hpp"
#include "pc/machine.hpp"
#include "screenfile/screenfile.hpp"

namespace {

using host::HostKey;

// Each row pairs a key's place name with what it must become. A symbol is expected only beside
// HostKey::character; the other keys carry 0, so a stray symbol with Enter or F1 fails too. The
// place says nothing of Shift, which is why KeyA expects the lower-case 'a'. Near misses must be
// refused: Key has no letter, KeyAB has two and Keya has the wrong case.
TEST(WebKeys, KeyPlacesBecomeHostKeys) {
  struct Case {
    const char* code;
    HostKey key;
    char symbol;
  } cases[] = {
      {"KeyA", HostKey::character, 'a'},      {"KeyZ", HostKey::character, 'z'},
      {"Digit0", HostKey::character, '0'},    {"Digit9", HostKey::character, '9'},
      {"Minus", HostKey::character, '-'},     {"Backslash", HostKey::character, '\\'},
      {"Space", HostKey::character, ' '},     {"Enter", HostKey::enter, 0},
      {"NumpadEnter", HostKey::kp_enter, 0},  {"Backspace", HostKey::backspace, 0},
      {"Tab", HostKey::tab, 0},               {"Escape", HostKey::escape, 0},
      {"ArrowLeft", HostKey::left, 0},        {"PageDown", HostKey::page_down, 0},
      {"Insert", HostKey::insert, 0},         {"Delete", HostKey::del, 0},
      {"F1", HostKey::f1, 0},                 {"F3", HostKey::f3, 0},
      {"F10", HostKey::f10, 0},               {"F12", HostKey::f12, 0},
      {"Numpad0", HostKey::kp_0, 0},          {"Numpad5", HostKey::kp_5, 0},
      {"NumpadDecimal", HostKey::kp_period, 0},
      // Keys the PC keyboard has no place for, and names that only look like a key's.
      {"F13", HostKey::other, 0},             {"F0", HostKey::other, 0},
      {"ShiftLeft", HostKey::other, 0},       {"IntlBackslash", HostKey::other, 0},
      {"Key", HostKey::other, 0},             {"KeyAB", HostKey::other, 0},
      {"Keya", HostKey::other, 0},            {"", HostKey::other, 0},
  };
  for (const Case& c : cases) {
    const host::DomKey k = host::dom_key(c.code);
    EXPECT_EQ(k.key, c.key) << c.code;
    EXPECT_EQ(k.symbol, c.symbol) << c.code;
  }
}

// The string is read as UTF-8 and has to hold exactly one character; none, several or broken bytes
// give 0. C3h A9h, for example, is (03h << 6) | 29h = E9h. Names such as Shift come out as 0 just
// as "ab" does, being longer than one character.
TEST(WebKeys, TheTextOfAKeyIsOneCharacterOrNone) {
  struct Case {
    const char* key;
    char32_t text;
  } cases[] = {
      {"a", U'a'}, {"@", U'@'}, {"\xC3\xA9", U'\u00E9'}, {"\xE2\x82\xAC", U'\u20AC'},
      {"\xF0\x9F\x98\x80", U'\U0001F600'},
      {"Shift", 0}, {"Dead", 0}, {"", 0}, {"ab", 0},
      {"\xC3", 0},          // cut short
      {"\xC3\x28", 0},      // not a continuation byte
      {"\x80", 0},          // a continuation byte alone
  };
  for (const Case& c : cases) EXPECT_EQ(host::dom_key_text(c.key), c.text) << c.key;
}

// The emulated PC on the page's storage, with what the page heard of kept files.
class PageFilesTest : public ::testing::Test {
 protected:
  // The machine holds a pointer to files, so files must outlive it. Members are destroyed in
  // reverse order of declaration: m goes first, then files, then kept, which the callback in files
  // writes to.
  PageFilesTest() { m.dos.host_files = &files; }
  std::vector<std::pair<std::string, std::vector<uint8_t>>> kept;
  host::PageFiles files{[this](const std::string& name, const std::vector<uint8_t>& contents) {
    kept.emplace_back(name, contents);
  }};
  pc::Machine m;
};

TEST_F(PageFilesTest, ASavedScreenIsHandedToThePageUnderItsCodePage437NameAndViewedAgain) {
  // Since 7 is odd, i * 7 runs through all 256 byte values in each 256 steps. The picture so holds
  // 128 bytes of 0Ah (the first at i = 38, as 266 - 256 = 10), and the file must grow by at least
  // that many.
  for (uint32_t i = 0; i < 0x8000; ++i) m.card.set_memory(i, static_cast<uint8_t>(i * 7));
  pc::run_program([] { screenfile::save_screen("PIC\x82.SCR", herc::page0_seg); });
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].first, "PIC\u00E9.SCR");
  EXPECT_GT(kept[0].second.size(), 0x8000u);  // each 0Ah as 0Dh 0Ah

  // The card is cleared first, so the pattern found afterwards can only have come from the file.
  for (uint32_t i = 0; i < 0x8000; ++i) m.card.set_memory(i, 0);
  pc::run_program([] { screenfile::load_screen("PIC\x82.SCR", herc::page0_seg); });
  for (uint32_t i = 0; i < 0x8000; ++i) ASSERT_EQ(m.card.memory(i), static_cast<uint8_t>(i * 7)) << i;
  EXPECT_TRUE(m.dos.file_errors.empty());
}

TEST_F(PageFilesTest, AFileTakesTheOldOnesPlaceOnlyOnceClosed) {
  // put stores a file without calling the callback, which is why kept is still empty further down.
  files.put("A.SCR", {'o', 'l', 'd'});
  const int32_t out = m.dos.create_file("A.SCR");
  ASSERT_GE(out, 0);
  const uint8_t data[] = {'n', 'e', 'w', '!'};
  ASSERT_EQ(m.dos.write_file(static_cast<uint16_t>(out), data, 4), 4);

  // Reads through a handle of its own while out may still be open for writing. The buffer is
  // longer than either content, so the count read is the file's length. A failed open gives
  // "(none)", which cannot be mistaken for an empty file's "".
  auto read_all = [&] {
    const int32_t in = m.dos.open_file("A.SCR");
    uint8_t buffer[16] = {};
    const int32_t n = in < 0 ? -1 : m.dos.read_file(static_cast<uint16_t>(in), buffer, sizeof buffer);
    if (in >= 0) m.dos.close_file(static_cast<uint16_t>(in));
    return n < 0 ? std::string("(none)") : std::string(buffer, buffer + n);
  };
  EXPECT_EQ(read_all(), "old");
  EXPECT_TRUE(kept.empty());
  // Closing swaps the contents and calls the callback before it returns, so the checks below need
  // no waiting.
  m.dos.close_file(static_cast<uint16_t>(out));
  EXPECT_EQ(read_all(), "new!");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].first, "A.SCR");

  files.remove("A.SCR");
  EXPECT_EQ(read_all(), "(none)");
}

TEST_F(PageFilesTest, NamesTheStorageCannotHoldFailWithTheLinuxBuildsLines) {
  struct Case {
    bool create;
    const char* name;
    const char* line;
  } cases[] = {
      {false, "nothere.scr", "cannot open \"nothere.scr\": No such file or directory"},
      {true, "no/x.scr", "cannot create \"no/x.scr\": No such file or directory"},
      {false, "no/x.scr", "cannot open \"no/x.scr\": No such file or directory"},
      {true, ".", "cannot create \".\": Is a directory"},
      {true, "", "cannot create \"\": No such file or directory"},
      {false, "\x1B[2J", "cannot open \"\\x1B[2J\": No such file or directory"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the single entry expected below belongs to this call. Control
    // bytes are spelt out in it: the ESC of the last name appears as the four characters \x1B.
    m.dos.file_errors.clear();
    const int32_t handle = c.create ? m.dos.create_file(c.name) : m.dos.open_file(c.name);
    EXPECT_LT(handle, 0) << c.name;
    ASSERT_EQ(m.dos.file_errors.size(), 1u) << c.name;
    EXPECT_EQ(m.dos.file_errors[0], c.line);
  }
  EXPECT_TRUE(kept.empty());
}

// A program on a thread of its own waits while the page's thread takes a saved file, and the page's
// thread may be handing over another file at that moment: the program must not hold the files then.
TEST(PageFilesThreads, APageHandingOverAFileWhileTakingASavedOneIsNotHeldUp) {
  std::promise<void> handed;
  // The callback needs the object it is being passed to, so it goes through this pointer, which is
  // set before the first file is closed.
  host::PageFiles* page_files = nullptr;
  host::PageFiles files([&](const std::string&, const std::vector<uint8_t>&) {
    std::thread page([&] {
      page_files->put("ADDED.SCR", {1, 2, 3});
      handed.set_value();
    });
    // The callback runs inside close_file. If the files were still locked there, put on the other
    // thread would block and this wait would run out.
    const bool done = handed.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!done) {
      std::fprintf(stderr, "the page's thread waited for the files while the program told it of a saved one\n");
      // A blocked page thread could never be joined, and destroying a thread not joined ends the
      // program anyway, so the process leaves at once with its message printed.
      std::_Exit(1);
    }
    page.join();
  });
  page_files = &files;
  pc::Machine m;
  m.dos.host_files = &files;
  const int32_t out = m.dos.create_file("SAVED.SCR");
  ASSERT_GE(out, 0);
  m.dos.close_file(static_cast<uint16_t>(out));
  // SAVED.SCR, though nothing was written to it, and ADDED.SCR, put there from within the
  // callback.
  EXPECT_EQ(files.size(), 2u);
}

}  // namespace
