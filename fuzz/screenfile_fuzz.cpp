// libFuzzer target: the screen file decoder and load_screen on arbitrary bytes. Neither may crash,
// read or write outside its buffers, or touch any byte but the start of its own page.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "herc/herc.hpp"
#include "host/files/posix_files.hpp"
#include "pc/machine.hpp"
#include "screenfile/codec.hpp"
#include "screenfile/screenfile.hpp"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "screenfile_fuzz: %s\n", what);
    std::abort();
  }
}

// The page of a whole file, decoded into a buffer exactly one page long.
std::vector<uint8_t> decode_whole(const uint8_t* data, std::size_t size, uint32_t& stored) {
  std::vector<uint8_t> page(screenfile::page_size, 0);
  stored = screenfile::decode_file(data, size, page.data());
  check(stored <= screenfile::page_size, "more than a page stored");
  page.resize(stored);
  return page;
}

// The same file fed in pieces whose sizes come from the data itself, each into an output buffer of
// exactly the size the decoder promises to stay within.
std::vector<uint8_t> decode_in_pieces(const uint8_t* data, std::size_t size) {
  screenfile::Decoder d;
  std::vector<uint8_t> page;
  for (std::size_t at = 0, i = 0; at < size; ++i) {
    std::size_t n = 1 + data[i % size] % 97;
    if (n > size - at) n = size - at;
    std::size_t room = std::min<std::size_t>(n + 1, screenfile::page_size - d.stored());
    std::vector<uint8_t> out(room);
    std::size_t k = d.feed(data + at, n, out.data());
    check(k <= room, "a piece produced more than its bound");
    page.insert(page.end(), out.begin(), out.begin() + static_cast<long>(k));
    at += n;
  }
  std::vector<uint8_t> last(1);
  std::size_t k = d.finish(last.data());
  page.insert(page.end(), last.begin(), last.begin() + static_cast<long>(k));
  check(d.used() <= size, "more file bytes used than given");
  return page;
}

// The harness's own 64 KB sweeps carry no coverage hooks: they would cost more than the code under test.
constexpr uint8_t pattern = 0xA5;

__attribute__((no_sanitize("coverage"))) void fill_video(pc::Machine& m) {
  for (uint32_t i = 0; i < pc::Machine::video_size; ++i) m.card.set_memory(i, pattern);
}

// The page at base holds page from its start and the pattern behind it; all other memory the pattern.
__attribute__((no_sanitize("coverage"))) bool video_holds(const pc::Machine& m, uint32_t base,
                                                          const std::vector<uint8_t>& page) {
  for (uint32_t i = 0; i < pc::Machine::video_size; ++i) {
    uint32_t in_page = i - base;
    if (m.card.memory(i) != (in_page < page.size() ? page[in_page] : pattern)) return false;
  }
  return true;
}

struct Rig {
  host::PosixFiles files;
  pc::Machine machine;
  int fd = memfd_create("screen", 0);
  std::string name = "/proc/self/fd/" + std::to_string(fd);
  Rig() {
    machine.dos.host_files = &files;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  uint32_t stored = 0;
  std::vector<uint8_t> page = decode_whole(data, size, stored);
  check(decode_in_pieces(data, size) == page, "pieces and whole file decode differently");

  // Encoded page bytes always read back exactly.
  std::vector<uint8_t> file(2 * page.size());
  file.resize(screenfile::encode(page.data(), page.size(), file.data()));
  std::vector<uint8_t> back(screenfile::page_size);
  back.resize(screenfile::decode_file(file.data(), file.size(), back.data()));
  check(back == page, "encoded page bytes did not read back");

  // load_screen through the emulated machine into either page; every other byte stays as it was.
  static Rig rig;
  check(ftruncate(rig.fd, 0) == 0 && (size == 0 || pwrite(rig.fd, data, size, 0) == static_cast<ssize_t>(size)),
        "cannot prepare the input file");
  fill_video(rig.machine);
  uint16_t seg = size && (data[0] & 1) ? herc::page1_seg : herc::page0_seg;
  herc::init_pages();
  screenfile::load_screen(rig.name.c_str(), seg);
  check(video_holds(rig.machine, seg == herc::page0_seg ? 0 : 0x8000, page), "load_screen wrote a byte it should not have");
  check(rig.machine.dos.file_errors.empty() && rig.machine.dos.open_file_count() == 0,
        "the file was not read and closed");
  return 0;
}
