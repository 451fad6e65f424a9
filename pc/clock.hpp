// The time of day that DOS reports (INT 21h 2Ch): a virtual clock for tests, or the host's.
#pragma once

#include <cstdint>

#include "pc/pc.hpp"

namespace pc {

// The host's local time of day; host/ implements it. A reading may rest a moment, so that a
// program's busy wait on the clock stays off the processor.
class HostTimeOfDay {
 public:
  virtual ~HostTimeOfDay() = default;
  virtual DosTime now() = 0;
};

class Clock {
 public:
  DosTime time_of_day();

  // Without a host clock the virtual clock advances by `step` hundredths at every reading, so a busy
  // wait ends after a fixed number of readings and no test sleeps.
  HostTimeOfDay* host = nullptr;
  uint32_t hundredths = 12 * 360000;  // since midnight
  uint32_t step = 1;
};

}  // namespace pc
