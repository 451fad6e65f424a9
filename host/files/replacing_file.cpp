#include "host/files/replacing_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <iterator>

#include "host/common/fatal_signals.hpp"

namespace host {

namespace {

// The temporary files being written, by name, so that a signal ending the process can take them away.
// A few slots are enough: a program writes one or two files at a time.
struct Unfinished {
  std::atomic<int> state{0};  // 0 free, 1 being filled in, 2 holds a name
  char name[PATH_MAX];
};
Unfinished unfinished[8];

int keep_unfinished(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(unfinished)); ++i) {
    int expected = 0;
    if (!unfinished[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(unfinished[i].name, name.c_str(), name.size() + 1);
    unfinished[i].state.store(2);
    return i;
  }
  return -1;
}

void forget_unfinished(OutputFile& file) {
  if (file.slot >= 0) unfinished[file.slot].state.store(0);
  file.slot = -1;
}

// The file a name leads to: the name itself, or through symbolic links the file at their end, which
// need not exist yet. A link relative to its folder is taken from there.
std::string link_target(const char* name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof link)) return path;
    std::string next(link, static_cast<std::size_t>(n));
    const std::string::size_type slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = std::move(next);
  }
  return path;
}

}  // namespace

std::optional<OutputPlace> output_place(const std::string& name) {
  const std::string path = link_target(name.c_str());
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return OutputPlace{st.st_dev, st.st_ino, ""};
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return OutputPlace{st.st_dev, st.st_ino, slash == std::string::npos ? path : path.substr(slash + 1)};
}

namespace {

bool open_in_place(const char* name, int flags, OutputFile& out) {
  out.fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | flags, 0666);
  return out.fd >= 0;
}

// The first bytes of `base` that fit in `room`, not cutting a UTF-8 sequence in two.
std::string cut_name(const std::string& base, std::size_t room) {
  if (base.size() <= room) return base;
  std::size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80) --n;
  return base.substr(0, n);
}

// Six letters or digits that differ from call to call, as mkstemp's are.
std::string six_characters() {
  static std::atomic<uint64_t> counter{0};
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<uint64_t>(::getpid()) << 40 ^ counter.fetch_add(0x9E3779B97F4A7C15u);
  x = (x ^ x >> 30) * 0xBF58476D1CE4E5B9u;  // mixed so that close inputs give unrelated names
  x = (x ^ x >> 27) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  std::string s(6, ' ');
  for (char& c : s) {
    c = alphabet[x % 62];
    x /= 62;
  }
  return s;
}

// A new file beside `target`, named after it (".NAME.XXXXXX", NAME cut short where the folder takes
// no name that long), created with `mode` under the umask: -1, with errno set, when the folder takes
// none.
int open_temporary(const std::string& target, mode_t mode, std::string& temporary) {
  const std::string::size_type slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  long name_max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  const std::size_t longest = static_cast<std::size_t>(name_max);
  const std::size_t added = 8;  // the leading dot, the dot and the six characters
  const std::string kept = cut_name(base, longest > added ? longest - added : 0);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + "." + kept + "." + six_characters();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      temporary = std::move(name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Writing the temporary file: its name kept for a signal that ends the process.
bool open_beside(const std::string& target, mode_t mode, OutputFile& out) {
  const int fd = open_temporary(target, mode, out.temporary);
  if (fd < 0) return false;
  out.fd = fd;
  out.target = target;
  out.slot = keep_unfinished(out.temporary);
  return true;
}

bool is_fifo(const char* name) {
  struct stat st {};
  return ::stat(name, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

bool open_output(const char* name, int flags, OutputFile& out, bool whole_only) {
  out = OutputFile{};
  struct stat st {};
  if (::stat(name, &st) != 0) {
    if (!whole_only || errno != ENOENT) return open_in_place(name, flags, out);
    // Created by the kernel under the umask and the folder's default permissions, as a new file is.
    return open_beside(link_target(name), 0666, out);
  }
  if (!S_ISREG(st.st_mode)) return open_in_place(name, flags, out);

  // The old file must be one that could be written in place: a read-only file stays refused.
  int probe = ::open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (probe < 0) return false;
  ::close(probe);

  // Readable by its owner only until it has the old file's permissions. A folder that takes no new
  // file refuses the save: writing the old file in place could leave it half written.
  if (!open_beside(link_target(name), 0600, out)) {
    out.no_room_beside = true;
    return false;
  }
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
    int ignored = ::fchown(out.fd, st.st_uid, st.st_gid);  // only root may give a file away; else the new owner stays
    (void)ignored;
  }
  ::fchmod(out.fd, st.st_mode & 07777);
  out.replaces_old = true;
  return true;
}

std::string output_failure(const char* name, const std::string& shown, const OutputFile& out, int error) {
  if (out.no_room_beside)
    return "cannot replace " + shown + ": no new file can be made beside it (" + std::strerror(error) +
           "; the old file is kept)";
  if (error == ENXIO && is_fifo(name)) return "cannot create " + shown + ": it is a FIFO that no program is reading";
  return "cannot create " + shown + ": " + std::strerror(error);
}

int write_output(const OutputFile& out, const uint8_t* data, std::size_t size, int wait_ms, std::size_t& written) {
  using clock = std::chrono::steady_clock;
  written = 0;
  clock::time_point deadline = clock::now() + std::chrono::milliseconds(wait_ms);
  while (written < size) {
    const ssize_t n = ::write(out.fd, data + written, size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      deadline = clock::now() + std::chrono::milliseconds(wait_ms);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return errno;
    if (n == 0) return ENOSPC;  // a write that takes nothing means the disk is full
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{out.fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return 0;
}

std::string wait_text(int ms) {
  return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

bool sync_output(OutputFile& file) {
  if (file.temporary.empty() || file.synced) return true;
  if (::fsync(file.fd) != 0) return false;
  file.synced = true;
  return true;
}

bool finish_output(OutputFile& file, bool complete, int* replaced) {
  int error = 0;
  if (replaced) *replaced = -1;
  if (complete && !sync_output(file)) error = errno;
  if (::close(file.fd) != 0 && !error) error = errno;
  file.fd = -1;
  if (!file.temporary.empty()) {
    if (complete && !error && replaced && file.replaces_old)
      *replaced = ::open(file.target.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);  // nothing held if it fails
    if (complete && !error && ::rename(file.temporary.c_str(), file.target.c_str()) != 0) error = errno;
    if (error && replaced && *replaced >= 0) {
      ::close(*replaced);
      *replaced = -1;
    }
    if (!complete || error) ::unlink(file.temporary.c_str());
  }
  forget_unfinished(file);  // only now, so that a signal before the rename still takes the file away
  file.temporary.clear();
  file.synced = false;
  errno = error;
  return error == 0;
}

void remove_unfinished_files() noexcept {
  for (Unfinished& u : unfinished)
    if (u.state.load() == 2) ::unlink(u.name);
}

namespace {

void remove_unfinished_files_and_end(int sig) {
  remove_unfinished_files();
  end_as_signal(sig);
}

}  // namespace

void remove_unfinished_files_on_fatal_signals() { catch_fatal_signals(remove_unfinished_files_and_end); }

}  // namespace host
