// A drawing's progress as the front-ends tell it, from the display state, the shift polls and the
// key wait alone.
#include <gtest/gtest.h>

#include "host/common/drawing_progress.hpp"

namespace {

using host::DrawingProgress;
using namespace std::chrono_literals;

pc::DisplayState screen(pc::DisplayState::Kind kind) {
  pc::DisplayState d;
  d.kind = kind;
  return d;
}
const pc::DisplayState text = screen(pc::DisplayState::Kind::text);
const pc::DisplayState blank = screen(pc::DisplayState::Kind::blank);
const pc::DisplayState graphics = screen(pc::DisplayState::Kind::graphics);
constexpr uint64_t column = 348, picture = 720 * 348;

}  // namespace

TEST(DrawingProgress, ADrawingCountsItsColumnsThenTellsItsTimeOnceTheProgramWaitsForAKey) {
  DrawingProgress p;
  const auto t0 = DrawingProgress::Clock::time_point{} + 100s;
  const uint64_t before = 5000;  // polls of earlier drawings
  EXPECT_EQ(p.update(text, before, false, t0).state, DrawingProgress::State::none);
  EXPECT_EQ(p.update(blank, before, false, t0 + 10ms).state, DrawingProgress::State::none);
  // The first look in graphics comes after some pixels: they count, from the polls seen in text.
  auto r = p.update(graphics, before + 3 * column, false, t0 + 20ms);
  EXPECT_EQ(r.state, DrawingProgress::State::drawing);
  EXPECT_EQ(r.columns, 3);
  r = p.update(graphics, before + 360 * column + 5, false, t0 + 1020ms);
  EXPECT_EQ(r.columns, 360);
  EXPECT_EQ(DrawingProgress::describe(r), "50% drawn");
  p.update(graphics, before + picture, false, t0 + 2020ms);
  r = p.update(graphics, before + picture, true, t0 + 9s);  // the key wait after the last pixel
  EXPECT_EQ(r.state, DrawingProgress::State::finished);
  EXPECT_EQ(r.columns, 720);
  EXPECT_EQ(DrawingProgress::describe(r), "drawn in 2.0 s") << "the time runs to the last pixel, not to the key wait";
  EXPECT_EQ(p.update(text, before + picture, false, t0 + 10s).state, DrawingProgress::State::none) << "the menu again";
}

TEST(DrawingProgress, ADrawingStoppedEarlyTellsWhereItStopped) {
  DrawingProgress p;
  const auto t0 = DrawingProgress::Clock::time_point{} + 100s;
  p.update(text, 0, false, t0);
  p.update(graphics, 10 * column, false, t0 + 100ms);
  p.update(graphics, 180 * column + 7, false, t0 + 1600ms);
  const auto r = p.update(graphics, 180 * column + 7, true, t0 + 2s);
  EXPECT_EQ(r.state, DrawingProgress::State::finished);
  EXPECT_EQ(DrawingProgress::describe(r), "stopped after 1.5 s at 25%");
}

TEST(DrawingProgress, AViewOfASavedScreenPollsNothingAndShowsNoProgress) {
  DrawingProgress p;
  const auto t0 = DrawingProgress::Clock::time_point{} + 100s;
  p.update(text, 777, false, t0);
  for (bool waiting : {false, true}) {
    const auto r = p.update(graphics, 777, waiting, t0 + 1s);
    EXPECT_EQ(r.state, DrawingProgress::State::none);
    EXPECT_EQ(DrawingProgress::describe(r), "");
  }
}
