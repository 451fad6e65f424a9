// DOS file handles on host files. Names are used exactly as the program gives them, relative to the
// current folder. Nothing here ever blocks for good: FIFOs and devices are opened without waiting, and
// a transfer that makes no progress for file_wait_ms fails. Each failure leaves one line in
// file_errors (the name in it escaped), and a handle that failed once neither reads nor writes again.
// A file created over an existing one replaces it only once written whole (pc/replacing_file.hpp).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/machine.hpp"
#include "pc/printable_name.hpp"
#include "pc/replacing_file.hpp"

namespace pc {

// A file still open when the machine goes: a replacement that never finished is taken away.
void close_host_file(int fd, const std::string& temporary) {
  ::close(fd);
  if (!temporary.empty()) ::unlink(temporary.c_str());
}

namespace {

std::string quoted(const std::string& name) { return quoted_name(name); }

std::string bytes_note(const char* verb, uint32_t n) {
  return " (" + std::to_string(n) + (n == 1 ? " byte " : " bytes ") + verb + ")";
}

std::string seconds(int ms) {
  return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

// Waits until fd can take or give data (or has hung up); false when the time runs out first.
bool wait_ready(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int r;
  do r = ::poll(&p, 1, ms);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

// Writing to a FIFO whose reader has gone raises SIGPIPE, and passing the file size limit raises
// SIGXFSZ; either would end the whole process. Held back on this thread for one write, the write
// fails with EPIPE or EFBIG instead, and a signal left pending is taken away.
class QuietWriteSignals {
 public:
  QuietWriteSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigaddset(&set_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~QuietWriteSignals() {
    timespec zero{0, 0};
    while (sigtimedwait(&set_, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  QuietWriteSignals(const QuietWriteSignals&) = delete;
  QuietWriteSignals& operator=(const QuietWriteSignals&) = delete;

 private:
  sigset_t set_, old_;
};

bool is_fifo(const char* name) {
  struct stat st {};
  return ::stat(name, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

void Machine::file_failed(OpenFile& f, const std::string& message) {
  f.failed = true;
  add_file_error(message);
}

int32_t Machine::add_file(int fd, const char* name, bool special, OutputFile output) {
  uint16_t handle = 5;  // 0-4 are the standard handles
  while (files_.count(handle)) ++handle;
  files_.emplace(handle, OpenFile{fd, name, special, false, 0, std::move(output.temporary), std::move(output.target)});
  return handle;
}

// The end of a failed write's message: how far it came, and for a replacement that the old file
// stays.
std::string Machine::written_note(const OpenFile& f) {
  if (f.temporary.empty()) return bytes_note("written", f.bytes);
  return " (after " + std::to_string(f.bytes) + (f.bytes == 1 ? " byte" : " bytes") + "; the old file is kept)";
}

int32_t Machine::create_file(const char* name) {
  OutputFile output;
  if (!open_output(name, O_NONBLOCK, output)) {
    int error = errno;
    if (error == ENXIO && is_fifo(name))
      add_file_error("cannot create " + quoted(name) + ": it is a FIFO that no program is reading");
    else
      add_file_error("cannot create " + quoted(name) + ": " + std::strerror(error));
    return -1;
  }
  int fd = output.fd;
  struct stat st {};
  bool special = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
  if (!special) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a disk file may wait for the disk
  return add_file(fd, name, special, std::move(output));
}

int32_t Machine::open_file(const char* name) {
  int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    add_file_error("cannot open " + quoted(name) + ": " + std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    add_file_error("cannot open " + quoted(name) + ": " + std::strerror(error));
    return -1;
  }
  bool special = !S_ISREG(st.st_mode);
  if (!special) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return add_file(fd, name, special);
}

int32_t Machine::read_file(uint16_t handle, uint8_t* buffer, uint16_t count) {
  auto it = files_.find(handle);
  if (it == files_.end() || it->second.failed) return -1;
  OpenFile& f = it->second;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(f.fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (done > 0) break;  // a FIFO gives what it has; the next read waits for more
      if (wait_ready(f.fd, POLLIN, file_wait_ms)) continue;
      file_failed(f, "cannot read " + quoted(f.name) + ": no data came within " + seconds(file_wait_ms) +
                         bytes_note("read", f.bytes));
      return -1;
    }
    if (n < 0) {
      int error = errno;
      f.bytes += static_cast<uint32_t>(done);
      file_failed(f, "cannot read " + quoted(f.name) + ": " + std::strerror(error) + bytes_note("read", f.bytes));
      return done ? static_cast<int32_t>(done) : -1;
    }
    if (n == 0) {
      // A FIFO that ends before giving anything had no program writing to it.
      if (f.special && f.bytes == 0 && done == 0 && count > 0) {
        struct stat st {};
        if (fstat(f.fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
          file_failed(f, "nothing to read from " + quoted(f.name) + ": no program is writing to the FIFO");
          return 0;
        }
      }
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  f.bytes += static_cast<uint32_t>(done);
  return static_cast<int32_t>(done);
}

int32_t Machine::write_file(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  auto it = files_.find(handle);
  if (it == files_.end() || it->second.failed) return -1;
  OpenFile& f = it->second;
  QuietWriteSignals quiet;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(f.fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (wait_ready(f.fd, POLLOUT, file_wait_ms)) continue;
      f.bytes += static_cast<uint32_t>(done);
      file_failed(f, "cannot write " + quoted(f.name) + ": nothing took the data within " + seconds(file_wait_ms) +
                         written_note(f));
      return static_cast<int32_t>(done);
    }
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;  // a write that takes nothing means the disk is full
      f.bytes += static_cast<uint32_t>(done);
      file_failed(f, "cannot write " + quoted(f.name) + ": " + std::strerror(error) + written_note(f));
      return static_cast<int32_t>(done);
    }
    done += static_cast<std::size_t>(n);
  }
  f.bytes += static_cast<uint32_t>(done);
  return static_cast<int32_t>(done);
}

void Machine::close_file(uint16_t handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return;
  OpenFile& f = it->second;
  if (!f.temporary.empty()) {
    // A replacement takes the old file's place only when all of it is written and safely closed.
    OutputFile output{f.fd, f.temporary, f.target};
    if (!finish_output(output, !f.failed) && !f.failed)
      file_failed(f, "cannot write " + quoted(f.name) + ": " + std::strerror(errno) + " (the old file is kept)");
  } else if (::close(f.fd) != 0 && !f.failed) {
    // A failed close can mean that written data never reached the disk; one line per file is enough.
    file_failed(f, "cannot close " + quoted(f.name) + ": " + std::strerror(errno));
  }
  files_.erase(it);
}

}  // namespace pc
