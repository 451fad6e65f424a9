// The host's local time of day for the emulated DOS clock.
#pragma once

#include "pc/clock.hpp"

namespace host {

class LocalTimeOfDay final : public pc::HostTimeOfDay {
 public:
  // Rests half a millisecond first: a real time-of-day call takes a while, and resting here keeps the
  // program's busy waits off the processor.
  pc::DosTime now() override;
};

}  // namespace host
