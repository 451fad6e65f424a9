// DOS file handles on host files. Names are used exactly as the program gives them, relative to the
// current folder. Opening never blocks: a FIFO without a partner or a device that would wait fails
// (or reads empty) at once instead of hanging the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/machine.hpp"

namespace pc {

void close_host_file(int fd) { ::close(fd); }

namespace {

std::string describe(const char* what, const char* name, int error) {
  return std::string(what) + " \"" + name + "\": " + std::strerror(error);
}

// Back to blocking I/O for ordinary files once the open has succeeded.
void make_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

int32_t Machine::create_file(const char* name) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    file_errors.push_back(describe("cannot create", name, errno));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) make_blocking(fd);
  uint16_t handle = 5;  // 0-4 are the standard handles
  while (files_.count(handle)) ++handle;
  files_[handle] = fd;
  return handle;
}

int32_t Machine::open_file(const char* name) {
  int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    file_errors.push_back(describe("cannot open", name, errno));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    file_errors.push_back(describe("cannot open", name, EISDIR));
    return -1;
  }
  if (st.st_mode && S_ISREG(st.st_mode)) make_blocking(fd);
  uint16_t handle = 5;
  while (files_.count(handle)) ++handle;
  files_[handle] = fd;
  return handle;
}

int32_t Machine::read_file(uint16_t handle, uint8_t* buffer, uint16_t count) {
  auto it = files_.find(handle);
  if (it == files_.end()) return -1;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(it->second, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno != EAGAIN) file_errors.push_back(std::string("read failed: ") + std::strerror(errno));
      return done ? static_cast<int32_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int32_t>(done);
}

int32_t Machine::write_file(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  auto it = files_.find(handle);
  if (it == files_.end()) return -1;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(it->second, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file_errors.push_back(std::string("write failed: ") + std::strerror(n < 0 ? errno : ENOSPC));
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int32_t>(done);
}

void Machine::close_file(uint16_t handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return;
  if (::close(it->second) != 0) file_errors.push_back(std::string("close failed: ") + std::strerror(errno));
  files_.erase(it);
}

}  // namespace pc
