// The host's local time of day for the emulated DOS clock.
#pragma once

#include <time.h>

#include "pc/clock.hpp"

namespace host {

class LocalTimeOfDay final : public pc::HostTimeOfDay {
 public:
  // Where the time comes from and how to wait for it: the real clock, or a test's own.
  struct Source {
    timespec (*read)();                        // CLOCK_REALTIME
    void (*sleep_until)(const timespec& when);  // on the same clock; may return early
  };
  static const Source real_clock;

  explicit LocalTimeOfDay(Source source = real_clock) : source_(source) {}
  // A reading that finds the same hundredth as the last two waits for the next hundredth instead: a
  // program's busy wait on the clock then costs one wake-up a tick and still sees each hundredth as
  // it comes, and a single look again (is it still this hundredth?) is answered at once, as before.
  pc::DosTime now() override;

 private:
  Source source_;
  int repeats_ = -1;  // readings in a row that found the last one's value; -1 before the first
  pc::DosTime last_{};
};

}  // namespace host
