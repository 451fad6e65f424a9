// The zoom box: the windows a gesture types, mapped from the drawing's own parameters, and the keys
// typed into the real program on the emulated PC, which then draws as if the user had typed them.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "engine/observed_pixel_engine.hpp"
#include "engine/threaded_pixel_engine.hpp"
#include "fractal/pixel_engine.hpp"
#include "host/common/drawing_progress.hpp"
#include "host/drawing/answers.hpp"
#include "host/drawing/zoom_box.hpp"
#include "host/pictures/page_image.hpp"
#include "machine_fixture.hpp"

namespace {

using fractal::DrawingWindow;
using fractal::EscapeParameters;

DrawingWindow window(bool julia, int16_t limit, float hmax, float hmin, float vmax, float vmin, float p = 0,
                     float q = 0) {
  DrawingWindow w;
  w.julia = julia;
  w.iteration_limit = limit;
  w.modulus = 4;
  w.horizontal_max = hmax, w.horizontal_min = hmin, w.vertical_max = vmax, w.vertical_min = vmin;
  w.p = p, w.q = q;
  return w;
}
const DrawingWindow worked = window(false, 21, 1, -2, 1.25f, -1.25f);
const DrawingWindow worked_julia = window(true, 30, 2, -2, 1.5f, -1.5f, -1, 0);

EscapeParameters parameters(const DrawingWindow& w) { return fractal::drawing_parameters(w, 0).parameters; }
bool same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

TEST(ZoomWindow, ABoxTypesTheWindowWhoseDrawingStartsAtItsFirstDotTheSameWayUp) {
  // The worked window, one whose axes run backwards, and a deep one where the steps are a few ulps.
  const DrawingWindow cases[] = {worked, window(false, 21, -2, 1, -1.25f, 1.25f),
                                 window(false, 200, -0.743600f, -0.743700f, 0.131900f, 0.131850f)};
  const host::DotBox box{200, 96, 350, 161};
  for (const DrawingWindow& w : cases) {
    const EscapeParameters before = parameters(w);
    const auto zoomed = host::box_window(before, box);
    ASSERT_TRUE(zoomed);
    const EscapeParameters after = parameters(*zoomed);
    const fractal::PixelPoint first_before = fractal::pixel_point(before, 200, 96);
    const fractal::PixelPoint first_after = fractal::pixel_point(after, 0, 0);
    EXPECT_TRUE(same(first_after.a, first_before.a) && same(first_after.b, first_before.b)) << w.horizontal_max;
    // The box's last dot lies on the new drawing's maximums, within one new dot.
    const fractal::PixelPoint last_before = fractal::pixel_point(before, 350, 161);
    const fractal::PixelPoint last_after = fractal::pixel_point(after, 718, 346);
    EXPECT_LE(std::fabs(last_after.a - last_before.a), std::fabs(after.column_step)) << w.horizontal_max;
    EXPECT_LE(std::fabs(last_after.b - last_before.b), std::fabs(after.row_step)) << w.horizontal_max;
  }
}

TEST(ZoomWindow, AThinBoxOrOneBeyondTheSingleRangeIsNoZoom) {
  const EscapeParameters p = parameters(worked);
  EXPECT_TRUE(host::box_window(p, {10, 10, 13, 13}));
  EXPECT_TRUE(host::box_window(p, {13, 13, 10, 10}));  // dragged up and to the left
  EXPECT_FALSE(host::box_window(p, {10, 10, 12, 300}));
  EXPECT_FALSE(host::box_window(p, {10, 10, 300, 12}));
  EXPECT_FALSE(host::box_window(p, {10, 10, 10, 10}));  // a click
  // Column 719 lies a step beyond the maximum: past the largest single.
  const EscapeParameters huge = parameters(window(false, 21, 3.4e38f, -3.4e38f, 1, -1));
  EXPECT_FALSE(host::box_window(huge, {700, 10, 719, 100}));
  EXPECT_TRUE(host::box_window(huge, {700, 10, 718, 100}));
}

TEST(ZoomWindow, ZoomingOutDoublesTheWindowAroundItsCentre) {
  const auto out = host::zoomed_out(worked);
  ASSERT_TRUE(out);
  EXPECT_EQ(host::drawing_answers(*out), (std::vector<std::string>{"21", "4", "2.5", "-3.5", "2.5", "-2.5"}));
  EXPECT_FALSE(host::zoomed_out(window(false, 21, 3e38f, -3e38f, 1, -1)));
}

TEST(ZoomWindow, TheWindowOfADrawingDrawsItAgainInItsShortestText) {
  const DrawingWindow cases[] = {worked, worked_julia, window(false, 21, 0, -2, 0, -1.5f),
                                 window(false, 21, -2, 1, -1.25f, 1.25f), window(false, 21, 1, 1, 2, 2),
                                 window(false, 300, -0.7436f, -0.7437f, 0.1319f, 0.1318f),
                                 window(false, 21, 1e-30f, 0, 1e-30f, 0)};
  for (const DrawingWindow& w : cases) {
    const DrawingWindow again = host::window_of(parameters(w));
    EXPECT_TRUE(host::draws_with(again, parameters(w))) << host::drawing_address(w);
    EXPECT_EQ(host::drawing_address(again), host::drawing_address(w));
  }
}

TEST(DrawingAnswers, AnAddressCarriesADrawingAsTheProgramReadsTypedAnswers) {
  const auto m = host::drawing_from_address("M,21,4,1,-2,1.25,-1.25");
  ASSERT_TRUE(m);
  EXPECT_TRUE(host::draws_with(*m, parameters(worked)));
  const auto j = host::drawing_from_address("j,65566,4,2,-2,1.5,-1.5,-1,0");  // 16 bits, as typed
  ASSERT_TRUE(j);
  EXPECT_TRUE(j->julia);
  EXPECT_EQ(j->iteration_limit, 30);
  EXPECT_EQ(host::drawing_address(*j), "J,30,4,2,-2,1.5,-1.5,-1,0");
  for (const char* bad : {"", "M", "M,21,4,1,-2,1.25", "M,21,4,1,-2,1.25,-1.25,0", "X,21,4,1,-2,1.25,-1.25",
                          "M,21,4,1,-2,1.25,x", "M,21.5,4,1,-2,1.25,-1.25", "M,21,4,1,-2,,-1.25", "M21,4,1,-2,1.25,-1.25",
                          "J,30,4,2,-2,1.5,-1.5,-1"})
    EXPECT_FALSE(host::drawing_from_address(bad)) << bad;
}

TEST(DrawingAnswers, TheKeysOfADrawingAnswerEachScreenOnItsLines) {
  const auto text = [](const std::vector<pc::Key>& keys) {
    std::string s;
    for (const pc::Key& k : keys) s += static_cast<char>(k.ascii);
    return s;
  };
  EXPECT_EQ(text(host::drawing_keys(worked, true)), " M21 4\r1 -2 1.25 -1.25\rN");
  EXPECT_EQ(text(host::drawing_keys(worked_julia, false)), "J30 4\r2 -2 1.5 -1.5\r-1 0\rN");
  EXPECT_EQ(host::drawing_keys(worked, true)[1].scan, pc::scan_code_for('M'));
}

// The program on its own thread, its drawings computed by a worker and recorded, and the test as the
// front-end: it looks at the machine and hands over the zoom's keys until the state it waits for.
class ZoomTest : public MachineTest {
 protected:
  ZoomTest()
      : observed_(engine_, [this](const EscapeParameters* begins) {
          if (begins) record_.begin(*begins);
        }) {
    fractal::install_pixel_engine(&observed_);
  }
  ~ZoomTest() override {
    m.dos.request_quit(0);
    m.keyboard.wake_waiters();
    if (program_.joinable()) program_.join();
    fractal::install_pixel_engine(nullptr);
  }

  // Starts the program with the user's keys typed ahead, then a 15-key buffer as on the PC.
  void start(const std::string& keys) {
    m.keyboard.type(keys);
    m.keyboard.set_capacity(15);
    m.dos.wait_for_keys = true;
    program_ = std::thread([] { pc::run_program(shell::main); });
  }
  // Looks until `done` holds, from before a look to after it, so that the look saw what it waited
  // for (a minute at most, which only a fault reaches).
  bool pump(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give_up) {
      const bool done_before = done();
      const bool waiting = m.dos.waiting_for_key();
      const auto report = progress_.update(m, m.card.display(), host::DrawingProgress::Clock::now());
      zoom.look(m.card.display().kind, report.state, waiting);
      zoom.feed(m.keyboard, waiting);
      if (done_before && done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool drawn(uint64_t drawings) {
    return pump([&] { return zoom.takes_gestures() && record_.read().begun == drawings; });
  }
  EscapeParameters shown() const { return record_.read().parameters; }

  host::DrawingRecord record_;
  engine::ThreadedPixelEngine engine_{1};
  engine::ObservedPixelEngine observed_;
  host::ZoomBox zoom{record_};
  host::DrawingProgress progress_;
  std::thread program_;
};

TEST_F(ZoomTest, ADraggedBoxZoomsInThenOutThenBackAsIfTyped) {
  start("M21\r4\r1\r-2\r1.25\r-1.25\rN");
  ASSERT_TRUE(drawn(1));
  const EscapeParameters first = shown();
  zoom.press(200, 96);
  zoom.move(300, 150);
  EXPECT_EQ(zoom.box(), (host::DotBox{200, 96, 300, 150}));
  zoom.release(350, 161);
  const auto in = host::box_window(first, {200, 96, 350, 161});
  ASSERT_TRUE(in);
  std::string label = "zoom:";
  for (const std::string& answer : host::drawing_answers(*in)) label += " " + answer;
  EXPECT_EQ(zoom.label(), label);
  ASSERT_TRUE(drawn(2));
  EXPECT_TRUE(host::draws_with(*in, shown()));
  EXPECT_EQ(zoom.label(), label);  // while its picture is shown
  // The page is the drawing of the typed window, pixel for pixel.
  host::PageBytes page{};
  host::read_page(m, 0, page);
  std::vector<fractal::EscapeResult> counts(pc::graphics_pixels);
  fractal::escape_counts(shown(), 0, pc::graphics_pixels, counts.data());
  int wrong = 0;
  for (int i = 0; i < pc::graphics_pixels; ++i)
    wrong += host::page_pixel(page, i / pc::graphics_height, i % pc::graphics_height) != (counts[i].count % 2 == 1);
  EXPECT_EQ(wrong, 0);

  zoom.zoom_out();
  ASSERT_TRUE(drawn(3));
  EXPECT_TRUE(host::draws_with(*host::zoomed_out(*in), shown()));
  zoom.back();
  ASSERT_TRUE(drawn(4));
  EXPECT_TRUE(host::draws_with(*in, shown()));
  zoom.back();
  ASSERT_TRUE(drawn(5));
  EXPECT_TRUE(host::draws_with(worked, shown()));
  EXPECT_EQ(zoom.label(), "zoom: 21 4 1 -2 1.25 -1.25");
  zoom.back();  // nothing left to go back to
  EXPECT_TRUE(zoom.takes_gestures());
  EXPECT_EQ(m.keyboard.size(), 0u);
  // The user's own key returns to the menu: the label goes with its picture.
  m.keyboard.push_char(' ');
  ASSERT_TRUE(pump([&] { return m.card.display().kind == pc::DisplayState::Kind::text && m.dos.waiting_for_key(); }));
  EXPECT_EQ(zoom.label(), "");
  EXPECT_EQ(record_.read().begun, 5u);
}

TEST_F(ZoomTest, AKeyEndsABoxAndWaitsBehindTheKeysAZoomTypes) {
  start("J30\r4\r2\r-2\r1.5\r-1.5\r-1\r0\rN");
  ASSERT_TRUE(drawn(1));
  zoom.press(10, 10);
  zoom.release(12, 300);  // three dots wide: a click
  zoom.press(10, 10);
  zoom.move(100, 100);
  EXPECT_FALSE(zoom.user_key(pc::Key{'x', pc::scan_code_for('x')}));  // no zoom keys: the key is the user's
  EXPECT_FALSE(zoom.box());
  zoom.release(100, 100);
  ASSERT_TRUE(pump([] { return true; }));
  EXPECT_TRUE(zoom.takes_gestures());
  EXPECT_EQ(m.keyboard.size(), 0u);

  zoom.press(100, 100);
  zoom.release(400, 200);
  const auto in = host::box_window(shown(), {100, 100, 400, 200});
  ASSERT_TRUE(in);
  EXPECT_TRUE(zoom.user_key(pc::Key{' ', pc::scan_code_for(' ')}));  // kept until the zoom's keys are typed
  ASSERT_TRUE(pump([&] {
    return record_.read().begun == 2 && m.card.display().kind == pc::DisplayState::Kind::text && m.dos.waiting_for_key();
  }));
  EXPECT_TRUE(host::draws_with(*in, shown()));  // P and Q too
  EXPECT_TRUE(shown().julia);
  EXPECT_EQ(zoom.label(), "");  // the kept key ended the picture: back at the menu
}

// A front-end that looks seldom (a busy machine, one slow to start) may first look once the first
// picture is drawn, and miss the menu and the parameter screens between two pictures: the zoom's
// keys are taken and the next picture drawn between two looks. Each picture still takes gestures
// once it is drawn.
TEST_F(ZoomTest, APictureDrawnBetweenTwoLooksTakesGestures) {
  // Hands over the zoom's keys without a look until the program waits at drawing `drawings`.
  const auto unseen = [&](uint64_t drawings) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!(record_.read().begun == drawings && m.keyboard.size() == 0 && m.dos.waiting_for_key() &&
             m.card.display().kind == pc::DisplayState::Kind::graphics) &&
           std::chrono::steady_clock::now() < give_up) {
      zoom.feed(m.keyboard, m.dos.waiting_for_key());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return record_.read().begun == drawings;
  };
  start("M21\r4\r1\r-2\r1.25\r-1.25\rN");
  ASSERT_TRUE(unseen(1));
  for (uint64_t drawings : {1u, 2u}) {
    for (int look = 0; look < 3; ++look) ASSERT_TRUE(pump([] { return true; }));
    EXPECT_TRUE(zoom.takes_gestures()) << drawings;
    if (drawings == 1) {
      zoom.zoom_out();
      ASSERT_TRUE(unseen(2));
    }
  }
  EXPECT_TRUE(host::draws_with(*host::zoomed_out(worked), shown()));
}

}  // namespace
