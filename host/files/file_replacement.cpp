#include "host/files/file_replacement.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

bool FileReplacement::open(const std::string& target, std::string& error) {
  abandon();
  target_ = target;
  if (!open_output(target.c_str(), 0, output_, true)) {
    error = "cannot create " + target + ": " + std::strerror(errno);
    return false;
  }
  const int fd = ::dup(output_.fd);
  file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file_) {
    error = "cannot create " + target + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    abandon();
    return false;
  }
  return true;
}

bool FileReplacement::commit(std::string& error) {
  if (!file_) {
    error = "cannot write " + target_ + ": not open";
    return false;
  }
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  int e = errno;
  if (std::fclose(file_) != 0 && ok) ok = false, e = errno;
  file_ = nullptr;
  if (!finish_output(output_, ok) && ok) ok = false, e = errno;
  if (!ok) {
    error = "cannot write " + target_ + ": " + std::strerror(e);
    return false;
  }
  return true;
}

void FileReplacement::abandon() noexcept {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (output_.fd >= 0) finish_output(output_, false);
}

}  // namespace host
