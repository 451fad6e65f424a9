// When the program's drawings begin and end, as the pixel engine sees them: a drawing begins just
// before its first pixel is computed and ends once its last pixel is plotted (or it is stopped), so
// its time is the drawing's own, however the front-ends happen to look at it, and leaves out the
// time the process spent stopped by job control meanwhile. Stamped on the program's thread, read on
// the front-end's.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace host {

class DrawingTimer {
 public:
  using Clock = std::chrono::steady_clock;
  struct Reading {
    uint64_t begun = 0;    // drawings begun so far
    bool running = false;  // the last one has not ended yet
    Clock::time_point start{}, stop{};  // of the last one; `stop` once it has ended
    Clock::duration stopped_at_start{}, stopped_at_stop{};  // the process's time stopped by then
    // The last drawing's time, to its end or, while it runs, to `now`, less the time stopped.
    double seconds(Clock::time_point now) const;
  };

  void begin(Clock::time_point now);
  void end(Clock::time_point now);
  Reading read() const;

 private:
  mutable std::mutex mutex_;
  Reading reading_;
};

}  // namespace host
