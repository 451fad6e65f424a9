// libFuzzer target: VELDRIX on the emulated PC, from the title to the end of its input, fed arbitrary
// keystrokes through the keyboard (DOS's line editor and every screen that reads keys) or, redirected,
// arbitrary bytes. Files live in memory. The program may end only as it ends for a user (the input
// runs out, Q, Ctrl-C, F6, an arithmetic error); it must not crash, leave a file open, move the cursor
// off the screen, or save anything but a whole screen file under a name of at most 13 characters.
//
// The first byte chooses the input (bit 0: redirected bytes) and after how many pixels Shift is
// pressed (bits 1-6), so that a drawing stops after a few pixels whatever its iteration limit. With
// the keyboard, the rest are keys: E0h and a scan code is an extended key (F1-F10, arrows, Ins,
// Del, ...), any other byte the key that types it.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "herc/herc.hpp"
#include "pc/machine.hpp"
#include "pc/memory_file.hpp"
#include "screenfile/codec.hpp"
#include "shell/console.hpp"
#include "shell/shell.hpp"

namespace {

constexpr const char* target = "keys_fuzz";

void check(bool ok, const std::string& what) {
  if (!ok) fuzz::fail(target, what);
}

// Files in memory: a created file replaces the old one when it is closed, as on the host.
class MemoryFiles final : public pc::HostFiles {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> created;  // every name a file was created under, in order

  std::unique_ptr<pc::HostFile> open_read(const char* name, std::string& failure) override {
    auto it = files.find(name);
    if (it == files.end()) {
      failure = std::string("cannot open \"") + name + "\": No such file or directory";
      return nullptr;
    }
    return std::make_unique<pc::MemoryFileReader>(it->second);
  }
  std::unique_ptr<pc::HostFile> create(const char* name, std::string&) override {
    created.emplace_back(name);
    return std::make_unique<pc::MemoryFileWriter>(
        [this, kept = std::string(name)](std::vector<uint8_t> bytes) { files[kept] = std::move(bytes); });
  }
};

class BytesSource final : public pc::ByteSource {
 public:
  BytesSource(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int next() override { return at_ < size_ ? data_[at_++] : -1; }

 private:
  const uint8_t* data_;
  std::size_t size_, at_ = 0;
};

// A saved picture to view: a page of stripes, with 0Ah bytes in it so the file holds line ends.
std::vector<uint8_t> stripes_file() {
  std::vector<uint8_t> page(screenfile::page_size);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i % 3 == 0 ? 0x0A : i);
  std::vector<uint8_t> file(2 * page.size());
  file.resize(screenfile::encode(page.data(), page.size(), file.data()));
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<uint8_t> stripes = stripes_file();
  const bool redirected = data[0] & 1;
  const uint64_t shift_after = (data[0] >> 1) & 0x3F;
  ++data;
  --size;

  // The program's globals as a new start leaves them.
  herc::shown_page = 0;
  herc::draw_page = 0;
  shell::menu_choice = 0;
  shell::reset_console();

  MemoryFiles files;
  files.files["PIC.SCR"] = stripes;
  BytesSource input(data, size);
  pc::Machine m;
  m.dos.host_files = &files;
  m.clock.step = 50;  // the four-second pauses pass in a few readings
  m.bios.on_shift_poll = [&m, shift_after](uint64_t n) {
    if (n >= shift_after) m.keyboard.shift_flags = pc::shift_left;
  };
  if (redirected) {
    m.dos.input_stream = &input;
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0xE0 && i + 1 < size)
        m.keyboard.push_extended(data[++i]);
      else
        m.keyboard.push_char(data[i]);
    }
  }

  const int status = pc::run_program(shell::main);

  check(status == 0 || status == 3, "the program ended with status " + std::to_string(status));
  check(m.dos.open_file_count() == 0, "a file was left open");
  check(m.bios.cursor_row() < 25 && m.bios.cursor_column() < 80, "the cursor left the screen");
  for (const std::string& name : files.created) check(name.size() <= 13, "a file created under a long name: " + name);
  for (const std::string& name : files.created) {
    auto saved = files.files.find(name);
    if (saved == files.files.end()) continue;
    const std::vector<uint8_t>& bytes = saved->second;
    std::vector<uint8_t> page(screenfile::page_size);
    check(bytes.size() >= screenfile::page_size && bytes.size() <= screenfile::max_file_size &&
              screenfile::decode_file(bytes.data(), bytes.size(), page.data()) == screenfile::page_size,
          "a saved file that is no whole screen file: " + name);
  }
  return 0;
}
