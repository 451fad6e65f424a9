// A file written whole or not at all: the data goes into a new file beside the target, which takes
// the target's name only once it is complete, so a failure or an interruption never leaves a
// half-written file under that name. A target that exists and is not a plain file (a device, a
// pipe) is written directly.
#pragma once

#include <cstdio>
#include <string>

namespace host {

class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens the new file for writing. False, with the reason in `error`, when it cannot be created.
  bool open(const std::string& target, std::string& error);
  std::FILE* file() const { return file_; }
  // Closes the new file and gives it the target's name. False, with the reason, when the data could
  // not all be written; the target is then left as it was.
  bool commit(std::string& error);
  // Removes the new file, if it is still there; the target is left as it was.
  void abandon() noexcept;

 private:
  std::string target_, temporary_;  // temporary_ empty: written directly
  std::FILE* file_ = nullptr;
};

}  // namespace host
