#include "host/files/host_time_of_day.hpp"

#include <time.h>

namespace host {

pc::DosTime LocalTimeOfDay::now() {
  timespec rest{0, 500000};
  nanosleep(&rest, nullptr);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return pc::DosTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                     static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(ts.tv_nsec / 10000000)};
}

}  // namespace host
