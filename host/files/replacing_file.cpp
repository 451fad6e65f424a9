#include "host/files/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace host {

namespace {

// The file a name leads to, through any symbolic links; the name itself when it is no link.
std::string link_target(const char* name) {
  struct stat st {};
  if (::lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* resolved = ::realpath(name, nullptr);
  if (!resolved) return name;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

bool open_in_place(const char* name, int flags, OutputFile& out) {
  out.fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | flags, 0666);
  return out.fd >= 0;
}

// A new file beside `target`, named after it: -1 when the folder takes none.
int open_temporary(const std::string& target, std::string& temporary) {
  std::string::size_type slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) temporary = name.data();
  return fd;
}

// The mode a newly created file gets under the process's umask.
mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool open_output(const char* name, int flags, OutputFile& out, bool whole_only) {
  out = OutputFile{};
  struct stat st {};
  if (::stat(name, &st) != 0) {
    if (!whole_only || errno != ENOENT) return open_in_place(name, flags, out);
    const int fd = open_temporary(name, out.temporary);
    if (fd < 0) return false;
    ::fchmod(fd, creation_mode());
    out.fd = fd;
    out.target = name;
    return true;
  }
  if (!S_ISREG(st.st_mode)) return open_in_place(name, flags, out);

  // The old file must be one that could be written in place: a read-only file stays refused.
  int probe = ::open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (probe < 0) return false;
  ::close(probe);

  std::string target = link_target(name);
  const int fd = open_temporary(target, out.temporary);
  // A folder that takes no new file (or a name too long to extend) leaves the plain write.
  if (fd < 0) return whole_only ? false : open_in_place(name, flags, out);
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
    int ignored = ::fchown(fd, st.st_uid, st.st_gid);  // only root may give a file away; else the new owner stays
    (void)ignored;
  }
  ::fchmod(fd, st.st_mode & 07777);
  out.fd = fd;
  out.target = std::move(target);
  return true;
}

bool finish_output(OutputFile& file, bool complete) {
  int error = 0;
  if (!file.temporary.empty() && complete && ::fsync(file.fd) != 0) error = errno;
  if (::close(file.fd) != 0 && !error) error = errno;
  file.fd = -1;
  if (!file.temporary.empty()) {
    if (complete && !error && ::rename(file.temporary.c_str(), file.target.c_str()) != 0) error = errno;
    if (!complete || error) ::unlink(file.temporary.c_str());
  }
  file.temporary.clear();
  errno = error;
  return error == 0;
}

}  // namespace host
