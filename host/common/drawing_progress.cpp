#include "host/common/drawing_progress.hpp"

#include <algorithm>
#include <cstdio>

#include "pc/machine.hpp"
#include "pc/screen_geometry.hpp"

namespace host {

namespace {

constexpr uint64_t rows = pc::graphics_height, columns = pc::graphics_width;

// "3.2 s", or under a second "40 ms" (never "0 ms": a drawing that was timed took some work).
std::string duration_text(double seconds) {
  char text[32];
  if (seconds >= 0.9995)
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  else
    std::snprintf(text, sizeof text, "%.0f ms", std::max(1.0, seconds * 1000));
  return text;
}

}  // namespace

DrawingProgress::Report DrawingProgress::update(const pc::DisplayState& display, uint64_t shift_polls,
                                                bool waiting_for_key, Clock::time_point now) {
  const bool graphics = display.kind == pc::DisplayState::Kind::graphics;
  // The drawing notice's text mode, the blank passage into graphics and the text after it all end
  // what was shown; a new graphics screen starts counting afresh.
  if (display.kind == pc::DisplayState::Kind::text) {
    in_graphics_ = false;
    report_ = Report{};
    polls_before_ = shift_polls;
    // A drawing begins (its timer starts) while the card still shows text, just before it switches:
    // one that runs already is the one the next graphics screen shows.
    if (timer_) {
      const DrawingTimer::Reading t = timer_->read();
      drawings_before_ = t.running ? t.begun - 1 : t.begun;
    }
    return report_;
  }
  if (graphics && !in_graphics_) {
    // Counted from the last look before graphics: a fast drawing is well under way at the first
    // look that sees it.
    in_graphics_ = true;
    first_poll_ = last_polls_ = polls_before_ <= shift_polls ? polls_before_ : shift_polls;
    report_ = Report{};
  }
  if (!in_graphics_) {
    polls_before_ = shift_polls;
    return report_;
  }
  const uint64_t pixels = shift_polls - first_poll_;
  if (shift_polls != last_polls_) {
    if (report_.state == State::none) started_ = now;
    last_polls_ = shift_polls;
    last_advance_ = now;
    report_.state = State::drawing;
  }
  if (report_.state == State::none) return report_;
  report_.columns = static_cast<int>((pixels >= rows * columns ? rows * columns : pixels) / rows);
  if (report_.state == State::drawing && (waiting_for_key || pixels >= rows * columns)) report_.state = State::finished;
  report_.seconds = std::chrono::duration<double>((report_.state == State::finished ? last_advance_ : now) - started_).count();
  // The drawing this screen shows has begun when the timer counts one more than before the screen.
  const DrawingTimer::Reading t = timer_ ? timer_->read() : DrawingTimer::Reading{};
  if (t.begun > drawings_before_) report_.seconds = t.seconds(now);
  return report_;
}

DrawingProgress::Report DrawingProgress::update(const pc::Machine& machine, const pc::DisplayState& display,
                                                Clock::time_point now) {
  const bool waiting_for_key = machine.dos.waiting_for_key();
  return update(display, machine.bios.shown_shift_polls(), waiting_for_key, now);
}

std::string DrawingProgress::describe(const Report& report) {
  char text[64];
  switch (report.state) {
    case State::none:
      return "";
    case State::drawing:
      std::snprintf(text, sizeof text, "%d%% drawn", report.columns * 100 / pc::graphics_width);
      return text;
    case State::finished: {
      const std::string time = duration_text(report.seconds);
      if (report.columns >= pc::graphics_width)
        std::snprintf(text, sizeof text, "drawn in %s", time.c_str());
      else
        std::snprintf(text, sizeof text, "stopped after %s at %d%%", time.c_str(), report.columns * 100 / pc::graphics_width);
      return text;
    }
  }
  return "";
}

}  // namespace host
