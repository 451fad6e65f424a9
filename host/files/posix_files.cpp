#include "host/files/posix_files.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/files/replacing_file.hpp"
#include "pc/printable_name.hpp"

namespace host {

namespace {

std::string quoted(const std::string& name) { return pc::quoted_name(name); }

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

class PosixFile final : public pc::HostFile {
 public:
  PosixFile(const char* name, bool special, OutputFile output)
      : name_(name), special_(special), file_(std::move(output)) {}
  ~PosixFile() override;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int32_t read(uint8_t* buffer, uint16_t count, int wait_ms, std::string& failure) override;
  int32_t write(const uint8_t* buffer, uint16_t count, int wait_ms, std::string& failure) override;
  void close(bool complete, std::string& failure) override;

 private:
  std::string written_note() const;

  std::string name_;
  bool special_;     // a FIFO, device or socket: waited on with a time limit
  OutputFile file_;  // its descriptor and, for a replacement being written, its temporary name and target
  uint32_t bytes_ = 0;  // read or written so far
};

// A file dropped without being closed: a replacement that never finished is taken away.
PosixFile::~PosixFile() {
  if (file_.fd < 0) return;
  ::close(file_.fd);
  if (!file_.temporary.empty()) ::unlink(file_.temporary.c_str());
}

// The end of a failed write's message: how far it came, and for a replacement that the old file
// stays.
std::string PosixFile::written_note() const {
  if (file_.temporary.empty()) return bytes_note("written", bytes_);
  return " (after " + std::to_string(bytes_) + (bytes_ == 1 ? " byte" : " bytes") + "; the old file is kept)";
}

int32_t PosixFile::read(uint8_t* buffer, uint16_t count, int wait_ms, std::string& failure) {
  const int fd = file_.fd;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (done > 0) break;  // a FIFO gives what it has; the next read waits for more
      if (wait_ready(fd, POLLIN, wait_ms)) continue;
      failure = "cannot read " + quoted(name_) + ": no data came within " + seconds(wait_ms) + bytes_note("read", bytes_);
      return -1;
    }
    if (n < 0) {
      int error = errno;
      bytes_ += static_cast<uint32_t>(done);
      failure = "cannot read " + quoted(name_) + ": " + std::strerror(error) + bytes_note("read", bytes_);
      return done ? static_cast<int32_t>(done) : -1;
    }
    if (n == 0) {
      // A FIFO that ends before giving anything had no program writing to it.
      if (special_ && bytes_ == 0 && done == 0 && count > 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
          failure = "nothing to read from " + quoted(name_) + ": no program is writing to the FIFO";
          return 0;
        }
      }
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  bytes_ += static_cast<uint32_t>(done);
  return static_cast<int32_t>(done);
}

int32_t PosixFile::write(const uint8_t* buffer, uint16_t count, int wait_ms, std::string& failure) {
  const int fd = file_.fd;
  QuietWriteSignals quiet;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (wait_ready(fd, POLLOUT, wait_ms)) continue;
      bytes_ += static_cast<uint32_t>(done);
      failure = "cannot write " + quoted(name_) + ": nothing took the data within " + seconds(wait_ms) + written_note();
      return static_cast<int32_t>(done);
    }
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;  // a write that takes nothing means the disk is full
      bytes_ += static_cast<uint32_t>(done);
      failure = "cannot write " + quoted(name_) + ": " + std::strerror(error) + written_note();
      return static_cast<int32_t>(done);
    }
    done += static_cast<std::size_t>(n);
  }
  bytes_ += static_cast<uint32_t>(done);
  return static_cast<int32_t>(done);
}

void PosixFile::close(bool complete, std::string& failure) {
  if (!file_.temporary.empty()) {
    // A replacement takes the old file's place only when all of it is written and safely closed.
    if (!finish_output(file_, complete))
      failure = "cannot write " + quoted(name_) + ": " + std::strerror(errno) + " (the old file is kept)";
  } else {
    const int fd = file_.fd;
    file_.fd = -1;
    // A failed close can mean that written data never reached the disk.
    if (::close(fd) != 0) failure = "cannot close " + quoted(name_) + ": " + std::strerror(errno);
  }
}

}  // namespace

std::unique_ptr<pc::HostFile> PosixFiles::create(const char* name, std::string& failure) {
  OutputFile output;
  if (!open_output(name, O_NONBLOCK, output)) {
    int error = errno;
    if (error == ENXIO && is_fifo(name))
      failure = "cannot create " + quoted(name) + ": it is a FIFO that no program is reading";
    else
      failure = "cannot create " + quoted(name) + ": " + std::strerror(error);
    return nullptr;
  }
  int fd = output.fd;
  struct stat st {};
  bool special = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
  if (!special) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a disk file may wait for the disk
  return std::make_unique<PosixFile>(name, special, std::move(output));
}

std::unique_ptr<pc::HostFile> PosixFiles::open_read(const char* name, std::string& failure) {
  int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    failure = "cannot open " + quoted(name) + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    failure = "cannot open " + quoted(name) + ": " + std::strerror(error);
    return nullptr;
  }
  bool special = !S_ISREG(st.st_mode);
  if (!special) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  OutputFile file;
  file.fd = fd;
  return std::make_unique<PosixFile>(name, special, std::move(file));
}

}  // namespace host
