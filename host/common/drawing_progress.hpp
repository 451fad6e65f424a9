// A drawing's progress as the front-ends tell it, seen from the machine: the card in graphics mode
// with shift polls advancing is a drawing, one poll a pixel, one column every 348 polls; it has ended
// when the program waits for a key or all 720 columns are drawn. A view of a saved screen polls
// nothing and shows no progress. Its time comes from the drawing timer where there is one (the
// drawing's own, from its first pixel computed to its last plotted), else from the looks at it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "host/common/drawing_timer.hpp"
#include "pc/hercules_card.hpp"

namespace pc {
class Machine;
}

namespace host {

class DrawingProgress {
 public:
  using Clock = std::chrono::steady_clock;
  enum class State { none, drawing, finished };
  struct Report {
    State state = State::none;
    int columns = 0;       // columns drawn, 0 to 720
    double seconds = 0.0;  // from the first pixel to now (drawing) or to the end (finished)
    bool operator==(const Report&) const = default;
  };

  explicit DrawingProgress(const DrawingTimer* timer = nullptr) : timer_(timer) {}

  // One look at the machine: what the monitor shows, the shift polls so far, whether the program
  // waits for a key.
  Report update(const pc::DisplayState& display, uint64_t shift_polls, bool waiting_for_key, Clock::time_point now);
  // One look at the machine, whose monitor shows `display`, from another thread than the program's:
  // the key wait is read before the shift polls, which the machine publishes before it waits, so that
  // a drawing that ended is seen with all its pixels (never as stopped short of them).
  Report update(const pc::Machine& machine, const pc::DisplayState& display, Clock::time_point now);

  // "42% drawn" while drawing, "drawn in 3.2 s" (or "stopped after 3.2 s at 42%") once ended, "" otherwise.
  // Under a second the time is told in milliseconds ("drawn in 40 ms"), at least 1.
  static std::string describe(const Report& report);

 private:
  bool in_graphics_ = false;
  uint64_t first_poll_ = 0;
  Clock::time_point started_{}, last_advance_{};
  uint64_t last_polls_ = 0;
  // At the last look outside graphics. Before any look, the program's start, which polled nothing:
  // a drawing over before the first look (a front-end slow to start) is then seen with its pixels.
  uint64_t polls_before_ = 0;
  const DrawingTimer* timer_;
  uint64_t drawings_before_ = 0;  // the timer's drawings begun at the last look outside graphics
  Report report_;
};

}  // namespace host
