// The emulated DOS file layer on host files that cannot be used: every failure is one line for the
// host, nothing goes through a handle that failed, and nothing blocks or ends the process.
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "machine_fixture.hpp"
#include "pc/printable_name.hpp"
#include "screenfile/screenfile.hpp"
#include "temp_dir.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t page_size = 0x8000;

// Permission checks as an ordinary user, also when the tests run as root (who passes them all).
class AsOrdinaryUser {
 public:
  AsOrdinaryUser() {
    if (geteuid() == 0) setfsuid(65534);
  }
  ~AsOrdinaryUser() {
    if (geteuid() == 0) setfsuid(0);
  }
};

// A file size limit, as on a nearly full disk, for as long as it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

class FileFailureTest : public MachineTest {
 protected:
  FileFailureTest() {
    chmod(dir.path().c_str(), 0777);  // an ordinary user may look into the folder
    herc::init_pages();
    m.dos.file_wait_ms = 50;
    // A page of 0Ah bytes: its file is the longest there is, 65,536 bytes.
    for (uint32_t i = 0; i < page_size; ++i) m.card.set_memory(i, 0x0A);
  }
  Bytes page0() const {
    Bytes p(page_size);
    for (uint32_t i = 0; i < page_size; ++i) p[i] = m.card.memory(i);
    return p;
  }
  TempDir dir;
};

// The first n bytes of the file of a page of 0Ah bytes.
Bytes line_ends(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = i % 2 ? 0x0A : 0x0D;
  return b;
}

}  // namespace

TEST_F(FileFailureTest, AFileThatCannotBeUsedGetsOneHostLineAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<std::string()> make;  // sets the file up and gives its name
    bool save;                          // save_screen, else load_screen
    std::string line;                   // the host's line, with the name
    bool shown_after;                   // a file that opened and then failed still shows the page
    bool as_user = false;               // checked as an ordinary user
  };
  const Case cases[] = {
      {"missing", [] { return std::string("missing.scr"); }, false,
       "cannot open \"missing.scr\": No such file or directory", false},
      {"in a missing folder", [] { return std::string("nodir/x.scr"); }, true,
       "cannot create \"nodir/x.scr\": No such file or directory", false},
      {"a folder, read", [] { mkdir("pics", 0755); return std::string("pics"); }, false,
       "cannot open \"pics\": Is a directory", false},
      {"a folder, written", [] { mkdir("pics", 0755); return std::string("pics"); }, true,
       "cannot create \"pics\": Is a directory", false},
      {"not readable", [] { put_file("secret.scr", Bytes(10, 1)); chmod("secret.scr", 0); return std::string("secret.scr"); },
       false, "cannot open \"secret.scr\": Permission denied", false, true},
      {"read-only, kept", [] { put_file("keep.scr", Bytes(10, 1)); chmod("keep.scr", 0444); return std::string("keep.scr"); },
       true, "cannot create \"keep.scr\": Permission denied", false, true},
      {"a FIFO nobody reads", [] { mkfifo("fifo", 0666); return std::string("fifo"); }, true,
       "cannot create \"fifo\": it is a FIFO that no program is reading", false},
      {"a FIFO nobody writes", [] { mkfifo("fifo", 0666); return std::string("fifo"); }, false,
       "nothing to read from \"fifo\": no program is writing to the FIFO", true},
      {"a device that fails to read", [] { return std::string("/proc/self/mem"); }, false,
       "cannot read \"/proc/self/mem\": Input/output error (0 bytes read)", true},
      {"a full disk", [] { return std::string("/dev/full"); }, true,
       "cannot write \"/dev/full\": No space left on device (0 bytes written)", false},
  };
  m.bus.tracing = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.dos.file_errors.clear();
    m.bus.trace.clear();
    herc::shown_page = herc::page0_seg;
    std::string name = c.make();
    Bytes before = page0();
    uint64_t video_writes = m.card.memory_writes();
    {
      std::optional<AsOrdinaryUser> user;
      if (c.as_user) user.emplace();
      if (c.save)
        screenfile::save_screen(name.c_str(), herc::page0_seg);
      else
        screenfile::load_screen(name.c_str(), herc::page0_seg);
    }
    ASSERT_EQ(m.dos.file_errors.size(), 1u);
    EXPECT_EQ(m.dos.file_errors[0], c.line);
    EXPECT_EQ(m.dos.open_file_count(), 0u);
    EXPECT_EQ(m.card.memory_writes(), video_writes) << "no page byte was read from it";
    EXPECT_EQ(page0(), before);
    // A file that never opened is not touched: no blank screen, no page shown.
    EXPECT_EQ(m.bus.writes().size(), c.shown_after ? 2u : 0u);
    if (c.shown_after) {
      EXPECT_EQ(m.card.mode(), 0x0A);
    }
  }
  EXPECT_EQ(file_bytes("keep.scr"), Bytes(10, 1)) << "a file that could not be created keeps its contents";
}

TEST_F(FileFailureTest, AMachineWithoutHostFilesRefusesEveryFileWithOneLine) {
  m.dos.host_files = nullptr;
  put_file("old.scr", Bytes(10, 1));
  Bytes before = page0();
  screenfile::save_screen("old.scr", herc::page0_seg);
  screenfile::save_screen("new.scr", herc::page0_seg);
  screenfile::load_screen("old.scr", herc::page0_seg);
  const std::vector<std::string> lines = {"cannot create \"old.scr\": this machine has no files",
                                          "cannot create \"new.scr\": this machine has no files",
                                          "cannot open \"old.scr\": this machine has no files"};
  EXPECT_EQ(m.dos.file_errors, lines);
  EXPECT_EQ(m.dos.open_file_count(), 0u);
  EXPECT_EQ(page0(), before);
  EXPECT_EQ(file_bytes("old.scr"), Bytes(10, 1));
  EXPECT_FALSE(std::filesystem::exists("new.scr"));
}

TEST_F(FileFailureTest, AWriteThatFailsPartWayKeepsWhatWasWritten) {
  // A size limit, as on a nearly full disk: the process is not ended by the limit's signal.
  {
    FileSizeLimit limit(10000);
    screenfile::save_screen("big.scr", herc::page0_seg);
  }
  EXPECT_EQ(file_bytes("big.scr"), line_ends(10000));
  ASSERT_EQ(m.dos.file_errors.size(), 1u);
  EXPECT_EQ(m.dos.file_errors[0], "cannot write \"big.scr\": File too large (10000 bytes written)");

  // A FIFO whose reader takes nothing: the save gives up instead of waiting for ever.
  m.dos.file_errors.clear();
  mkfifo("fifo", 0666);
  int reader = open("fifo", O_RDONLY | O_NONBLOCK);
  int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GE(capacity, 4096);
  screenfile::save_screen("fifo", herc::page0_seg);
  ASSERT_EQ(m.dos.file_errors.size(), 1u);
  EXPECT_EQ(m.dos.file_errors[0], "cannot write \"fifo\": nothing took the data within 50 ms (" +
                                  std::to_string(capacity) + " bytes written)");
  Bytes got(static_cast<std::size_t>(capacity) + 1);
  got.resize(static_cast<std::size_t>(read(reader, got.data(), got.size())));
  EXPECT_EQ(got, line_ends(static_cast<std::size_t>(capacity)));
  close(reader);
}

TEST_F(FileFailureTest, AReaderThatLeavesEndsTheWriteWithoutEndingTheProcess) {
  mkfifo("fifo", 0666);
  int reader = open("fifo", O_RDONLY | O_NONBLOCK);
  int32_t handle = pc::dos_create("fifo");
  ASSERT_GE(handle, 0);
  close(reader);
  uint8_t data[16] = {};
  EXPECT_EQ(pc::dos_write(static_cast<uint16_t>(handle), data, 16), 0);
  EXPECT_EQ(pc::dos_write(static_cast<uint16_t>(handle), data, 16), -1) << "a failed handle takes no more";
  pc::dos_close(static_cast<uint16_t>(handle));
  ASSERT_EQ(m.dos.file_errors.size(), 1u);
  EXPECT_EQ(m.dos.file_errors[0], "cannot write \"fifo\": Broken pipe (0 bytes written)");
}

TEST_F(FileFailureTest, AFifoThatStallsGivesWhatCameAndThenGivesUp) {
  mkfifo("fifo", 0666);
  int writer = open("fifo", O_RDWR | O_NONBLOCK);  // holds the FIFO open for writing, as a stalled program would
  Bytes start = {'a', 'b', 0x0D, 0x0A, 'c', 0x0D};
  ASSERT_EQ(write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  screenfile::load_screen("fifo", herc::page0_seg);
  close(writer);
  Bytes expected = {'a', 'b', 0x0A, 'c', 0x0D};  // the held 0Dh is data once the file ends
  Bytes p = page0();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.begin()));
  EXPECT_EQ(p[expected.size()], 0x0A) << "the rest of the page keeps its contents";
  ASSERT_EQ(m.dos.file_errors.size(), 1u);
  EXPECT_EQ(m.dos.file_errors[0], "cannot read \"fifo\": no data came within 50 ms (6 bytes read)");
  EXPECT_EQ(m.card.mode(), 0x0A);
}

TEST_F(FileFailureTest, ASaveThatFailsOverAnOldPictureLeavesTheOldPictureWhole) {
  Bytes old_picture(page_size, 0x55);
  put_file("old.scr", old_picture);
  chmod("old.scr", 0640);
  symlink("old.scr", "link.scr");
  {
    FileSizeLimit limit(16000);
    screenfile::save_screen("link.scr", herc::page0_seg);
  }
  ASSERT_EQ(m.dos.file_errors.size(), 1u);
  EXPECT_EQ(m.dos.file_errors[0], "cannot write \"link.scr\": File too large (after 16000 bytes; the old file is kept)");
  EXPECT_EQ(file_bytes("old.scr"), old_picture);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.scr", "old.scr"})) << "the unfinished file is taken away";

  // Saved whole, the new picture replaces the link's target; the link and the permissions stay.
  m.dos.file_errors.clear();
  screenfile::save_screen("link.scr", herc::page0_seg);
  EXPECT_TRUE(m.dos.file_errors.empty());
  EXPECT_EQ(file_bytes("old.scr"), line_ends(2 * page_size));
  struct stat st {};
  ASSERT_EQ(lstat("link.scr", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat("old.scr", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileFailureTest, AnOldPictureWhoseFolderTakesNoNewFileIsRefusedNotTruncated) {
  // The folder is read-only, the old file writable: it could only be written in place, which a
  // failing write would leave half done. The save is refused and the old picture stays whole.
  Bytes old_picture(40000, 0x55);
  mkdir("ro", 0777);
  put_file("ro/PIC.SCR", old_picture);
  chmod("ro/PIC.SCR", 0666);
  chmod("ro", 0555);
  {
    AsOrdinaryUser user;
    FileSizeLimit limit(16384);
    screenfile::save_screen("ro/PIC.SCR", herc::page0_seg);
  }
  const std::vector<std::string> lines = {
      "cannot replace \"ro/PIC.SCR\": no new file can be made beside it (Permission denied; the old file is kept)"};
  EXPECT_EQ(m.dos.file_errors, lines);
  EXPECT_EQ(m.dos.open_file_count(), 0u);
  EXPECT_EQ(file_bytes("ro/PIC.SCR"), old_picture);
}

TEST_F(FileFailureTest, ANameAsLongAsTheFolderTakesStillGetsATemporaryFileBesideIt) {
  // VELDRIX's names are short, but a link may lead to a long one: its temporary name is cut to fit.
  for (std::size_t length : {247u, 248u, 251u, 255u}) {
    SCOPED_TRACE(length);
    m.dos.file_errors.clear();
    const std::string target(length, 'p');
    Bytes old_picture(40000, 0x55);
    put_file(target, old_picture);
    std::filesystem::remove("PIC.SCR");
    ASSERT_EQ(symlink(target.c_str(), "PIC.SCR"), 0);
    {
      FileSizeLimit limit(16000);
      screenfile::save_screen("PIC.SCR", herc::page0_seg);
    }
    ASSERT_EQ(m.dos.file_errors.size(), 1u);
    EXPECT_EQ(m.dos.file_errors[0], "cannot write \"PIC.SCR\": File too large (after 16000 bytes; the old file is kept)");
    EXPECT_EQ(file_bytes(target), old_picture);
    m.dos.file_errors.clear();
    screenfile::save_screen("PIC.SCR", herc::page0_seg);
    EXPECT_TRUE(m.dos.file_errors.empty()) << m.dos.file_errors[0];
    EXPECT_EQ(file_bytes(target), line_ends(2 * page_size));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
    EXPECT_EQ(names.size(), 2u) << "nothing but the link and its target";
    std::filesystem::remove(target);
  }
}

TEST(PrintableName, ControlCharactersBadBytesAndHiddenFormatCharactersInANameAreShownEscaped) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"PIC1.SCR", "\"PIC1.SCR\""},
      {"a\x1B]0;owned\x07z", "\"a\\x1B]0;owned\\x07z\""},
      {"line\nend\r\x7F", "\"line\\x0Aend\\x0D\\x7F\""},
      {"back\\slash \"q\"", "\"back\\\\slash \\\"q\\\"\""},
      {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},                 // UTF-8 stays
      {"csi\xC2\x9B" "31m", "\"csi\\xC2\\x9B31m\""},                                 // a C1 control
      {"bad\xFF\xC0\x80\xED\xA0\x80", "\"bad\\xFF\\xC0\\x80\\xED\\xA0\\x80\""},        // not UTF-8
      {"cut\xE2\x82", "\"cut\\xE2\\x82\""},
      // Characters that reorder or hide the text around them: their bytes escaped.
      {"abc\xE2\x80\xAEgnp.exe", "\"abc\\xE2\\x80\\xAEgnp.exe\""},                 // U+202E
      {"a\xE2\x80\x8B" "b\xE2\x81\xA6" "c", "\"a\\xE2\\x80\\x8Bb\\xE2\\x81\\xA6c\""},  // U+200B, U+2066
      {"\xEF\xBB\xBFx\xF3\xA0\x80\x81", "\"\\xEF\\xBB\\xBFx\\xF3\\xA0\\x80\\x81\""},   // U+FEFF, U+E0001
  };
  for (const Case& c : cases) EXPECT_EQ(pc::quoted_name(c.name), c.shown) << c.name;
}

TEST_F(FileFailureTest, AFileNameInAHostLineCannotReachTheTerminalRaw) {
  screenfile::load_screen("x\x1B[2Jy", herc::page0_seg);
  ASSERT_EQ(m.dos.file_errors.size(), 1u);
  EXPECT_EQ(m.dos.file_errors[0], "cannot open \"x\\x1B[2Jy\": No such file or directory");
}
