#include "host/files/posix_files.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/files/replacing_file.hpp"
#include "pc/printable_name.hpp"

namespace host {

namespace {

std::string quoted(const std::string& name) { return pc::quoted_name(name); }

std::string bytes_note(const char* verb, uint32_t n) {
  return " (" + std::to_string(n) + (n == 1 ? " byte " : " bytes ") + verb + ")";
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
  bool special_;     // a FIFO, device or socket
  OutputFile file_;  // its descriptor and, for a replacement being written, its temporary name and target
  uint32_t bytes_ = 0;  // read or written so far
};

// A file dropped without being closed: a replacement that never finished is taken away.
PosixFile::~PosixFile() {
  if (file_.fd >= 0) finish_output(file_, false);
}

// The end of a failed write's message: how far it came, and for a replacement that the old file
// stays.
std::string PosixFile::written_note() const {
  if (file_.temporary.empty()) return bytes_note("written", bytes_);
  return " (after " + std::to_string(bytes_) + (bytes_ == 1 ? " byte" : " bytes") + "; the old file is kept)";
}

// Every file is read without waiting, whatever it calls itself (/proc/kmsg says it is a regular file),
// so that a read that gets nothing for wait_ms fails instead of blocking for good. A file on a disk
// never makes the read wait.
int32_t PosixFile::read(uint8_t* buffer, uint16_t count, int wait_ms, std::string& failure) {
  using clock = std::chrono::steady_clock;
  const int fd = file_.fd;
  const clock::time_point deadline = clock::now() + std::chrono::milliseconds(wait_ms);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (done > 0) break;  // a FIFO gives what it has; the next read waits for more
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      if (left > 0) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
        continue;
      }
      failure = "cannot read " + quoted(name_) + ": no data came within " + wait_text(wait_ms) + bytes_note("read", bytes_);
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
  QuietWriteSignals quiet;
  std::size_t done = 0;
  const int error = write_output(file_, buffer, count, wait_ms, done);
  bytes_ += static_cast<uint32_t>(done);
  if (error == ETIMEDOUT)
    failure = "cannot write " + quoted(name_) + ": nothing took the data within " + wait_text(wait_ms) + written_note();
  else if (error)
    failure = "cannot write " + quoted(name_) + ": " + std::strerror(error) + written_note();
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
    failure = output_failure(name, quoted(name), output, errno);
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
  OutputFile file;
  file.fd = fd;
  return std::make_unique<PosixFile>(name, special, std::move(file));
}

}  // namespace host
