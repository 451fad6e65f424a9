// DOS file handles on the host's files. Each failure leaves one line in file_errors, and a handle that
// failed once neither reads nor writes again. Without host files there is no file to open.
#include "pc/dos.hpp"
#include "pc/printable_name.hpp"

namespace pc {

namespace {

std::string no_files(const char* verb, const char* name) {
  return std::string("cannot ") + verb + " " + quoted_name(name) + ": this machine has no files";
}

}  // namespace

// Gives out the lowest free handle from 5 up, so a closed number is used again: with 5 and 7 open,
// the next file gets 6.
int32_t Dos::add_file(std::unique_ptr<HostFile> file) {
  uint16_t handle = 5;  // 0-4 are the standard handles
  while (files_.count(handle)) ++handle;
  files_.emplace(handle, OpenFile{std::move(file)});
  return handle;
}

int32_t Dos::create_file(const char* name) {
  if (!host_files) {
    add_file_error(no_files("create", name));
    return -1;
  }
  std::string failure;
  std::unique_ptr<HostFile> file = host_files->create(name, failure);
  if (!file) {
    add_file_error(std::move(failure));
    return -1;
  }
  return add_file(std::move(file));
}

int32_t Dos::open_file(const char* name) {
  if (!host_files) {
    add_file_error(no_files("open", name));
    return -1;
  }
  std::string failure;
  std::unique_ptr<HostFile> file = host_files->open_read(name, failure);
  if (!file) {
    add_file_error(std::move(failure));
    return -1;
  }
  return add_file(std::move(file));
}

int32_t Dos::read_file(uint16_t handle, uint8_t* buffer, uint16_t count) {
  auto it = files_.find(handle);
  if (it == files_.end() || it->second.failed) return -1;
  std::string failure;
  int32_t n = it->second.file->read(buffer, count, file_wait_ms, failure);
  // The failure text, not the result, marks the handle as failed. Bytes moved before the failure
  // are still returned, and the next call gets -1.
  if (!failure.empty()) {
    it->second.failed = true;
    add_file_error(std::move(failure));
  }
  return n;
}

int32_t Dos::write_file(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  auto it = files_.find(handle);
  if (it == files_.end() || it->second.failed) return -1;
  std::string failure;
  int32_t n = it->second.file->write(buffer, count, file_wait_ms, failure);
  if (!failure.empty()) {
    it->second.failed = true;
    add_file_error(std::move(failure));
  }
  return n;
}

void Dos::close_file(uint16_t handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return;
  std::string failure;
  // After a failed transfer the file is closed as incomplete, so a half-written replacement does
  // not take the old file's place.
  it->second.file->close(!it->second.failed, failure);
  // A handle that failed before has had its one line.
  if (!failure.empty() && !it->second.failed) add_file_error(std::move(failure));
  // The handle is freed even when the close fails.
  files_.erase(it);
}

void Dos::add_file_error(std::string message) {
  // Called before the lock is taken, so the callback can itself call file_errors_from without
  // deadlock, and before the move below empties the message.
  if (on_file_error) on_file_error(message);
  {
    std::lock_guard lock(file_errors_mutex_);
    file_errors.push_back(std::move(message));
  }
  // Counted only once the line is stored: the release pairs with the acquire in file_error_count,
  // so a thread that sees a count of 3 finds three lines.
  file_error_count_.fetch_add(1, std::memory_order_release);
  changes_.notify();
}

std::vector<std::string> Dos::file_errors_from(std::size_t first) const {
  // The lines are copied under the lock, because a push_back on the program thread may move the
  // vector's storage.
  std::lock_guard lock(file_errors_mutex_);
  if (first >= file_errors.size()) return {};
  return std::vector<std::string>(file_errors.begin() + static_cast<std::ptrdiff_t>(first), file_errors.end());
}

}  // namespace pc
