// The Mandelbrot and Julia actions on the emulated PC: counts and pixels, the window mapping, the
// exact arithmetic against an independent model, the shift-key abort, the save, and the arithmetic
// exceptions that end the program.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drawing_windows.hpp"
#include "exact_model.hpp"
#include "fractal/escape_kernel.hpp"
#include "fractal/fractal.hpp"
#include "machine_fixture.hpp"
#include "shell/shell.hpp"

namespace {

constexpr int pixels = 720 * 348;

class RenderTest : public MachineTest {
 protected:
  RenderTest() {
    herc::init_pages();
  }

  // Runs the action for the window; with no key left for the wait after the drawing, the program
  // ends there and page 0 still holds the picture.
  int draw(const exact::Window& w, const std::string& save = "n") {
    std::string k = keys_for(w, save);
    m.keyboard.type(k.substr(1));
    return run(w.julia ? fractal::julia : fractal::mandelbrot);
  }

  bool lit(int x, int y) const {
    return m.card.memory(static_cast<uint32_t>((y % 4) * 0x2000 + (y / 4) * 90 + x / 8)) & (0x80 >> (x % 8));
  }
  int lit_pixels() const {
    int n = 0;
    for (int x = 0; x < 720; ++x)
      for (int y = 0; y < 348; ++y) n += lit(x, y);
    return n;
  }
  // The lit state of every pixel in drawing order (column by column, each from the top).
  std::vector<bool> screen() const {
    std::vector<bool> s;
    for (int x = 0; x < 720; ++x)
      for (int y = 0; y < 348; ++y) s.push_back(lit(x, y));
    return s;
  }
};

// The picture the kernel gives, in drawing order.
std::vector<bool> expected_picture(const exact::Window& w) {
  fractal::EscapeParameters p = parameters_of(w);
  std::vector<bool> s;
  for (int16_t x = 0; x < 720; ++x)
    for (int16_t y = 0; y < 348; ++y) s.push_back(fractal::escape_count(p, x, y).count % 2);
  return s;
}

TEST_F(RenderTest, WorkedExamplesGiveTheirCountsAndPixels) {
  const exact::Window even_limit = mandelbrot_window(20, 4, 1, -2, 1.25f, -1.25f);
  const struct {
    const exact::Window* window;
    int16_t column, row;
    int count;
  } cases[] = {
      {&worked_mandelbrot, 0, 0, 1},      // c = (-2, -1.25)
      {&worked_mandelbrot, 359, 0, 3},    // cr just above -0.5
      {&worked_mandelbrot, 359, 173, 21},  // never escapes: lit for the odd limit
      {&even_limit, 359, 173, 20},        // and dark for an even one
      {&worked_mandelbrot, 718, 173, 2},  // the stored m is exactly the modulus 4.0: it escapes
      {&worked_julia, 0, 0, 1},           // already beyond the bound, still one iteration
      {&worked_julia, 180, 173, 30},      // never escapes: dark for the even limit
  };
  for (const auto& c : cases) {
    const fractal::EscapeParameters p = parameters_of(*c.window);
    EXPECT_EQ(fractal::escape_count(p, c.column, c.row).count, c.count) << c.column << "," << c.row;
    EXPECT_EQ(fractal::escape_count_model(p, c.column, c.row).count, c.count) << c.column << "," << c.row;
#if VELDRIX_TEST_MPFR
    EXPECT_EQ(exact::count(*c.window, exact::steps(*c.window), c.column, c.row).count, c.count);
#endif
  }
  for (const exact::Window* w : {&worked_mandelbrot, &even_limit, &worked_julia}) {
    m.bios.reset_shift_polls();
    EXPECT_EQ(draw(*w), 0);
    EXPECT_EQ(m.bios.shift_polls(), static_cast<uint64_t>(pixels)) << "one poll after every pixel";
    EXPECT_EQ(screen(), expected_picture(*w));
    for (const auto& c : cases) {
      if (c.window == w) {
        EXPECT_EQ(lit(c.column, c.row), c.count % 2 == 1) << c.column << "," << c.row;
      }
    }
  }
}

TEST_F(RenderTest, ALimitOrModulusOfZeroOrLessLeavesTheScreenDark) {
  const struct {
    int16_t limit, modulus;
  } cases[] = {{0, 4}, {-5, 4}, {21, 0}, {21, -3}};
  for (const auto& c : cases) {
    EXPECT_EQ(draw(mandelbrot_window(c.limit, c.modulus, 1, -2, 1.25f, -1.25f)), 0);
    EXPECT_EQ(lit_pixels(), 0) << c.limit << " " << c.modulus;
    EXPECT_EQ(draw(julia_window(c.limit, c.modulus, 2, -2, 1.5f, -1.5f, -1, 0)), 0);
    EXPECT_EQ(lit_pixels(), 0) << c.limit << " " << c.modulus;
  }
}

// With a limit of 2 and a modulus of 1 a Mandelbrot pixel is lit exactly where c * c reaches 1. The
// windows are chosen so that every step and point is exact: 1/1024 a pixel.
TEST_F(RenderTest, ColumnsAndRowsRunFromTheMinimumToOneStepBeyondTheMaximum) {
  const float low_p = 1 - 718.0f / 1024, low_q = 1 - 346.0f / 1024;
  const struct {
    const char* what;
    exact::Window window;
    bool (*lit_where)(int column, int row);
  } cases[] = {
      {"column 718 on the maximum, 719 beyond it", mandelbrot_window(2, 1, 1, low_p, 0, 0),
       [](int column, int) { return column >= 718; }},
      {"row 346 on the maximum, 347 beyond it", mandelbrot_window(2, 1, 0, 0, 1, low_q),
       [](int, int row) { return row >= 346; }},
      {"a maximum below the minimum mirrors the columns", mandelbrot_window(2, 1, low_p, 1, 0, 0),
       [](int column, int) { return column == 0; }},
      {"and the rows", mandelbrot_window(2, 1, 0, 0, low_q, 1), [](int, int row) { return row == 0; }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(draw(c.window), 0);
    int wrong = 0;
    for (int x = 0; x < 720; ++x)
      for (int y = 0; y < 348; ++y) wrong += lit(x, y) != c.lit_where(x, y);
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

#if VELDRIX_TEST_MPFR
// Pixels from several windows, deep zooms among them, against the MPFR model; the last column and
// the last two rows always included.
TEST(RenderExactness, CountsMatchAnIndependentExactModel) {
  const exact::Window windows[] = {
      worked_mandelbrot,
      worked_julia,
      zoom(false, 250, -0.743643f, 0.1318255f, 1e-5f),          // seahorse valley
      zoom(false, 200, -0.1010963f, 0.9562865f, 1e-5f),
      zoom(true, 120, -0.618034f, 0.0f, 1e-5f, -1, 0),          // a fixed point on the Julia set's edge
      mandelbrot_window(100, 4, -0.75f, -0.70f, 0.05f, 0.15f),  // mirrored along both axes
  };
  int compared = 0;
  for (const exact::Window& w : windows) {
    const fractal::EscapeParameters p = parameters_of(w);
    const exact::Steps s = exact::steps(w);
    ASSERT_EQ(std::bit_cast<uint32_t>(p.column_step), std::bit_cast<uint32_t>(s.column_step));
    ASSERT_EQ(std::bit_cast<uint32_t>(p.row_step), std::bit_cast<uint32_t>(s.row_step));
    std::vector<int16_t> columns{719, 718}, rows{347, 346};
    for (int16_t x = 0; x < 718; x += 25) columns.push_back(x);
    for (int16_t y = 0; y < 346; y += 5) rows.push_back(y);
    for (int16_t x : columns)
      for (int16_t y : rows) {
        const int want = exact::count(w, s, x, y).count;
        ASSERT_EQ(fractal::escape_count(p, x, y).count, want) << x << "," << y;
        ASSERT_EQ(fractal::escape_count_model(p, x, y).count, want) << x << "," << y;
        ++compared;
      }
  }
  EXPECT_GE(compared, 10000);
}
#endif

#if VELDRIX_HAS_X87
// Whole pictures on both kinds of arithmetic: counts and exceptions, pixel by pixel.
TEST(RenderExactness, TheX87AndTheSoftwareModelAgreeOnWholePictures) {
  const struct {
    exact::Window window;
    bool huge;  // values that overflow to infinity and make invalid operations
  } cases[] = {
      {worked_mandelbrot, false},
      {worked_julia, false},
      {zoom(true, 200, 1.618034f, 0.0f, 1e-5f, -1, 0), false},
      {mandelbrot_window(8, 4, 3e38f, -3e38f, 1e30f, -1e30f), true},
      {julia_window(6, 4, 1e10f, -1e10f, 1e5f, -1e5f, 3e38f, -3e38f), true},
  };
  for (const auto& c : cases) {
    // Every exception masked; and for the huge windows also trapped, where the x87's run is taken
    // over by the model at the first pixel that raises one.
    for (uint8_t trap_flags : {uint8_t{0}, fractal::trappable_flags}) {
      if (trap_flags && !c.huge) continue;
      const fractal::EscapeParameters p = parameters_of(c.window, trap_flags);
      int raised = 0;
      for (int16_t x = 0; x < 720; ++x)
        for (int16_t y = 0; y < 348; ++y) {
          const fractal::EscapeResult model = fractal::escape_count_model(p, x, y);
          const fractal::EscapeResult used = trap_flags ? fractal::escape_count(p, x, y) : fractal::escape_count_x87(p, x, y);
          ASSERT_EQ(used.count, model.count) << x << "," << y;
          ASSERT_EQ(used.flags, model.flags) << x << "," << y;
          raised += model.flags != 0;
        }
      EXPECT_EQ(raised > 0, c.huge);
    }
  }
}
#endif

TEST_F(RenderTest, ShiftCtrlOrAltStopsTheDrawingRightAfterThePixelOfThePoll) {
  const std::vector<bool> full = expected_picture(worked_mandelbrot);
  const struct {
    uint8_t flags;
    int after_pixel;  // -1: held down before the drawing starts
  } cases[] = {
      {pc::shift_right, -1}, {pc::shift_left, 348 * 2 + 5}, {pc::shift_ctrl, 1000}, {pc::shift_alt, pixels - 2},
      {pc::shift_left | pc::lock_caps | pc::lock_num, 0},
  };
  for (const auto& c : cases) {
    m.bios.reset_shift_polls();
    m.keyboard.shift_flags = c.after_pixel < 0 ? c.flags : 0;
    m.bios.on_shift_poll = [&](uint64_t n) {
      if (static_cast<int>(n) == c.after_pixel) m.keyboard.shift_flags = c.flags;
    };
    EXPECT_EQ(draw(worked_mandelbrot), 0);
    const int drawn = c.after_pixel < 0 ? 1 : c.after_pixel + 1;
    EXPECT_EQ(m.bios.shift_polls(), static_cast<uint64_t>(drawn));
    std::vector<bool> want = full;
    std::fill(want.begin() + drawn, want.end(), false);
    EXPECT_EQ(screen(), want) << "stopped after pixel " << c.after_pixel;
  }
}

TEST_F(RenderTest, LockStatesDoNotStopTheDrawing) {
  m.keyboard.shift_flags = pc::lock_scroll | pc::lock_num | pc::lock_caps | pc::lock_insert;
  EXPECT_EQ(draw(worked_mandelbrot), 0);
  EXPECT_EQ(m.bios.shift_polls(), static_cast<uint64_t>(pixels));
  EXPECT_EQ(screen(), expected_picture(worked_mandelbrot));
}

TEST_F(RenderTest, AStoppedDrawingSavesThePartDrawnSoFar) {
  const char* name = "stopped5.scr";
  m.bios.on_shift_poll = [&](uint64_t n) {
    if (n == 5000) m.keyboard.shift_flags = pc::shift_ctrl;
  };
  EXPECT_EQ(draw(worked_mandelbrot, std::string("y") + name + "\n"), 0);
  std::ifstream in(name, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(name);
  std::vector<uint8_t> page;  // the file without the 0Dh written in front of each 0Ah
  for (std::size_t i = 0; i < file.size(); ++i)
    if (!(file[i] == 0x0D && i + 1 < file.size() && file[i + 1] == 0x0A)) page.push_back(file[i]);
  ASSERT_EQ(page.size(), 0x8000u);
  for (uint32_t i = 0; i < 0x8000; ++i) ASSERT_EQ(page[i], m.card.memory(i)) << "byte " << i;
  EXPECT_EQ(lit_pixels(), [&] {
    std::vector<bool> full = expected_picture(worked_mandelbrot);
    return static_cast<int>(std::count(full.begin(), full.begin() + 5001, true));
  }());
}

// A key typed while the picture grows does not stop it: it ends the wait after the drawing, and the
// next key reaches the menu. So does the scan code left over from an extended key at the save question.
TEST_F(RenderTest, KeysTypedBeforeTheDrawingEndsAreKeptForTheWaitAndTheMenu) {
  m.keyboard.type(keys_for(worked_mandelbrot));
  m.bios.on_shift_poll = [&](uint64_t n) {
    if (n == 777) m.keyboard.type("xq");
  };
  EXPECT_EQ(run(shell::main), 0);
  EXPECT_EQ(m.bios.shift_polls(), static_cast<uint64_t>(pixels));
  EXPECT_EQ(text_at(36, 12, 7), "bye ...");

  m.bios.on_shift_poll = nullptr;
  shell::reset_console();
  std::string keys = keys_for(worked_mandelbrot, "");
  m.keyboard.type(keys);
  m.keyboard.push_extended(pc::scan::f1);  // a "no", whose scan code ends the wait
  m.keyboard.type("q");
  EXPECT_EQ(run(shell::main), 0);
  EXPECT_EQ(m.bios.shift_polls(), static_cast<uint64_t>(2 * pixels));
  EXPECT_EQ(text_at(36, 12, 7), "bye ...");
}

TEST_F(RenderTest, AnArithmeticExceptionEndsTheProgramWithItsMessageAndStatus3) {
  const exact::Window huge_column = mandelbrot_window(1, 4, 1, -2e19f, 1.25f, -1.25f);
  const exact::Window dark = mandelbrot_window(0, 4, 1, -2e19f, 1.25f, -1.25f);
  // z0 beyond 4.3e9 overflows at the first iteration's squared magnitude: here from column 430 on.
  const exact::Window julia_late = julia_window(1, 4, 7.18e9f, 0, 0, 0, 0, 0);
  exact::Window infinite = mandelbrot_window(1, 4, 1, -INFINITY, 1.25f, -1.25f);
  const struct {
    const char* what;
    const exact::Window* window;
    uint16_t control_word;
    const char* message;
    int status;
    int plotted;
  } cases[] = {
      {"overflow at the first pixel", &huge_column, 0x0332, "Floating point error: Overflow.", 3, 0},
      {"no iteration, no overflow", &dark, 0x0332, "", 0, pixels},
      {"overflow masked: the drawing goes on", &huge_column, 0x037F, "", 0, pixels},
      {"overflow at a later pixel", &julia_late, 0x0332, "Floating point error: Overflow.", 3, 430 * 348},
      {"an infinite minimum: 0 times infinity", &infinite, 0x0332, "Floating point error: Domain.", 3, 0},
  };
  for (const auto& c : cases) {
    m.dos.stderr_text.clear();
    m.bios.reset_shift_polls();
    shell::reset_console();
    pc::fpu_load_control_word(c.control_word);
    std::string keys = keys_for(*c.window);
    if (std::isinf(c.window->horizontal_min)) keys.replace(keys.find("-inf"), 4, "-1e39");  // typed too large
    m.keyboard.type(keys.substr(1));
    EXPECT_EQ(run(c.window->julia ? fractal::julia : fractal::mandelbrot), c.status) << c.what;
    EXPECT_EQ(m.dos.stderr_text, c.message) << c.what;
    EXPECT_EQ(m.bios.shift_polls(), static_cast<uint64_t>(c.plotted)) << c.what;
    EXPECT_EQ(m.card.display().kind, pc::DisplayState::Kind::graphics) << c.what << ": the card is left as it is";
    if (c.window == &julia_late) {
      EXPECT_EQ(lit_pixels(), 430 * 348) << "every pixel before it lit (count 1), the one that failed not plotted";
#if VELDRIX_TEST_MPFR
      bool overflow_here = exact::count(*c.window, exact::steps(*c.window), 430, 0).overflow;
      bool overflow_before = exact::count(*c.window, exact::steps(*c.window), 429, 347).overflow;
      EXPECT_TRUE(overflow_here && !overflow_before) << "the exact model fails at the same pixel";
#endif
    }
  }
}

}  // namespace
