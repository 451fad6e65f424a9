/*
 * Takes the time from the host's clock if one is set, otherwise from a counter of hundredths that
 * wraps at midnight.
 */
#include "pc/clock.hpp"

namespace pc {

namespace {
constexpr uint32_t day = 24 * 360000;
}

DosTime Clock::time_of_day() {
  if (host) return host->now();
  const uint32_t t = hundredths % day;
  hundredths = (hundredths + step) % day;
  return DosTime{static_cast<uint8_t>(t / 360000), static_cast<uint8_t>(t / 6000 % 60),
                 static_cast<uint8_t>(t / 100 % 60), static_cast<uint8_t>(t % 100)};
}

}  // namespace pc
