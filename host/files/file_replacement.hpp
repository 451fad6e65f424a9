// A file written whole or not at all, through a stdio stream: the data goes into a new file beside
// the target, which takes the target's name only once it is complete, so a failure or an
// interruption never leaves a half-written file under that name (see replacing_file.hpp). A target
// that exists and is not a plain file (a device, a pipe) is written directly.
#pragma once

#include <cstdio>
#include <string>

#include "host/files/replacing_file.hpp"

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
  std::string target_;
  OutputFile output_;
  std::FILE* file_ = nullptr;  // on a duplicate of output_.fd, which finish_output closes
};

}  // namespace host
