// When the terminal may get its next frame: at a bounded rate, and never while the last frame's
// status query is unanswered (a slow link would otherwise fill with frames it cannot show).
#pragma once

#include <chrono>

namespace host {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Frame intervals: text follows typing closely; pictures are bigger, and a frame that carries the
  // whole picture bigger still.
  static std::chrono::milliseconds interval(bool graphics, bool whole_picture, bool protocol);

  // True when a frame may go now; an answer owed past its deadline is taken as lost.
  bool may_send(Clock::time_point now);
  // The moment may_send can next turn true without an answer coming in.
  Clock::time_point next_chance() const;
  // A frame was written from `before` to `after`; `asked`: it ended with a status query. A write
  // that had to wait for the terminal to drain tells how slow the link is: the next frame waits as
  // long again.
  void sent(Clock::time_point before, Clock::time_point after, std::chrono::milliseconds interval, bool asked);
  // The terminal answered one status query.
  void answered();
  // Every answer owed is dropped (the terminal was given back and its answers read).
  void forget_answers() { owed_ = 0; }
  int owed() const { return owed_; }

 private:
  static constexpr std::chrono::seconds answer_wait{1};
  Clock::time_point next_frame_{};
  Clock::time_point answer_deadline_{};
  int owed_ = 0;
};

}  // namespace host
