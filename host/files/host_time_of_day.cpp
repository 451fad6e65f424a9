#include "host/files/host_time_of_day.hpp"

namespace host {

namespace {

constexpr long tick_ns = 10000000;  // one hundredth of a second

timespec read_real_clock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

void sleep_on_real_clock(const timespec& when) { clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &when, nullptr); }

pc::DosTime dos_time(const timespec& ts) {
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return pc::DosTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                     static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(ts.tv_nsec / tick_ns)};
}

bool same_time(const pc::DosTime& a, const pc::DosTime& b) {
  return a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.hundredths == b.hundredths;
}

}  // namespace

const LocalTimeOfDay::Source LocalTimeOfDay::real_clock{read_real_clock, sleep_on_real_clock};

pc::DosTime LocalTimeOfDay::now() {
  timespec ts = source_.read();
  pc::DosTime t = dos_time(ts);
  repeats_ = repeats_ >= 0 && same_time(t, last_) ? repeats_ + 1 : 0;
  if (repeats_ >= 2) {
    // Once: a wake-up that comes early (a signal) or a clock set back gives a reading that may
    // repeat, and the next reading waits again.
    timespec next{ts.tv_sec, (ts.tv_nsec / tick_ns + 1) * tick_ns};
    if (next.tv_nsec >= 1000000000L) {
      next.tv_sec += 1;
      next.tv_nsec = 0;
    }
    source_.sleep_until(next);
    t = dos_time(source_.read());
    if (!same_time(t, last_)) repeats_ = 0;
  }
  last_ = t;
  return t;
}

}  // namespace host
