/*
 * Holds back a frame until its time has come and no answer is owed; sent() sets both conditions
 * and answered() lifts the second.
 */
#include "host/terminal/frame_pacing.hpp"

#include <algorithm>

namespace host {

using namespace std::chrono_literals;

std::chrono::milliseconds FramePacer::interval(bool graphics, bool whole_picture, bool protocol) {
  if (!graphics) return 16ms;
  if (whole_picture) return 100ms;
  return protocol ? 50ms : 33ms;
}

bool FramePacer::may_send(Clock::time_point now) {
  if (now < next_frame_) return false;
  if (owed_ > 0 && now >= answer_deadline_) owed_ = 0;  // an answer got lost: go on
  return owed_ == 0;
}

FramePacer::Clock::time_point FramePacer::next_chance() const {
  return owed_ > 0 ? std::max(next_frame_, answer_deadline_) : next_frame_;
}

void FramePacer::sent(Clock::time_point before, Clock::time_point after, std::chrono::milliseconds wait, bool asked) {
  if (asked) {
    ++owed_;
    answer_deadline_ = before + answer_wait;
  }
  // An 80 ms write with a 33 ms wait holds the next frame for 80 ms.
  next_frame_ = after + std::max<Clock::duration>(wait, after - before);
}

void FramePacer::answered() {
  // An answer already written off as lost may still come; the count then stays at zero.
  if (owed_ > 0) --owed_;
}

}  // namespace host
