// A drawing's progress as the front-ends tell it, seen from the machine alone: the card in graphics
// mode with shift polls advancing is a drawing, one poll a pixel, one column every 348 polls; it has
// ended when the program waits for a key or all 720 columns are drawn. A view of a saved screen polls
// nothing and shows no progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "pc/hercules_card.hpp"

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

  // One look at the machine: what the monitor shows, the shift polls so far, whether the program
  // waits for a key.
  Report update(const pc::DisplayState& display, uint64_t shift_polls, bool waiting_for_key, Clock::time_point now);

  // "42% drawn" while drawing, "drawn in 3.2 s" (or "stopped after 3.2 s at 42%") once ended, "" otherwise.
  static std::string describe(const Report& report);

 private:
  bool in_graphics_ = false;
  uint64_t first_poll_ = 0;
  Clock::time_point started_{}, last_advance_{};
  uint64_t last_polls_ = 0;
  uint64_t polls_before_ = UINT64_MAX;  // at the last look outside graphics; none yet
  Report report_;
};

}  // namespace host
