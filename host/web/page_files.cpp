#include "host/web/page_files.hpp"

#include <algorithm>
#include <cstring>

#include "host/common/cp437.hpp"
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

class StoredFileReader final : public pc::HostFile {
 public:
  explicit StoredFileReader(std::vector<uint8_t> contents) : contents_(std::move(contents)) {}
  int32_t read(uint8_t* buffer, uint16_t count, int, std::string&) override {
    const std::size_t n = std::min<std::size_t>(count, contents_.size() - at_);
    std::memcpy(buffer, contents_.data() + at_, n);
    at_ += n;
    return static_cast<int32_t>(n);
  }
  int32_t write(const uint8_t*, uint16_t, int, std::string& failure) override {
    failure = "cannot write a file opened for reading";
    return -1;
  }
  void close(bool, std::string&) override {}

 private:
  std::vector<uint8_t> contents_;
  std::size_t at_ = 0;
};

// A new file's contents gather here; it takes the place of a stored one of that name only once it
// is closed whole, so a save that does not end keeps the old file.
class StoredFileWriter final : public pc::HostFile {
 public:
  StoredFileWriter(PageFiles& files, std::string name) : files_(files), name_(std::move(name)) {}
  int32_t read(uint8_t*, uint16_t, int, std::string& failure) override {
    failure = "cannot read a file opened for writing";
    return -1;
  }
  int32_t write(const uint8_t* buffer, uint16_t count, int, std::string&) override {
    contents_.insert(contents_.end(), buffer, buffer + count);
    return count;
  }
  void close(bool complete, std::string&) override {
    if (complete) files_.keep(name_, std::move(contents_));
  }

 private:
  PageFiles& files_;
  std::string name_;
  std::vector<uint8_t> contents_;
};

PageFiles* the_files = nullptr;

}  // namespace

PageFiles::PageFiles(Kept kept) : kept_(std::move(kept)) { the_files = this; }

PageFiles::~PageFiles() {
  if (the_files == this) the_files = nullptr;
}

PageFiles* PageFiles::current() { return the_files; }

std::string PageFiles::page_name(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) out += cp437_utf8[static_cast<uint8_t>(*p)];
  return out;
}

std::unique_ptr<pc::HostFile> PageFiles::open_read(const char* name, std::string& failure) {
  const char* bad = name_failure(name);
  auto found = bad ? files_.end() : files_.find(page_name(name));
  if (found == files_.end()) {
    failure = "cannot open " + pc::quoted_name(name) + ": " + (bad ? bad : "No such file or directory");
    return nullptr;
  }
  return std::make_unique<StoredFileReader>(found->second);
}

std::unique_ptr<pc::HostFile> PageFiles::create(const char* name, std::string& failure) {
  if (const char* bad = name_failure(name)) {
    failure = "cannot create " + pc::quoted_name(name) + ": " + bad;
    return nullptr;
  }
  return std::make_unique<StoredFileWriter>(*this, page_name(name));
}

void PageFiles::put(const std::string& name, std::vector<uint8_t> contents) { files_[name] = std::move(contents); }

void PageFiles::remove(const std::string& name) { files_.erase(name); }

void PageFiles::keep(const std::string& name, std::vector<uint8_t> contents) {
  std::vector<uint8_t>& file = files_[name];
  file = std::move(contents);
  if (kept_) kept_(name, file);
}

}  // namespace host

