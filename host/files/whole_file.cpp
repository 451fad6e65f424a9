/*
 * Reads a file, device or FIFO into memory through a non-blocking descriptor, in one loop that
 * sorts each read into data, end, retry or error. When nothing has come yet, wait_readable sleeps
 * in poll until the current deadline at most, and the loop reads again. Failures go through
 * failed, which fills the message and returns no value; an empty file gives an empty vector
 * instead.
 */
#include "host/files/whole_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "host/files/replacing_file.hpp"
#include "pc/printable_name.hpp"

namespace host {

namespace {

// A name in a message: quoted and escaped, as every program quotes names.
std::string shown(const char* name) { return pc::quoted_name(name); }

std::nullopt_t failed(std::string& error, std::string message) {
  error = std::move(message);
  return std::nullopt;
}

// Waits until fd can give data or has hung up, at most until `deadline`; false when the time is up.
bool wait_readable(int fd, std::chrono::steady_clock::time_point deadline, bool& hung_up) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  // A poll that times out or is interrupted also ends in true: the caller reads once more, and a
  // later call with no time left gives false.
  if (::poll(&p, 1, static_cast<int>(left)) > 0) hung_up = (p.revents & POLLHUP) && !(p.revents & POLLIN);
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> read_whole_file(const char* name, std::size_t limit, int wait_ms, bool& more,
                                                    std::string& error) {
  using clock = std::chrono::steady_clock;
  int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failed(error, "cannot open " + shown(name) + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return failed(error, "cannot open " + shown(name) + ": " + std::strerror(e));
  }
  const bool fifo = S_ISFIFO(st.st_mode);
  std::vector<uint8_t> data;
  uint8_t buffer[65536];
  bool hung_up = false;
  more = false;
  clock::time_point deadline = clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      // With a limit of 100000 and reads of 65536 and 40000 bytes, the second takes 34464 and sets
      // more. A file of exactly limit bytes leaves it false.
      std::size_t take = std::min(static_cast<std::size_t>(n), limit - data.size());
      data.insert(data.end(), buffer, buffer + take);
      if (take < static_cast<std::size_t>(n)) {
        more = true;
        break;
      }
      // Data restarts the wait, so wait_ms bounds a silence, not the whole read.
      deadline = clock::now() + std::chrono::milliseconds(wait_ms);
      continue;
    }
    if (n == 0) {
      // A FIFO that no program has opened for writing yet reads as ended: wait a while for one.
      if (!fifo || !data.empty() || hung_up) break;
      // If this sets hung_up, a writer came and left without data, and the next empty read ends
      // the loop.
      if (!wait_readable(fd, deadline, hung_up)) {
        ::close(fd);
        return failed(error, "cannot read " + shown(name) + ": no program wrote to the FIFO within " + wait_text(wait_ms));
      }
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      if (wait_readable(fd, deadline, hung_up)) continue;
      ::close(fd);
      return failed(error, "cannot read " + shown(name) + ": no data came within " + wait_text(wait_ms));
    }
    int e = errno;
    ::close(fd);
    return failed(error, "cannot read " + shown(name) + ": " + std::strerror(e));
  }
  ::close(fd);
  return data;
}


}  // namespace host
