// A pipe that wakes a thread sleeping in poll(): other threads and signal handlers write a byte to
// it, the sleeper polls its read end and empties it.
#pragma once

namespace host {

class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  int read_fd() const { return fds_[0]; }
  int write_fd() const { return fds_[1]; }
  // Async-signal-safe; a full pipe already holds a wake-up, so a byte that does not fit is dropped.
  void wake() const;
  // Empties the pipe: the wake-ups so far are taken.
  void drain() const;

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace host
