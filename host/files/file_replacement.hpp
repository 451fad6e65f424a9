// A file written whole or not at all: the data goes into a new file beside the target, which takes
// the target's name only once it is complete, so a failure or an interruption never leaves a
// half-written file under that name (see replacing_file.hpp). A target that exists and is not a plain
// file (a device, a pipe) is written directly; a FIFO that no program reads, or that stops taking
// data for `wait_ms`, fails instead of waiting for good. Messages show names escaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/replacing_file.hpp"

namespace host {

class FileReplacement {
 public:
  explicit FileReplacement(int wait_ms = 5000) : wait_ms_(wait_ms) {}
  ~FileReplacement() {
    abandon();
    let_go();
  }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens the new file for writing. False, with the reason in `error`, when it cannot be created.
  bool open(const std::string& target, std::string& error);
  // Writes all of `bytes` to the new file. False, with the reason, when they cannot all be written.
  bool write(const std::vector<uint8_t>& bytes, std::string& error) { return write(bytes.data(), bytes.size(), error); }
  bool write(const uint8_t* bytes, std::size_t size, std::string& error);
  // Puts what was written on the disk, before commit, which then only gives the name. False, with
  // the reason, when it cannot.
  bool sync(std::string& error);
  // Closes the new file and gives it the target's name. False, with the reason, when the data could
  // not all be written; the target is then left as it was. The old file that it replaces is held
  // until let_go (or the end of this object), where the file system frees its storage.
  bool commit(std::string& error);
  void let_go() noexcept;
  int take_replaced() noexcept;  // the old file's descriptor (-1 for none), the caller's to close now
  // Removes the new file, if it is still there; the target is left as it was.
  void abandon() noexcept;

 private:
  std::string failed_write(int error) const;

  int wait_ms_;
  std::string target_;
  OutputFile output_;
  int replaced_ = -1;  // the old file, once replaced
};

}  // namespace host
