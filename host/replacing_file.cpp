#include "host/replacing_file.hpp"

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

}  // namespace

bool open_output(const char* name, int flags, OutputFile& out) {
  out = OutputFile{};
  struct stat st {};
  if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return open_in_place(name, flags, out);

  // The old file must be one that could be written in place: a read-only file stays refused.
  int probe = ::open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (probe < 0) return false;
  ::close(probe);

  std::string target = link_target(name);
  std::string::size_type slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "." + base + ".XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  // A folder that takes no new file (or a name too long to extend) leaves the plain write.
  if (fd < 0) return open_in_place(name, flags, out);
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
    int ignored = ::fchown(fd, st.st_uid, st.st_gid);  // only root may give a file away; else the new owner stays
    (void)ignored;
  }
  ::fchmod(fd, st.st_mode & 07777);
  out.fd = fd;
  out.temporary = temporary.data();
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
