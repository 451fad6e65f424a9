/*
 * Each call takes the mutex, so read() copies a reading whose fields belong together.
 */
#include "host/common/drawing_timer.hpp"

namespace host {

void DrawingTimer::begin(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  ++reading_.begun;
  reading_.running = true;
  reading_.start = reading_.stop = now;
}

void DrawingTimer::end(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // A second end() must not move the recorded stop time.
  if (!reading_.running) return;
  reading_.running = false;
  reading_.stop = now;
}

DrawingTimer::Reading DrawingTimer::read() const {
  std::lock_guard lock(mutex_);
  return reading_;
}

}  // namespace host
