/*
 * Takes one output from open through any number of writes and an optional sync to commit or
 * abandon, with output_ carrying the descriptor and temporary name between the steps. A failed
 * write or sync leaves the output open, so abandon, a new open or the destructor still has to end
 * it. After a commit, replaced_ may hold the old file's descriptor.
 */
#include "host/files/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "pc/printable_name.hpp"

namespace host {

bool FileReplacement::open(const std::string& target, std::string& error) {
  // Ends an earlier unfinished output first, since open_output resets output_ and would lose its
  // descriptor and temporary name.
  abandon();
  target_ = target;
  // Opened without waiting, so that a FIFO with no reader fails at once; a plain file then waits
  // for its disk as usual.
  if (!open_output(target.c_str(), O_NONBLOCK, output_, true)) {
    error = output_failure(target.c_str(), pc::quoted_name(target), output_, errno);
    return false;
  }
  struct stat st {};
  if (fstat(output_.fd, &st) == 0 && S_ISREG(st.st_mode))
    fcntl(output_.fd, F_SETFL, fcntl(output_.fd, F_GETFL) & ~O_NONBLOCK);
  return true;
}

std::string FileReplacement::failed_write(int error) const {
  const std::string why = error == ETIMEDOUT ? "nothing took the data within " + wait_text(wait_ms_) : std::strerror(error);
  return "cannot write " + pc::quoted_name(target_) + ": " + why +
         (output_.replaces_old ? " (the old file is kept)" : "");
}

bool FileReplacement::write(const uint8_t* bytes, std::size_t size, std::string& error) {
  if (output_.fd < 0) {
    error = "cannot write " + pc::quoted_name(target_) + ": not open";
    return false;
  }
  std::size_t written = 0;
  if (const int e = write_output(output_, bytes, size, wait_ms_, written)) {
    error = failed_write(e);
    return false;
  }
  return true;
}

bool FileReplacement::sync(std::string& error) {
  if (output_.fd < 0) {
    error = "cannot write " + pc::quoted_name(target_) + ": not open";
    return false;
  }
  // Belongs after the last write: once this succeeds, finish_output skips its own fsync.
  if (!sync_output(output_)) {
    error = failed_write(errno);
    return false;
  }
  return true;
}

bool FileReplacement::commit(std::string& error) {
  if (output_.fd < 0) {
    error = "cannot write " + pc::quoted_name(target_) + ": not open";
    return false;
  }
  // finish_output overwrites replaced_ with -1 at once, so a descriptor held from an earlier
  // commit would leak.
  let_go();
  if (!finish_output(output_, true, &replaced_)) {
    error = failed_write(errno);
    return false;
  }
  return true;
}

void FileReplacement::let_go() noexcept {
  if (replaced_ >= 0) ::close(replaced_);
  replaced_ = -1;
}

// Clearing the field keeps let_go from closing a descriptor the caller now owns.
int FileReplacement::take_replaced() noexcept { return std::exchange(replaced_, -1); }

void FileReplacement::abandon() noexcept {
  if (output_.fd >= 0) finish_output(output_, false);
}

}  // namespace host
