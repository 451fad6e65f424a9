// A drawing's progress as the front-ends tell it, from the display state, the shift polls and the
// key wait, and the drawing timer where there is one.
#include <gtest/gtest.h>

#include "host/common/drawing_progress.hpp"
#include "host/common/stopped_time.hpp"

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

TEST(DrawingProgress, TheTimerGivesTheDrawingsOwnTimeHoweverSeldomTheFrontEndLooks) {
  host::DrawingTimer timer;
  DrawingProgress p(&timer);
  const auto t0 = DrawingProgress::Clock::time_point{} + 100s;
  timer.begin(t0 - 50s);  // an earlier drawing, long over
  timer.end(t0 - 40s);
  p.update(text, 0, false, t0);
  // The drawing's screen is seen first before its first pixel, then only once it has ended: its
  // whole work lay between two looks.
  EXPECT_EQ(p.update(graphics, 0, false, t0 + 1ms).state, DrawingProgress::State::none);
  timer.begin(t0 + 2ms);
  timer.end(t0 + 1302ms);
  auto r = p.update(graphics, picture, false, t0 + 1303ms);
  EXPECT_EQ(DrawingProgress::describe(r), "drawn in 1.3 s") << "not the 0.0 s between the two looks";
  // A drawing under way counts from its own start, not from the earlier drawing's.
  p.update(text, picture, false, t0 + 2s);
  timer.begin(t0 + 3s);
  r = p.update(graphics, picture + 100 * column, false, t0 + 3500ms);
  EXPECT_EQ(r.state, DrawingProgress::State::drawing);
  EXPECT_DOUBLE_EQ(r.seconds, 0.5);
  timer.end(t0 + 3540ms);
  r = p.update(graphics, picture + 100 * column + 3, true, t0 + 4s);  // stopped by Shift
  EXPECT_EQ(DrawingProgress::describe(r), "stopped after 540 ms at 13%");
  // A look in the moment between a drawing's start and the card's switch to graphics still sees
  // the drawing's own time.
  p.update(text, picture + 100 * column + 3, false, t0 + 4500ms);
  timer.begin(t0 + 4600ms);
  p.update(text, picture + 100 * column + 3, false, t0 + 4601ms);
  timer.end(t0 + 4604ms);
  r = p.update(graphics, 2 * picture + 100 * column + 3, true, t0 + 4620ms);
  EXPECT_EQ(DrawingProgress::describe(r), "drawn in 4 ms") << "not the no time between the two looks";
  // A quick drawing is told in milliseconds, and never as no time at all.
  p.update(text, 2 * picture, false, t0 + 5s);
  timer.begin(t0 + 6s);
  timer.end(t0 + 6s + std::chrono::microseconds(300));
  EXPECT_EQ(DrawingProgress::describe(p.update(graphics, 3 * picture, true, t0 + 7s)), "drawn in 1 ms");
}

TEST(DrawingProgress, TheTimeTheProcessSpentStoppedIsNotTheDrawings) {
  host::DrawingTimer timer;
  DrawingProgress p(&timer);
  const auto t0 = DrawingProgress::Clock::time_point{} + 100s;
  p.update(text, 0, false, t0);
  timer.begin(t0 + 1s);
  host::add_time_stopped(20s);  // Ctrl-Z, then fg twenty seconds later
  auto r = p.update(graphics, 100 * column, false, t0 + 23s);
  EXPECT_EQ(r.state, DrawingProgress::State::drawing);
  EXPECT_DOUBLE_EQ(r.seconds, 2.0) << "under way";
  timer.end(t0 + 24s);
  host::add_time_stopped(5s);  // a stop after the drawing is nothing to it
  EXPECT_EQ(DrawingProgress::describe(p.update(graphics, picture, true, t0 + 30s)), "drawn in 3.0 s");
}
