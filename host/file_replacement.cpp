/*
 * Writes through a temporary file that commit() renames onto the target. The calls go open(),
 * writes to file(), then commit(); abandon() drops an unfinished file and also runs from the
 * destructor and at the next open(). An empty temporary_ means the target itself was opened, so
 * nothing is renamed or unlinked.
 */
#include "host/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {

namespace {

// The mode a newly created file gets under the process's umask, as fopen would give it.
mode_t creation_mode() {
  static const mode_t mode = [] {
    // The mask can be read only by setting it, so it is cleared and put straight back. A mask of
    // 022 gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

bool FileReplacement::open(const std::string& target, std::string& error) {
  abandon();
  target_ = target;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      error = "cannot write " + target + ": " + std::strerror(EISDIR);
      return false;
    }
    file_ = std::fopen(target.c_str(), "wb");
    if (!file_) error = "cannot write " + target + ": " + std::strerror(errno);
    return file_ != nullptr;
  }
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The new file goes in the target's own directory because rename() cannot cross file systems.
  std::string pattern = dir + "." + base + ".part-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create " + target + ": " + std::strerror(errno);
    return false;
  }
  temporary_ = name.data();
  // mkostemp creates the file with mode 0600, which the rename would carry over to the target.
  fchmod(fd, creation_mode());
  file_ = fdopen(fd, "wb");
  if (!file_) {
    error = "cannot create " + target + ": " + std::strerror(errno);
    ::close(fd);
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
  // Saved now, because fclose() may overwrite errno.
  int e = errno;
  if (std::fclose(file_) != 0 && ok) ok = false, e = errno;
  file_ = nullptr;
  if (ok && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) ok = false, e = errno;
  if (!ok) {
    error = "cannot write " + target_ + ": " + std::strerror(e);
    abandon();
    return false;
  }
  // The temporary name no longer exists after the rename; clearing it keeps a later abandon() from
  // unlinking it.
  temporary_.clear();
  return true;
}

void FileReplacement::abandon() noexcept {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace host
