// The interleaved kernel and the threaded pixel engine against the one-pixel kernel: every count and
// exception flag of whole pictures; whole drawings through the program (pages, saved files, the stop
// at every kind of pixel, exceptions reported at their pixel and never beyond a stop); the threads'
// end; the worker count setting.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "drawing_windows.hpp"
#include "engine/threaded_pixel_engine.hpp"
#include "fractal/escape_kernel.hpp"
#include "fractal/fractal.hpp"
#include "fractal/kernel_choice.hpp"
#include "fractal/pixel_engine.hpp"
#include "fractal/x87.hpp"
#include "machine_fixture.hpp"
#include "temp_dir.hpp"

namespace {

// 250,560 pixels. Pixel n stands for column n / 348 and row n % 348, the order the program plots
// in, so pixel 348 is the top of column 1. Every picture below is indexed this way.
constexpr int32_t pixels = 720 * 348;
// The reference the other pictures are held against: each pixel is computed on its own by
// escape_count, so no run length, kernel choice or thread can affect it.
std::vector<fractal::EscapeResult> one_pixel_picture(const fractal::EscapeParameters& p) {
  std::vector<fractal::EscapeResult> r;
  for (int16_t column = 0; column < 720; ++column)
    for (int16_t row = 0; row < 348; ++row) r.push_back(fractal::escape_count(p, column, row));
  return r;
}

// Cuts the picture into runs of `run` consecutive pixels, and the last run takes what is left.
// With 1001, a run covers two whole columns and 305 pixels more, and the last one holds 310.
std::vector<fractal::EscapeResult> interleaved_picture(const fractal::EscapeParameters& p, int32_t run,
                                                      fractal::Kernel kernel) {
  // Sized in full beforehand, because escape_counts writes its results through a pointer to the
  // run's first slot.
  std::vector<fractal::EscapeResult> r(pixels);
  for (int32_t first = 0; first < pixels; first += run)
    fractal::escape_counts(kernel, p, first, std::min(run, pixels - first), &r[first]);
  return r;
}

// With `ahead`, the workers are started before the drawing and join it as they come up.
std::vector<fractal::EscapeResult> engine_picture(const fractal::EscapeParameters& p, int workers, bool ahead = false) {
  engine::ThreadedPixelEngine e(workers);
  std::vector<fractal::EscapeResult> r;
  if (ahead) e.start();
  e.begin(p);
  // Results are asked for in drawing order, as the program does when it plots.
  for (int16_t column = 0; column < 720; ++column)
    for (int16_t row = 0; row < 348; ++row) r.push_back(e.result(column, row));
  e.end();
  return r;
}

// The first pixel whose count or flags differ, or -1.
int32_t first_difference(const std::vector<fractal::EscapeResult>& a, const std::vector<fractal::EscapeResult>& b) {
  // Both pictures must hold `pixels` results. Flags count as well as counts, since a pixel with
  // the right count but another exception flag could end the program at a different place.
  for (int32_t i = 0; i < pixels; ++i)
    if (a[i].count != b[i].count || a[i].flags != b[i].flags) return i;
  return -1;
}

TEST(PixelEngine, EveryKernelAndEngineGiveTheOnePixelResultsOnWholePictures) {
  for (const PictureCase& c : picture_cases) {
    const fractal::EscapeParameters p = parameters_of(c.window, c.trap_flags);
    // Worked out once for each case and shared by all the comparisons below. The window comes with
    // its own trap flags, so trapped exceptions are compared too.
    const std::vector<fractal::EscapeResult> want = one_pixel_picture(p);
    // The engine's runs, and runs that cross columns and leave a short one at the end.
    for (fractal::Kernel k : {fractal::Kernel::simd, fractal::Kernel::portable, fractal::Kernel::x87}) {
      EXPECT_EQ(first_difference(interleaved_picture(p, engine::ThreadedPixelEngine::run_pixels, k), want), -1)
          << c.what << ", kernel " << static_cast<int>(k);
      EXPECT_EQ(first_difference(interleaved_picture(p, 1001, k), want), -1) << c.what << ", kernel " << static_cast<int>(k);
    }
    // 0 workers leaves all the computing to the calling thread, while 1 and 3 make it share the
    // work with others.
    for (int workers : {0, 1, 3})
      EXPECT_EQ(first_difference(engine_picture(p, workers), want), -1) << c.what << ": on " << workers << " workers";
    EXPECT_EQ(first_difference(engine_picture(p, 6, true), want), -1) << c.what << ": on workers started ahead";
  }
}

// Work shared between drawings runs each part once, on any number of workers, and drawings go on
// after the workers are let go, on the program thread alone.
TEST(PixelEngine, SharedWorkRunsEachPartOnceAndDrawingsGoOnAfterTheWorkersRetire) {
  const fractal::EscapeParameters p = parameters_of(picture_cases[0].window, picture_cases[0].trap_flags);
  const std::vector<fractal::EscapeResult> want = one_pixel_picture(p);
  // Unlike engine_picture, this draws on an engine it is given, so the same engine can be tried
  // before and after its workers retire.
  const auto picture = [](engine::ThreadedPixelEngine& e, const fractal::EscapeParameters& parameters) {
    std::vector<fractal::EscapeResult> r;
    e.begin(parameters);
    for (int16_t column = 0; column < 720; ++column)
      for (int16_t row = 0; row < 348; ++row) r.push_back(e.result(column, row));
    e.end();
    return r;
  };
  for (int workers : {0, 1, 5}) {
    // Declared outside the block so that it outlives the engine: the parts handed to retire may
    // still be running until the engine is destroyed, and they write here.
    std::vector<std::atomic<int>> last(3);  // the parts the workers take as they leave
    {
      engine::ThreadedPixelEngine e(workers);
      e.start();
      EXPECT_EQ(first_difference(picture(e, p), want), -1) << workers << " workers";
      // With 5 workers, 1 and 3 parts leave some of them without work, and 40 parts make threads
      // come back for more.
      for (int parts : {1, 3, 40}) {
        // Atomic because parts may run on different threads at once. Counting the runs, rather
        // than setting a mark, lets a part taken twice show up as 2.
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
        e.share(parts, [&](int part) { runs[static_cast<std::size_t>(part)].fetch_add(1); });
        // Read as soon as share returns, so this also relies on share not returning before its
        // last part is done.
        for (int part = 0; part < parts; ++part)
          EXPECT_EQ(runs[static_cast<std::size_t>(part)].load(), 1)
              << workers << " workers, part " << part << " of " << parts;
      }
      e.retire([&](int part) { last[static_cast<std::size_t>(part)].fetch_add(1); }, 3);
      EXPECT_EQ(first_difference(picture(e, p), want), -1) << workers << " workers retired";
      // A plain int is enough here: with the workers retired, the parts run one after another on
      // this thread.
      int alone = 0;
      e.share(4, [&](int) { ++alone; });
      EXPECT_EQ(alone, 4) << workers << " workers retired: the caller takes every part";
    }
    // Checked only after the block, when the engine's destructor has run. With 0 workers there is
    // no leaving thread to take these parts, yet each must still have run once.
    for (std::size_t part = 0; part < last.size(); ++part)
      EXPECT_EQ(last[part].load(), 1) << workers << " workers, last part " << part << ": taken once by the end";
  }
}

#if VELDRIX_HAS_X87
// Threads start with whatever x87 settings they inherit; no count depends on them.
TEST(PixelEngine, AThreadsOwnX87SettingsChangeNoCount) {
  const fractal::EscapeParameters p = parameters_of(zoom(false, 60, -0.743643f, 0.1318255f, 1e-5f));
  const std::vector<fractal::EscapeResult> want = one_pixel_picture(p);
  // Kept so that the tests that follow in this process get their usual arithmetic back.
  const uint16_t saved = fractal::x87_control_word();
  fractal::x87_load_control_word(0x087F);  // 24-bit significands, rounding up, all masked
  const std::vector<fractal::EscapeResult> on_program_thread = engine_picture(p, 0);
  // The engine is built inside this call, after the control word was changed, so its threads are
  // started from a thread with the odd settings.
  const std::vector<fractal::EscapeResult> on_workers = engine_picture(p, 2);
  // Read before the saved word is put back, or the check below would see the restored value and
  // prove nothing.
  const uint16_t after = fractal::x87_control_word();
  fractal::x87_load_control_word(saved);
  EXPECT_EQ(after, 0x087F) << "the thread's settings are its own again afterwards";
  EXPECT_EQ(first_difference(on_program_thread, want), -1);
  EXPECT_EQ(first_difference(on_workers, want), -1);
}
#endif

// What one run of the program leaves behind. The program polls Shift once after each plotted
// pixel, so `polls` is also the number of pixels plotted. `file` is empty when nothing was saved.
struct Outcome {
  int status = 0;
  std::string error;
  uint64_t polls = 0;
  std::vector<uint8_t> video;
  std::vector<uint8_t> file;
};

class EngineDrawingTest : public MachineTest {
 protected:

  // Draws the window through the program on the engine (nullptr: one pixel at a time, when asked),
  // with Shift pressed after pixel stop_after (-1: held from the start; beyond the last: never).
  Outcome draw(const exact::Window& w, fractal::PixelEngine* pixel_engine, int32_t stop_after,
               uint16_t control_word, bool save) {
    // One test draws many times on the same machine, so pages, console, error text and poll count
    // are reset first. The poll count has to restart at 0 because the hook below takes n as the
    // pixel's number in this drawing.
    herc::init_pages();
    shell::reset_console();
    m.dos.stderr_text.clear();
    m.bios.reset_shift_polls();
    m.keyboard.shift_flags = stop_after < 0 ? pc::shift_left : 0;
    // The poll comes after the pixel is plotted, so pressing Shift at poll n still leaves pixel n
    // drawn: stop_after 701 gives 702 polls. A value of `pixels` is never reached, as the last
    // poll is number 250,559.
    m.bios.on_shift_poll = [&](uint64_t n) {
      if (static_cast<int64_t>(n) == stop_after) m.keyboard.shift_flags = pc::shift_left;
    };
    // Decides which exceptions end the program. 0x0332 leaves invalid operation, division by zero
    // and overflow unmasked; 0x037F masks all six. Both keep 64-bit significands.
    pc::fpu_load_control_word(control_word);
    std::string keys = keys_for(w, save ? "ydrawn.scr\n" : "n");
    // An infinite bound is typed as a number beyond the largest single, about 3.4e38, so "-inf"
    // becomes "-1e39". The loop ends because the replacement does not contain "inf".
    for (size_t at; (at = keys.find("inf")) != std::string::npos;) keys.replace(at, 3, "1e39");  // typed too large
    // The first key is the one the menu would take. The action is run directly here, so that key
    // must not reach its first question.
    m.keyboard.type(keys.substr(1));

    fractal::install_pixel_engine(pixel_engine);
    Outcome o;
    o.status = run(w.julia ? fractal::julia : fractal::mandelbrot);
    // Taken out again before returning, so no later drawing uses an engine that its test has
    // already destroyed.
    fractal::install_pixel_engine(nullptr);
    o.error = m.dos.stderr_text;
    o.polls = m.bios.shift_polls();
    for (uint32_t i = 0; i < pc::Machine::video_size; ++i) o.video.push_back(m.card.memory(i));
    o.file = file_bytes("drawn.scr");
    // Removed at once, or a later drawing that saves nothing would be credited with this file.
    std::remove("drawn.scr");
    return o;
  }

  TempDir dir;
};

TEST_F(EngineDrawingTest, DrawingsStopsAndExceptionsAreTheSameOnTheThreadedEngine) {
  const exact::Window deep = zoom(false, 64, -0.743643f, 0.1318255f, 1e-5f);
  const exact::Window busy = zoom(false, 5000, -0.743643f, 0.1318255f, 1e-5f);  // runs still under way at the stop
  // The first column lies at -2e19, whose square, 4e38, is too large for a single.
  const exact::Window huge_column = mandelbrot_window(1, 4, 1, -2e19f, 1.25f, -1.25f);
  // The column step is 7.18e9 / 718 = 1e7, so column 430 starts from 4.3e9. Its fourth power,
  // 3.42e38, no longer fits a single, while that of column 429, 3.39e38, still does.
  const exact::Window julia_late = julia_window(1, 4, 7.18e9f, 0, 0, 0, 0, 0);  // overflows from column 430 on
  const exact::Window infinite = mandelbrot_window(1, 4, 1, -INFINITY, 1.25f, -1.25f);
  constexpr int32_t never = pixels;
  // The pixels in columns 0 to 429, and so the polls made before the failing pixel: 149,640.
  constexpr int32_t first_overflow = 430 * 348;
  const struct {
    const char* what;
    const exact::Window* window;
    int32_t stop_after;
    uint16_t control_word;
    bool save;
    int status;
    uint64_t polls;
  } cases[] = {
      {"worked Mandelbrot, saved", &worked_mandelbrot, never, 0x0332, true, 0, pixels},
      {"worked Julia", &worked_julia, never, 0x0332, false, 0, pixels},
      {"a deep zoom, saved", &deep, never, 0x0332, true, 0, pixels},
      {"Shift held from the start", &worked_mandelbrot, -1, 0x0332, true, 0, 1},
      {"stopped after the first pixel", &worked_mandelbrot, 0, 0x0332, false, 0, 1},
      {"stopped inside a column", &worked_mandelbrot, 348 * 2 + 5, 0x0332, true, 0, 348 * 2 + 6},
      {"stopped at the end of a column", &worked_mandelbrot, 348 * 5 - 1, 0x0332, false, 0, 348 * 5},
      {"stopped after the last pixel", &worked_mandelbrot, pixels - 1, 0x0332, true, 0, pixels},
      {"stopped early while runs are under way", &busy, 1000, 0x0332, true, 0, 1001},
      {"overflow at the first pixel", &huge_column, never, 0x0332, false, 3, 0},
      {"overflow masked: the drawing goes on", &huge_column, never, 0x037F, false, 0, pixels},
      {"overflow at a later pixel", &julia_late, never, 0x0332, false, 3, first_overflow},
      {"stopped at the last pixel before the overflow", &julia_late, first_overflow - 1, 0x0332, true, 0,
       first_overflow},
      {"stopped long before the overflow", &julia_late, 100, 0x0332, false, 0, 101},
      {"0 times infinity", &infinite, never, 0x0332, false, 3, 0},
  };
  engine::ThreadedPixelEngine threaded(3);
  threaded.start();  // its workers come up during the first drawing
  // One engine serves every case in turn, so anything left over from a stopped or failed drawing
  // would show up in the next.
  for (const auto& c : cases) {
    const Outcome one_pixel = draw(*c.window, nullptr, c.stop_after, c.control_word, c.save);
    const Outcome engine = draw(*c.window, &threaded, c.stop_after, c.control_word, c.save);
    EXPECT_EQ(threaded.busy_workers(), 0) << c.what << ": every worker done with the drawing";
    // The one-pixel drawing is first checked against the table. Without this, both ways of drawing
    // could go wrong alike and still agree.
    EXPECT_EQ(one_pixel.status, c.status) << c.what;
    EXPECT_EQ(one_pixel.polls, c.polls) << c.what;
    EXPECT_EQ(one_pixel.file.empty(), !c.save || c.status != 0) << c.what;
    EXPECT_EQ(engine.status, one_pixel.status) << c.what;
    EXPECT_EQ(engine.error, one_pixel.error) << c.what;
    EXPECT_EQ(engine.polls, one_pixel.polls) << c.what;
    EXPECT_TRUE(engine.video == one_pixel.video) << c.what << ": the video memory differs";
    EXPECT_TRUE(engine.file == one_pixel.file) << c.what << ": the saved file differs";
  }
}

// On no worker the program's thread computes every run itself: before each column's, and before the
// drawing's end, the host is told (it lets the front-ends see the pixels plotted so far).
TEST_F(EngineDrawingTest, TheHostIsToldBeforeTheProgramsThreadComputesOrWaitsForPixels) {
  std::vector<uint64_t> plotted;  // at each call
  {
    // The inner block destroys the engine before the last check, which is about what its
    // destructor does.
    engine::ThreadedPixelEngine e(0);
    e.set_before_wait([&] { plotted.push_back(m.bios.shift_polls()); });
    draw(worked_mandelbrot, &e, pixels, 0x0332, false);
    ASSERT_FALSE(plotted.empty());
    EXPECT_EQ(plotted.back(), static_cast<uint64_t>(pixels)) << "told before the end waits for the workers";
    // Looks for a call made when exactly the columns before this one were plotted: 0 for column 0,
    // 348 for column 1, 250,212 for column 719. Further calls in between are allowed.
    for (int32_t column = 0; column < 720; ++column)
      EXPECT_NE(std::find(plotted.begin(), plotted.end(), static_cast<uint64_t>(column * 348)), plotted.end())
          << "column " << column;
    plotted.clear();
  }
  EXPECT_TRUE(plotted.empty()) << "the engine's own end tells nothing: what it told may be gone";
}

// Forming a pixel's point raises what a drawing with no iteration still meets: the program ends at
// that pixel, on every kernel, one pixel at a time or on one or several workers.
TEST_F(EngineDrawingTest, AnExceptionFormingAPointEndsTheDrawingWithOrWithoutIterations) {
  constexpr int32_t last_column = 719 * 348;
  // Columns reach the maximum at 718 and rows at 346, so the last of each lies one step beyond.
  // From 3.0e38 to 3.4028e38 a column step is about 5.6e34, which takes column 719 to 3.4034e38,
  // past the largest single. The row case fails at row 347 of column 0, after 347 plotted pixels.
  const struct {
    const char* what;
    exact::Window window;
    const char* error;  // nullptr: the drawing ends well
    uint64_t polls;
  } cases[] = {
      {"limit 0, a overflows at column 719", mandelbrot_window(0, 4, 3.4028e38f, 3.0e38f, 1, -1),
       "Floating point error: Overflow.", last_column},
      {"limit 0, b overflows at row 347", mandelbrot_window(0, 4, 1, -1, 3.4028e38f, 3.0e38f),
       "Floating point error: Overflow.", 347},
      {"modulus -5, a overflows at column 719", mandelbrot_window(9, -5, 3.4028e38f, 3.0e38f, 1, -1),
       "Floating point error: Overflow.", last_column},
      {"limit 0, 0 x infinity", mandelbrot_window(0, 4, INFINITY, -2, 1.25f, -1.25f),
       "Floating point error: Domain.", 0},
      {"limit 1, m overflows at once", mandelbrot_window(1, 4, 3.4028e38f, 3.0e38f, 1, -1),
       "Floating point error: Overflow.", 0},
      {"limit 0, finite", mandelbrot_window(0, 4, 1, -2, 1.25f, -1.25f), nullptr, pixels},
      {"limit 1, finite", mandelbrot_window(1, 4, 1, -2, 1.25f, -1.25f), nullptr, pixels},
  };
  engine::ThreadedPixelEngine one(1), several(4);
  using fractal::Kernel;
  for (Kernel k : {Kernel::simd, Kernel::portable, Kernel::x87, Kernel::model}) {
    fractal::use_kernel(k);
    // The cast gives the list one element type; a bare nullptr beside the two pointers would not
    // compile.
    for (engine::ThreadedPixelEngine* e : {static_cast<engine::ThreadedPixelEngine*>(nullptr), &one, &several}) {
      const std::string on = ", kernel " + std::to_string(static_cast<int>(k)) +
                             (e ? ", workers " + std::to_string(e->workers()) : ", one pixel at a time");
      for (const auto& c : cases) {
        const Outcome o = draw(c.window, e, pixels, 0x0332, true);
        EXPECT_EQ(o.status, c.error ? 3 : 0) << c.what << on;
        EXPECT_EQ(o.error, c.error ? c.error : "") << c.what << on;
        EXPECT_EQ(o.polls, c.polls) << c.what << on;
        EXPECT_EQ(o.file.empty(), c.error != nullptr) << c.what << on << ": saved only when the drawing ends well";
      }
    }
  }
  // The kernel in use outlasts a test, so the last one tried here, the model, must not stay
  // selected.
  fractal::use_kernel(fractal::Kernel::simd);
}

TEST(PixelEngine, TheWorkerCountSettingIsANumberFrom0To256OrNothing) {
  std::string error;
  EXPECT_GE(engine::worker_count(nullptr, error), 1) << "one fewer than the processors, at least one";
  EXPECT_GE(engine::worker_count("", error), 1);
  EXPECT_EQ(engine::worker_count("0", error), 0);
  EXPECT_EQ(engine::worker_count("6", error), 6);
  EXPECT_EQ(engine::worker_count("256", error), 256);
  EXPECT_TRUE(error.empty());
  // One step outside either end, words, trailing letters, a number beyond 64 bits, and the blanks
  // and plus sign that the C library's number parsing would partly let through.
  for (const char* bad : {"257", "-1", "four", "4x", "99999999999999999999", " 4", "4 ", "+4"}) {
    error.clear();
    EXPECT_EQ(engine::worker_count(bad, error), -1) << bad;
    EXPECT_EQ(error, std::string("VELDRIX_THREADS=") + bad + " is not a number of threads from 0 to 256");
  }
}

}  // namespace

namespace {

TEST(PixelEngine, TheKernelSettingIsSimdPortableX87ModelOrNothing) {
  std::string error;
  // The order matters, because each choice stays in force until the next. x87 comes again just
  // before the empty setting, which shows that an empty value selects simd rather than keeping the
  // current kernel. The list must end on simd, which the bad values below are expected to leave in
  // place.
  const struct {
    const char* setting;
    fractal::Kernel kernel;
  } good[] = {{"x87", fractal::Kernel::x87},   {"model", fractal::Kernel::model},
              {"simd", fractal::Kernel::simd}, {"portable", fractal::Kernel::portable},
              {"x87", fractal::Kernel::x87},   {"", fractal::Kernel::simd},
              {nullptr, fractal::Kernel::simd}};
  for (const auto& g : good) {
    EXPECT_TRUE(fractal::choose_kernel(g.setting, error)) << (g.setting ? g.setting : "unset");
    EXPECT_EQ(fractal::kernel_in_use(), g.kernel) << (g.setting ? g.setting : "unset");
  }
  EXPECT_TRUE(error.empty());
  // Names must match exactly: capitals, a trailing blank and the names of instruction sets are
  // refused.
  for (const char* bad : {"SIMD", "avx512", "neon", "x87 ", "fast"}) {
    error.clear();
    EXPECT_FALSE(fractal::choose_kernel(bad, error)) << bad;
    EXPECT_EQ(error, std::string("VELDRIX_KERNEL=") + bad + " is not one of: simd, portable, x87, model");
    EXPECT_EQ(fractal::kernel_in_use(), fractal::Kernel::simd) << "a bad value changes nothing";
  }
}

}  // namespace
