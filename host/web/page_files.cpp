#include "host/web/page_files.hpp"

#include <atomic>
#include <cstring>

#include "host/common/cp437.hpp"
#include "pc/memory_file.hpp"
#include "pc/printable_name.hpp"

namespace host {

namespace {

// The storage has no folders: a name with a slash names a folder that does not exist, as it would
// on the Linux build; "." and ".." are the current folder and its parent.
const char* name_failure(const char* name) {
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return "Is a directory";
  if (*name == 0 || std::strchr(name, '/')) return "No such file or directory";
  return nullptr;
}

std::atomic<PageFiles*> the_files{nullptr};

}  // namespace

PageFiles::PageFiles(Kept kept) : kept_(std::move(kept)) { the_files = this; }

PageFiles::~PageFiles() {
  PageFiles* self = this;
  the_files.compare_exchange_strong(self, nullptr);
}

PageFiles* PageFiles::current() { return the_files; }

std::string PageFiles::page_name(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) out += cp437_utf8[static_cast<uint8_t>(*p)];
  return out;
}

std::unique_ptr<pc::HostFile> PageFiles::open_read(const char* name, std::string& failure) {
  const char* bad = name_failure(name);
  std::lock_guard lock(mutex_);
  auto found = bad ? files_.end() : files_.find(page_name(name));
  if (found == files_.end()) {
    failure = "cannot open " + pc::quoted_name(name) + ": " + (bad ? bad : "No such file or directory");
    return nullptr;
  }
  return std::make_unique<pc::MemoryFileReader>(found->second);
}

std::unique_ptr<pc::HostFile> PageFiles::create(const char* name, std::string& failure) {
  if (const char* bad = name_failure(name)) {
    failure = "cannot create " + pc::quoted_name(name) + ": " + bad;
    return nullptr;
  }
  // The new file takes the place of a stored one of that name only once it is closed whole.
  return std::make_unique<pc::MemoryFileWriter>(
      [this, stored = page_name(name)](std::vector<uint8_t> contents) { keep(stored, std::move(contents)); });
}

void PageFiles::put(const std::string& name, std::vector<uint8_t> contents) {
  std::lock_guard lock(mutex_);
  files_[name] = std::move(contents);
}

void PageFiles::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  files_.erase(name);
}

std::size_t PageFiles::size() const {
  std::lock_guard lock(mutex_);
  return files_.size();
}

void PageFiles::keep(const std::string& name, std::vector<uint8_t> contents) {
  {
    std::lock_guard lock(mutex_);
    files_[name] = contents;
  }
  // Told without the lock: telling the page waits for the page's thread, which may be handing over
  // a file meanwhile.
  if (kept_) kept_(name, contents);
}

}  // namespace host

