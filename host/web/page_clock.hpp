// The time of day from the user's machine. A program that waits by reading the clock over and over
// (the title's four seconds) gives the page its turn at every reading.
#pragma once

#include "pc/clock.hpp"

namespace host {

class PageTimeOfDay final : public pc::HostTimeOfDay {
 public:
  pc::DosTime now() override;
};

}  // namespace host
