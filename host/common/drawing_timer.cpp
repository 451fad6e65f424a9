/*
 * Times drawings across threads: begin() and end() stamp one reading under a mutex, and read()
 * copies it whole, so seconds() works on a consistent snapshot without the lock.
 */
#include "host/common/drawing_timer.hpp"

#include <type_traits>

#include "host/common/stopped_time.hpp"

namespace host {

static_assert(std::is_same_v<DrawingTimer::Clock, StoppedClock>);

double DrawingTimer::Reading::seconds(Clock::time_point now) const {
  // With 10 s from start to now and the stopped total grown from 2 s to 5 s, the result is 7 s.
  const Clock::duration stopped = (running ? time_stopped() : stopped_at_stop) - stopped_at_start;
  return std::chrono::duration<double>((running ? now : stop) - start - stopped).count();
}

void DrawingTimer::begin(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  ++reading_.begun;
  reading_.running = true;
  reading_.start = reading_.stop = now;
  reading_.stopped_at_start = reading_.stopped_at_stop = time_stopped();
}

void DrawingTimer::end(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // A repeated end() must not move the stop time of a drawing already over.
  if (!reading_.running) return;
  reading_.running = false;
  reading_.stop = now;
  reading_.stopped_at_stop = time_stopped();
}

DrawingTimer::Reading DrawingTimer::read() const {
  std::lock_guard lock(mutex_);
  return reading_;
}

}  // namespace host
