// veldrix-render's parts: its command line read as VELDRIX reads typed answers, the zoom series'
// windows, the page it draws against the page VELDRIX's own drawing leaves, its pictures, its files
// written whole or not at all, and its progress lines.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "drawing_windows.hpp"
#include "fractal/drawing_parameters.hpp"
#include "fractal/fractal.hpp"
#include "host/batch/drawing.hpp"
#include "host/files/file_replacement.hpp"
#include "host/pictures/monitor_render.hpp"
#include "host/batch/arguments.hpp"
#include "host/pictures/render_picture.hpp"
#include "host/batch/progress.hpp"
#include "host/batch/work_sample.hpp"
#include "host/pictures/screen_image.hpp"
#include "host/batch/zoom_series.hpp"
#include "machine_fixture.hpp"
#include "screenfile/codec.hpp"
#include "temp_dir.hpp"
#if VELDRIX_RENDER_PNG
#include <png.h>

#include "host/batch/info.hpp"
#include "host/pictures/render_png.hpp"
#endif

namespace {

// Puts the program's name in front, where argv has it, so that a case lists just what a user
// types. A refused command line gives an empty optional and its reason in error.
std::optional<host::RenderRequest> parse(std::vector<const char*> args, std::string& error) {
  args.insert(args.begin(), "veldrix-render");
  return host::parse_render_arguments(static_cast<int>(args.size()), args.data(), error);
}

// The whole string has to fit the grammar. C's strtod would take a leading blank, 0x10, inf and
// nan, and would stop quietly after the 1 of 1,5, so it cannot decide this alone. The cases that
// are integers are reals as well, but not the other way round.
TEST(BatchArguments, NumbersAreWholeStringsInTheGrammarOfTypedAnswers) {
  const struct {
    const char* text;
    bool integer, real;
  } cases[] = {
      {"21", true, true},      {"-2", true, true},      {"+7", true, true},     {"1.25", false, true},
      {"-.5", false, true},    {"5.", false, true},     {"1e-5", false, true},  {"2E+3", false, true},
      {"", false, false},      {"-", false, false},     {".", false, false},    {"1e", false, false},
      {"1e+", false, false},   {"e5", false, false},    {"1.2.3", false, false}, {" 1", false, false},
      {"1 ", false, false},    {"0x10", false, false},  {"inf", false, false},  {"nan", false, false},
      {"1,5", false, false},   {"--1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::is_integer_text(c.text), c.integer) << '"' << c.text << '"';
    EXPECT_EQ(host::is_real_text(c.text), c.real) << '"' << c.text << '"';
  }
}

TEST(BatchArguments, ValuesAreReadByTheProgramsOwnConversions) {
  std::string error;
  // 65557 is 65536 + 21, so 16 bits keep 21; -65532 + 65536 gives 4. Values such as -2 and -1.5
  // start with a dash and must still be read as numbers, not as options.
  auto r = parse({"julia", "65557", "-65532", "0.1", "-2", "1e-5", "-1.5", "-1", "0", "-o", "a.png"}, error);
  ASSERT_TRUE(r) << error;
  EXPECT_TRUE(r->window.julia);
  EXPECT_EQ(r->window.iteration_limit, 21);  // 16-bit wrap
  EXPECT_EQ(r->window.modulus, 4);
  EXPECT_EQ(r->window.horizontal_max, 0.1f);  // rounded once to the nearest single
  EXPECT_EQ(r->window.vertical_max, 1e-5f);
  EXPECT_EQ(r->window.p, -1.0f);
  EXPECT_EQ(r->png_path, "a.png");
}

TEST(BatchArguments, OptionsAreTakenInEitherForm) {
  std::string error;
  // A value may follow its option after an equals sign or as the next word. The option --zoom-to
  // takes four words, horizontal MAX and MIN and then vertical MAX and MIN, and the first two
  // start with a dash here without being options.
  auto r = parse({"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "--scr=x-%d.scr", "--phosphor", "amber",
                  "--aspect=4:3", "--scale", "3", "--zoom-to", "-0.7", "-0.8", "0.2", "0.1", "--frames", "5",
                  "-o", "f-%03d.png", "--quiet"},
                 error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->scr_path, "x-%d.scr");
  ASSERT_TRUE(r->phosphor);
  EXPECT_EQ(r->phosphor->rgb[host::dot_normal], host::phosphor_amber.rgb[host::dot_normal]);
  EXPECT_TRUE(r->four_three);
  EXPECT_EQ(r->scale, 3);
  EXPECT_TRUE(r->zoom);
  EXPECT_EQ(r->zoom_to.horizontal_max, -0.7f);
  EXPECT_EQ(r->zoom_to.vertical_min, 0.1f);
  EXPECT_EQ(r->frames, 5);
  EXPECT_TRUE(r->quiet);
}

// The words of a command line as a POSIX shell splits it, for lines of plain, single-quoted and
// double-quoted words (with nothing to escape in them).
std::vector<std::string> shell_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  bool in_word = false;
  for (char c : line) {
    if (quote) {
      // Inside quotes a blank is an ordinary character. A closing quote does not end the word, so
      // pieces that touch are joined: 'it' followed by "'" and 's' gives it's.
      if (c == quote) quote = 0; else word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ') {
      // A second blank in a row finds no word begun and adds nothing, while a pair of quotes with
      // nothing between them does count as an empty word.
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

TEST(BatchArguments, TheCommandStoredInAPictureIsTheRequestAgain) {
  // The third request's file name holds an apostrophe, blanks, a dollar sign and a backslash,
  // which a shell would change or split at unless the command quotes them. Its limit and modulus
  // are ones that wrap in 16 bits.
  const std::vector<std::vector<const char*>> requests = {
      {"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "set.png"},
      {"julia", "30", "4", "2", "-2", "1.5", "-1.5", "-1", "0.1", "-o", "first.png", "--phosphor", "green", "--aspect",
       "4:3", "--scale", "2", "--scr", "first.scr", "-q"},
      {"mandelbrot", "65557", "-65532", "0.1", "-2e-3", "1e-5", "-1.5", "-o", "it's a $picture\\.png"},
      {"mandelbrot", "50", "4", "1", "-2", "1.25", "-1.25", "--zoom-to", "-0.7", "-0.8", "0.15", "0.1", "--frames",
       "3", "-o", "frame-%04d.png", "--aspect", "dots"},
  };
  for (const auto& args : requests) {
    std::string error;
    const auto r = parse(args, error);
    ASSERT_TRUE(r) << error;
    const std::string command = host::render_command(*r);
    std::vector<std::string> words = shell_words(command);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], "veldrix-render") << command;
    std::vector<const char*> again;
    // The program's name is left out because parse puts it in front again.
    for (std::size_t i = 1; i < words.size(); ++i) again.push_back(words[i].c_str());
    const auto back = parse(again, error);
    ASSERT_TRUE(back) << command << ": " << error;
    SCOPED_TRACE(command);
    // The requests are compared by their values and not by their words: the command may write a
    // number otherwise than it was typed, so long as it reads back as the same single.
    EXPECT_EQ(back->window.julia, r->window.julia);
    EXPECT_EQ(back->window.iteration_limit, r->window.iteration_limit);
    EXPECT_EQ(back->window.modulus, r->window.modulus);
    for (auto field : {&host::DrawingWindow::horizontal_max, &host::DrawingWindow::horizontal_min,
                       &host::DrawingWindow::vertical_max, &host::DrawingWindow::vertical_min, &host::DrawingWindow::p,
                       &host::DrawingWindow::q})
      EXPECT_EQ(back->window.*field, r->window.*field);
    EXPECT_EQ(back->png_path, r->png_path);
    EXPECT_EQ(back->scr_path, "") << "the command writes the picture alone";
    EXPECT_EQ(back->phosphor_name, r->phosphor_name);
    EXPECT_EQ(back->four_three, r->four_three);
    EXPECT_EQ(back->scale, r->scale);
    EXPECT_EQ(back->zoom, r->zoom);
    EXPECT_EQ(back->frames, r->frames);
    EXPECT_EQ(back->zoom_to.horizontal_min, r->zoom_to.horizontal_min);
  }
}

TEST(BatchArguments, BadArgumentsAreNamed) {
  // Each case comes with the words its message must hold, so that the user can see which argument
  // is meant. Two of the zoom targets are numbers that make no window: MAX 0 and MIN 1 give a
  // width of -1, and MAX 1 and MIN 1 a height of 0, and neither can be reached from a positive
  // size by a constant factor. The last two cases name one file twice, once in the same words and
  // once by another path.
  const struct {
    std::vector<const char*> args;
    const char* named;
  } cases[] = {
      {{}, "mandelbrot or julia"},
      {{"mandel", "1"}, "\"mandel\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-o", "a.png"}, "QMIN is missing"},
      {{"mandelbrot", "21.5", "4", "1", "-2", "1.25", "-1.25", "-o", "a.png"}, "LIMIT \"21.5\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25x", "-o", "a.png"}, "QMIN \"-1.25x\""},
      {{"julia", "21", "4", "1", "-2", "1.25", "-1.25", "0", "q", "-o", "a.png"}, "Q \"q\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "7", "-o", "a.png"}, "unexpected argument \"7\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25"}, "nothing to write"},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o"}, "-o needs a value"},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "a.png", "--colour", "x"}, "unknown option \"--colour\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "a.png", "--phosphor", "red"}, "--phosphor \"red\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "a.png", "--aspect", "16:9"}, "--aspect \"16:9\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "a.png", "--scale", "0"}, "--scale \"0\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "a.png", "--scale", "12"}, "--scale \"12\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "a.png", "--frames", "3"}, "--frames needs --zoom-to"},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "%d.png", "--zoom-to", "1", "0", "1"}, "four values"},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "%d.png", "--zoom-to", "1", "0", "1", "z",
        "--frames", "3"},
       "--zoom-to vertical MIN \"z\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "%d.png", "--zoom-to", "1", "0", "1", "0"},
       "--zoom-to needs --frames"},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "%d.png", "--zoom-to", "1", "0", "1", "0",
        "--frames", "1"},
       "--frames \"1\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "%d.png", "--zoom-to", "1", "0", "1", "0",
        "--frames", "99999999999999999999999"},
       "--frames \"99999999999999999999999\""},  // read no further than it can be a number: no overflow
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "a.png", "--zoom-to", "1", "0", "1", "0",
        "--frames", "3"},
       "no frame number"},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "%d.png", "--zoom-to", "0", "1", "1", "0",
        "--frames", "3"},
       "widths must be"},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "%d.png", "--zoom-to", "1", "0", "1", "1",
        "--frames", "3"},
       "heights must be"},
      {{"--info", "a.png", "extra"}, "--info takes one file"},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "x", "--scr", "x"}, "the same file, \"x\""},
      {{"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25", "-o", "/dev/null", "--scr", "/dev/../dev/null"},
       "the same file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.args, error)) << c.named;
    // The text is searched for and not compared whole, so the rest of a message can be reworded
    // without changing this table.
    EXPECT_NE(error.find(c.named), std::string::npos) << "error \"" << error << "\" does not name " << c.named;
  }
}

TEST(BatchArguments, OutputsThatLeadToOneFileAreRefusedWhetherItExistsOrNot) {
  TempDir dir;
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(symlink("target.png", "link.png"), 0);  // dangling: writing it makes target.png
  const std::string absolute = dir.path() + "/x.png";
  // In a series the clash may lie in a later frame or between two different frames. The patterns
  // f%d and f%02d give f1 and f01 in frame 1 and first meet at f10. The patterns f1%d and f%d give
  // different names in any one frame, yet frame 1 of the first and frame 11 of the second are both
  // f11.png. So comparing the two outputs frame by frame is not enough.
  const struct {
    std::vector<const char*> outputs;
    bool series;       // 12 frames
    const char* said;  // nullptr: taken
  } cases[] = {
      {{"-o", "./x.png", "--scr", "x.png"}, false, "-o and --scr name the same file, \"./x.png\""},
      {{"-o", absolute.c_str(), "--scr", "x.png"}, false, "the same file"},
      {{"-o", "sub/../x.png", "--scr", "x.png"}, false, "the same file"},
      {{"-o", "link.png", "--scr", "target.png"}, false, "the same file, \"link.png\""},
      {{"-o", "f%d.png", "--scr", "./f%d.png"}, true, "the same file in frame 1, \"f1.png\""},
      {{"-o", "f%d.png", "--scr", "f%02d.png"}, true, "the same file in frame 10, \"f10.png\""},
      {{"-o", "f1%d.png", "--scr", "f%d.png"}, true, "frame 1 of -o and frame 11 of --scr are the same file"},
      {{"-o", "x.png", "--scr", "sub/x.png"}, false, nullptr},
      {{"-o", "f%d.png", "--scr", "f%d.scr"}, true, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args = {"mandelbrot", "21", "4", "1", "-2", "1.25", "-1.25"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    // Twelve frames, so that the clashes at frames 10 and 11 lie within the series. The target's
    // width of 1.5 and height of 2 are both positive and give no refusal of their own.
    if (c.series) args.insert(args.end(), {"--zoom-to", "0.5", "-1", "1", "-1", "--frames", "12"});
    std::string error;
    const bool taken = parse(args, error).has_value();
    EXPECT_EQ(taken, c.said == nullptr) << c.outputs[1] << " and " << c.outputs[3] << ": " << error;
    if (c.said) {
      EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
  }
  // The comparison must work without making the files: a probe that created link.png's target to
  // look at it would leave target.png behind.
  EXPECT_FALSE(std::filesystem::exists("x.png") || std::filesystem::exists("target.png")) << "nothing written";
}

TEST(BatchArguments, FramePatternsTakeOneNumberAndNoOtherConversion) {
  // The width is a minimum, so 123 under %02d keeps its three digits, and %% stands for one
  // percent sign. Refused are patterns with no number, with two, or with another conversion, for
  // which a printf call with one int would read a wrong or absent argument. A width of two digits,
  // a zero with no width and a minus flag are refused too, though printf knows them.
  const struct {
    const char* pattern;
    int number;
    const char* name;  // nullptr: refused
  } cases[] = {
      {"frame-%04d.png", 7, "frame-0007.png"}, {"f%d.png", 12, "f12.png"},    {"%3d", 5, "  5"},
      {"100%%-%d.png", 2, "100%-2.png"},       {"%02d", 123, "123"},          {"f.png", 1, nullptr},
      {"%d-%d.png", 1, nullptr},               {"%s.png", 1, nullptr},        {"%n%d", 1, nullptr},
      {"%ld.png", 1, nullptr},                 {"%10d", 1, nullptr},          {"%0d", 1, nullptr},
      {"%-4d", 1, nullptr},                    {"frame%", 1, nullptr},        {"%x.png", 1, nullptr},
  };
  for (const auto& c : cases) {
    std::string error;
    auto p = host::parse_frame_pattern(c.pattern, error);
    if (!c.name) {
      EXPECT_FALSE(p) << c.pattern;
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_TRUE(p) << c.pattern << ": " << error;
    EXPECT_EQ(host::frame_file_name(*p, c.number), c.name);
  }
}

TEST(BatchZoomSeries, TheWidthShrinksGeometricallyAndTheFixedPointStays) {
  // The frames are numbered from 0 and the last argument of zoom_frame is their count, so of three
  // frames 0 and 2 are the two windows typed. They have to come back exactly as given, to the bit,
  // and not as the result of a calculation that may round otherwise.
  host::DrawingWindow first;
  first.iteration_limit = 50, first.modulus = 4;
  first.horizontal_max = 1, first.horizontal_min = -2, first.vertical_max = 1.25f, first.vertical_min = -1.25f;
  const host::ZoomTarget last{-0.7f, -0.8f, 0.15f, 0.1f};
  const host::DrawingWindow f0 = host::zoom_frame(first, last, 0, 3);
  const host::DrawingWindow f1 = host::zoom_frame(first, last, 1, 3);
  const host::DrawingWindow f2 = host::zoom_frame(first, last, 2, 3);
  EXPECT_EQ(f0.horizontal_max, 1.0f);
  EXPECT_EQ(f0.vertical_min, -1.25f);
  EXPECT_EQ(f2.horizontal_max, -0.7f);
  EXPECT_EQ(f2.horizontal_min, -0.8f);
  EXPECT_EQ(f2.vertical_max, 0.15f);
  EXPECT_EQ(f2.vertical_min, 0.1f);
  EXPECT_EQ(f1.iteration_limit, 50);

  // The middle frame: the geometric mean of the widths, its centre moved by the share of the width
  // already lost, each end rounded to the nearest single.
  const auto check_axis = [](double max0, double min0, double max2, double min2, float max1, float min1) {
    // For the horizontal axis the widths are 3 and 0.1 and the centres -0.5 and -0.75. The middle
    // width is the root of 0.3, about 0.548. Of the 2.9 of width to lose, 2.452 are gone, a share
    // of 0.846, so the centre has moved by 0.846 x -0.25 to about -0.711. The window then runs
    // from about -0.985 to -0.438.
    const double w0 = max0 - min0, w2 = max2 - min2, c0 = (max0 + min0) / 2, c2 = (max2 + min2) / 2;
    const double w1 = std::sqrt(w0 * w2);
    const double c1 = c0 + (c2 - c0) * (w0 - w1) / (w0 - w2);
    EXPECT_EQ(max1, static_cast<float>(c1 + w1 / 2));
    EXPECT_EQ(min1, static_cast<float>(c1 - w1 / 2));
    // The point that both end windows put at the same place on the screen is there in the middle one.
    const double fixed = (c0 * w2 - c2 * w0) / (w2 - w0);
    // On the horizontal axis the fixed point is about -0.7586, at 0.414 of the width from the left
    // in the first window and in the middle one alike. The width is taken in double, as a
    // difference in singles would be rounded once more; the tolerance is for the ends, which are
    // rounded to singles.
    const double at0 = (fixed - min0) / w0, at1 = (fixed - min1) / (double{max1} - min1);
    EXPECT_NEAR(at0, at1, 1e-6);
  };
  check_axis(1, -2, -0.7f, -0.8f, f1.horizontal_max, f1.horizontal_min);
  check_axis(1.25, -1.25, 0.15f, 0.1f, f1.vertical_max, f1.vertical_min);
}

TEST(BatchZoomSeries, EqualWidthsPanInEqualSteps) {
  host::DrawingWindow first;
  first.horizontal_max = 1, first.horizontal_min = 0, first.vertical_max = 1, first.vertical_min = 0;
  const host::ZoomTarget last{3, 2, 1, 0};
  // Equal widths need a way of their own, since the centre's share of the lost width would be 0
  // divided by 0. Frame 2 of the frames 0 to 4 is half way, so a MAX that goes from 1 to 3 is 2
  // there, while the vertical window stays as it is.
  const host::DrawingWindow mid = host::zoom_frame(first, last, 2, 5);
  EXPECT_EQ(mid.horizontal_max, 2.0f);
  EXPECT_EQ(mid.horizontal_min, 1.0f);
  EXPECT_EQ(mid.vertical_max, 1.0f);
  EXPECT_EQ(mid.vertical_min, 0.0f);
}

// Draws on the emulated machine m to get the page that VELDRIX's own drawing leaves, which the
// tests then hold against the page and the counts of host::draw_window.
class BatchDrawingTest : public MachineTest {
 protected:

  // Copied byte by byte out of the card's memory, so that a later drawing on the same machine does
  // not change a page already taken.
  std::vector<uint8_t> page0() const {
    std::vector<uint8_t> page(screenfile::page_size);
    for (uint32_t i = 0; i < page.size(); ++i) page[i] = m.card.memory(i);
    return page;
  }

  // What VELDRIX's own action leaves in page 0 for the window typed, before the key wait.
  std::vector<uint8_t> veldrix_page(const exact::Window& w) {
    // The pages are set up anew first, as one test draws several windows on the same machine. The
    // keys have to be typed before the program runs, because it reads its answers from them. The
    // drawing is started directly, so the first key of keys_for is left out.
    herc::init_pages();
    m.keyboard.type(keys_for(w).substr(1));
    pc::run_program(w.julia ? fractal::julia : fractal::mandelbrot);
    return page0();
  }
};

// Carries the window over field by field, so that both drawings start from the same values.
host::DrawingWindow window_of(const exact::Window& w) {
  host::DrawingWindow d;
  d.julia = w.julia;
  d.iteration_limit = w.iteration_limit;
  d.modulus = w.modulus;
  d.horizontal_max = w.horizontal_max, d.horizontal_min = w.horizontal_min;
  d.vertical_max = w.vertical_max, d.vertical_min = w.vertical_min;
  d.p = w.p, d.q = w.q;
  return d;
}

TEST_F(BatchDrawingTest, ThePageIsTheOneVeldrixsDrawingLeavesTailIncluded) {
  // Two windows from the edge of what can be typed: in mirrored each MAX is less than its MIN, so
  // the axes run the other way, and dark has a limit of 0, so nothing is iterated.
  const exact::Window mirrored = mandelbrot_window(25, 4, -2, 1, -1.25f, 1.25f);
  const exact::Window dark = mandelbrot_window(0, 4, 1, -2, 1.25f, -1.25f);
  for (const exact::Window* w : {&worked_mandelbrot, &worked_julia, &mirrored, &dark}) {
    const std::vector<uint8_t> want = veldrix_page(*w);
    host::DrawingOutcome got = host::draw_window(window_of(*w), fractal::pixel_engine(), nullptr);
    EXPECT_EQ(got.end, host::DrawingEnd::done);
    EXPECT_EQ(got.columns, 720);
    EXPECT_TRUE(got.page == want) << keys_for(*w);
    // The dots take 720 x 348 / 8 = 31,320 bytes, but the page goes on to 0x7FFF. The bytes that
    // show no dot must match as well, and the last two are also checked by value.
    EXPECT_EQ(got.page[0x7FFE], 0x00);
    EXPECT_EQ(got.page[0x7FFF], 0x07);
  }
}

TEST_F(BatchDrawingTest, IterationsAreCountedAndTheListenerCanStop) {
  const fractal::EscapeParameters p = parameters_of(worked_mandelbrot);
  uint64_t two_columns = 0;
  // The total expected, computed on its own pixel by pixel for the first 696 pixels: the drawing
  // goes down one column after another.
  for (int16_t x = 0; x < 2; ++x)
    for (int16_t y = 0; y < 348; ++y) two_columns += static_cast<uint64_t>(fractal::escape_count(p, x, y).count);
  std::vector<int> pixels;
  std::vector<uint64_t> seen;
  host::DrawingOutcome got = host::draw_window(window_of(worked_mandelbrot), fractal::pixel_engine(),
                                               [&](int drawn, uint64_t iterations) {
                                                 pixels.push_back(drawn);
                                                 seen.push_back(iterations);
                                                 // The answer is false once 696 pixels are drawn,
                                                 // which asks the drawing to stop there.
                                                 return drawn < 2 * 348;
                                               });
  EXPECT_EQ(got.end, host::DrawingEnd::stopped);
  EXPECT_EQ(got.columns, 2);
  // With twelve calls for two columns, the sixth comes after 348 pixels and the twelfth after 696.
  // The call that answered false is the last one, and the iterations it was told are those of the
  // outcome.
  ASSERT_EQ(seen.size(), 12u) << "six calls a column";
  EXPECT_EQ(pixels[5], 348);
  EXPECT_EQ(pixels[11], 2 * 348);
  EXPECT_EQ(seen[11], two_columns);
  EXPECT_EQ(got.iterations, two_columns);
}

// The time left, on a recorded drawing replayed at a steady speed: the work of a window at a high
// limit is uneven (cheap at the edges, dear where the set is), so columns alone mislead.
TEST_F(BatchDrawingTest, TheTimeLeftFollowsTheWorkAheadAsTheColumnsSoFarPredictIt) {
  std::vector<std::pair<int, uint64_t>> calls;  // pixels and iterations at each listener call
  const host::DrawingOutcome got = host::draw_window(window_of(mandelbrot_window(300, 4, 1, -2, 1.25f, -1.25f)),
                                                     fractal::pixel_engine(), [&](int pixels, uint64_t iterations) {
                                                       calls.emplace_back(pixels, iterations);
                                                       return true;
                                                     });
  ASSERT_EQ(got.end, host::DrawingEnd::done);
  // The replay's clock is the iterations divided by a fixed speed, so the estimates do not depend
  // on how fast the machine running the test is.
  const double total = static_cast<double>(got.iterations), speed = 1e6;  // iterations a second
  host::TimeLeft left;
  // How long a figure, as shown in whole seconds, stays while the drawing goes on.
  struct Shown {
    long figure = -1;
    double since = 0, longest = 0;
    // The figure starts at -1, to which no estimate of zero or more can round, so the first call
    // sets it. If 7.4, 7.1 and 6.4 s are left at 1.0, 1.5 and 2.0 s, the figure 7 is set at 1.0
    // and still there at 1.5, which makes 0.5 s; at 2.0 the figure becomes 6 and its time begins
    // again.
    void at(double seconds, double left) {
      if (std::lround(left) != figure) figure = std::lround(left), since = seconds;
      longest = std::max(longest, seconds - since);
    }
  } shown, shown_by_columns;
  double error = 0, error_by_columns = 0;
  int compared = 0;
  for (const auto& [pixels, iterations] : calls) {
    const double seconds = static_cast<double>(iterations) / speed;
    // The estimator learns from one call to the next, so it is given them all in order, also those
    // whose answer is left out of the comparison below.
    const double estimate = left.update(pixels, iterations, seconds);
    const double truth = (total - static_cast<double>(iterations)) / speed;
    const int columns = pixels / 348;
    ASSERT_GE(estimate, 0) << "told from the first pixels on, at " << pixels;
    // The share of the columns would divide by zero before the first one is complete.
    if (columns == 0) continue;
    // With 180 columns drawn in 2 s, for example, the 540 to come are told as 2 x 540 / 180 = 6 s.
    const double by_columns = seconds * (720 - columns) / columns;  // the columns' share of the time alone
    if (columns >= 72 && columns < 648) {  // from 10% to 90%, in parts of the whole drawing's time
      // The whole drawing takes total / speed seconds, so multiplying by speed / total turns an
      // error in seconds into a share of that time.
      error += std::abs(estimate - truth) * speed / total;
      error_by_columns += std::abs(by_columns - truth) * speed / total;
      ++compared;
    }
    shown.at(seconds, estimate);
    shown_by_columns.at(seconds, by_columns);
  }
  // Here the columns alone leave one figure on for 6.8 s of a 16.3 s drawing and miss by 48% of its
  // time on average; the work ahead, for 2.6 s, missing by 39%.
  EXPECT_LT(error, 0.9 * error_by_columns) << "no better than by columns alone";
  EXPECT_LT(shown.longest, 0.5 * shown_by_columns.longest) << "a figure stays while the drawing goes on";
}

// A strip along the real axis that is outside the set for its first 225 columns and in it for the
// rest: the columns drawn tell the time left at about half of it; the sample of the whole picture's
// work, within 1.5 times it from a fifth of the drawing's time on.
TEST_F(BatchDrawingTest, TheTimeLeftOfADrawingWhoseDearColumnsComeLateIsToldFromTheSample) {
  // The strip is 3.2 wide over 720 columns, so 225 columns cover 1.0 and lead from -3 to about -2,
  // where the set begins on the real axis. The cheap columns are therefore all drawn first, which
  // is the hard case for an estimate made from the columns so far.
  const host::DrawingWindow strip = window_of(mandelbrot_window(300, 4, 0.2f, -3.0f, 0.02f, -0.02f));
  std::vector<std::pair<int, uint64_t>> calls;
  const host::DrawingOutcome got = host::draw_window(strip, fractal::pixel_engine(), [&](int pixels, uint64_t iterations) {
    calls.emplace_back(pixels, iterations);
    return true;
  });
  ASSERT_EQ(got.end, host::DrawingEnd::done);
  const fractal::EscapeParameters p = fractal::drawing_parameters(strip, 0).parameters;
  std::vector<fractal::EscapeResult> sample;
  // A pixel's number counts down the columns: number 1000 is column 2, since 2 x 348 = 696, and
  // row 304.
  for (int32_t pixel : host::sample_pixels())
    sample.push_back(fractal::escape_count(p, static_cast<int16_t>(pixel / 348), static_cast<int16_t>(pixel % 348)));
  const host::ColumnWork work = host::predicted_work(sample);
  const double total = static_cast<double>(got.iterations), speed = 1e6;  // iterations a second
  // Two estimators, because each keeps what it learned from its own calls. They get the same
  // figures, and only the first is also given the sample's work.
  host::TimeLeft sampled, by_columns;
  double worst = 1, worst_by_columns = 1;  // the largest factor between the estimate and the truth
  for (const auto& [pixels, iterations] : calls) {
    const double seconds = static_cast<double>(iterations) / speed, truth = (total - static_cast<double>(iterations)) / speed;
    const double estimate = sampled.update(pixels, iterations, seconds, &work);
    const double by_columns_estimate = by_columns.update(pixels, iterations, seconds);
    // Both estimators are updated before this line, so the calls left out here still count for
    // what they learn. Near the end the true time left goes to zero, and a ratio to it would say
    // little.
    if (iterations < 0.2 * total || iterations > 0.9 * total) continue;
    // Taking the ratio both ways round makes too long and too short count alike: 4.5 s or 2 s told
    // for a true 3 s are each a factor of 1.5.
    worst = std::max({worst, estimate / truth, truth / estimate});
    worst_by_columns = std::max({worst_by_columns, by_columns_estimate / truth, truth / by_columns_estimate});
  }
  EXPECT_LE(worst, 1.5) << "the sample's estimate is off by a factor of " << worst;
  // Shows that the strip really is a hard case. If the columns alone told its time well, the check
  // above would prove nothing about the sample.
  EXPECT_GT(worst_by_columns, 1.5) << "a strip whose columns alone tell its time (off by " << worst_by_columns << ")";
}

TEST(BatchProgress, TheSampleIsComputedBesideTheDrawingAsThePixelsAreComputedOneByOne) {
  const host::DrawingWindow w = window_of(mandelbrot_window(30, 4, 1, -2, 1.25f, -1.25f));
  const fractal::EscapeParameters p = fractal::drawing_parameters(w, 0).parameters;
  std::vector<fractal::EscapeResult> one_by_one;
  for (int32_t pixel : host::sample_pixels())
    one_by_one.push_back(fractal::escape_count(p, static_cast<int16_t>(pixel / 348), static_cast<int16_t>(pixel % 348)));
  // The work is null until the sample is complete, so a caller has to look again later; a result
  // that is not null can be read at once.
  host::WorkSample sample;
  EXPECT_EQ(sample.work(), nullptr) << "nothing before it is started";
  sample.start(p);
  // The sample is computed while this thread goes on, so the loop looks for it every millisecond.
  // The deadline turns a sample that does not come into a failure instead of a test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!sample.work() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(sample.work(), nullptr);
  // Compared for equality and not for nearness: how the sample is computed beside the drawing must
  // not change what it predicts.
  EXPECT_TRUE(*sample.work() == host::predicted_work(one_by_one));
  sample.stop();
}

TEST(BatchProgress, TheColumnUnderWayAndTheTimePassedCount) {
  host::TimeLeft left;
  uint64_t iterations = 0;
  // Sixty calls of 58 pixels at one iteration a pixel, six to a column, so that ten even columns
  // are known to the estimator.
  for (int pixels = 58; pixels <= 10 * 348; pixels += 58) {
    iterations += 58;
    left.update(pixels, iterations, iterations / 1000.0);
  }
  // Ten columns of 348 iterations at 1,000 a second: 710 columns to come at 0.348 s each.
  EXPECT_NEAR(left.update(10 * 348, iterations, iterations / 1000.0), 710 * 0.348, 1e-9);
  // Half the next column at 100 a pixel: its other half will cost as much, the rest as predicted.
  iterations += 174 * 100;
  // By now 3,480 + 17,400 = 20,880 iterations have taken 20.88 s, so the speed is still 1,000 a
  // second. The other half of the column needs 17,400 more and the 709 columns after it 348 each,
  // 246,732 together, which makes 264.132 s.
  const double seconds = iterations / 1000.0;
  EXPECT_NEAR(left.update(10 * 348 + 174, iterations, seconds), (174 * 100 + 709 * 348) / 1000.0, 1e-9);
  // Time that passes with no pixel drawn lowers the speed, and so raises the time left.
  EXPECT_GT(left.update(10 * 348 + 174, iterations, seconds + 5), left.update(10 * 348 + 174, iterations, seconds));
  // The value -1 stands for no estimate, so a caller has to test for it before showing a time.
  EXPECT_EQ(host::TimeLeft().update(0, 0, 1.0), -1.0) << "nothing drawn: nothing to tell";
}

TEST_F(BatchDrawingTest, AnArithmeticExceptionEndsTheDrawingWithItsCause) {
  // The largest single is about 3.4e38. The square of 2e19 is 4e38, already past it. The square of
  // 5e9 is only 2.5e19, but squaring that again gives 6.25e38. An infinite end is an invalid
  // operation, not an overflow, and has its own cause.
  const struct {
    exact::Window window;
    uint8_t exception;
    const char* cause;
  } cases[] = {
      {mandelbrot_window(1, 4, 1, -2e19f, 1.25f, -1.25f), fractal::flag_overflow, "Overflow."},
      {mandelbrot_window(1, 4, 1, -INFINITY, 1.25f, -1.25f), fractal::flag_invalid, "Domain."},
      {julia_window(5, 4, 5e9f, -5e9f, 1, -1, 0, 0), fractal::flag_overflow, "Overflow."},
  };
  for (const auto& c : cases) {
    host::DrawingOutcome got = host::draw_window(window_of(c.window), fractal::pixel_engine(), nullptr);
    EXPECT_EQ(got.end, host::DrawingEnd::exception);
    EXPECT_EQ(got.exception, c.exception);
    EXPECT_STREQ(host::exception_cause(got.exception), c.cause);
  }
  EXPECT_STREQ(host::exception_cause(fractal::flag_zero_divide), "Singularity (or div by zero).");
  // With no iteration the same overflowing window is a dark picture.
  host::DrawingOutcome dark = host::draw_window(window_of(mandelbrot_window(0, 4, 1, -2e19f, 1.25f, -1.25f)),
                                                fractal::pixel_engine(), nullptr);
  // A limit of 0 is no error: the drawing goes to its end although the window's numbers are too
  // large to square.
  EXPECT_EQ(dark.end, host::DrawingEnd::done);
}

std::vector<uint8_t> page_with_lines(int first, int last) {  // rows first..last lit
  // The lines are set with one byte for each dot and then packed by pixels_to_page, so the tests
  // need not know where a line lies in the page. Both first and last are lit.
  std::vector<uint8_t> pixels(host::screen_pixels, 0);
  for (int y = first; y <= last; ++y)
    for (int x = 0; x < host::screen_width; ++x) pixels[static_cast<std::size_t>(y * host::screen_width + x)] = 1;
  std::vector<uint8_t> page(screenfile::page_size);
  host::pixels_to_page(pixels.data(), page.data());
  return page;
}

TEST(BatchPicture, DotsAreThePagesPixelsScaledWhole) {
  std::vector<uint8_t> page(screenfile::page_size);
  // The first term alone would repeat every 256 bytes. The second adds one more every 128 bytes,
  // so that a stretch taken from the wrong place in the page shows.
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
  std::vector<uint8_t> dots(host::screen_pixels);
  host::page_to_pixels(page.data(), dots.data());
  for (int scale : {1, 3}) {
    host::PagePicture p = host::picture_of_page(page.data(), host::PictureShape::dots, scale);
    ASSERT_EQ(p.width, 720 * scale);
    ASSERT_EQ(p.height, 348 * scale);
    ASSERT_EQ(p.pixels.size(), static_cast<std::size_t>(p.width * p.height));
    bool same = true;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        same = same && p.pixels[static_cast<std::size_t>(y * p.width + x)] ==
                           dots[static_cast<std::size_t>((y / scale) * 720 + x / scale)];
    EXPECT_TRUE(same) << "scale " << scale;
  }
}

TEST(BatchPicture, FourThreeGivesEachLineItsShareOfTheHeight) {
  // The top half of the lines fills the top half of the 540 rows; a single line spreads its light
  // over 540/348 rows without losing any.
  const host::PagePicture half = host::picture_of_page(page_with_lines(0, 173).data(), host::PictureShape::monitor, 1);
  ASSERT_EQ(half.width, 720);
  ASSERT_EQ(half.height, 540);
  // In this shape a pixel is three bytes, red, green and blue, where the dots' shape has one;
  // hence the factor 3 in the indexes below.
  ASSERT_EQ(half.pixels.size(), 720u * 540 * 3);
  // The 174 lit lines take 174 x 540 / 348 = 270 rows exactly, so row 269 is fully lit and row 270
  // fully dark, with no mixed row between them.
  for (int y : {0, 100, 269}) EXPECT_EQ(half.pixels[static_cast<std::size_t>(y * 720 + 5) * 3], 255) << y;
  for (int y : {270, 400, 539}) EXPECT_EQ(half.pixels[static_cast<std::size_t>(y * 720 + 5) * 3], 0) << y;
  for (int line : {0, 1, 100, 347}) {
    const host::PagePicture one = host::picture_of_page(page_with_lines(line, line).data(), host::PictureShape::monitor, 2);
    ASSERT_EQ(one.width, 1440);
    ASSERT_EQ(one.height, 1080);
    int total = 0;
    for (int y = 0; y < one.height; ++y) total += one.pixels[static_cast<std::size_t>(y * one.width + 9) * 3];
    // At scale 2 a line covers 1080 / 348 = 3.1 rows, so the red values down one column of pixels
    // should add up to about 791. The 3 allowed are for rounding each row to a whole value.
    EXPECT_NEAR(total, 255.0 * 1080 / 348, 3) << "line " << line;
  }
}

#if VELDRIX_RENDER_PNG
// What a decoder reads of a PNG file: its header, palette, aspect, texts and rows as stored.
struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  png_uint_32 aspect_x = 0, aspect_y = 0;
  // The -1 is no unit that libpng gives, so it stays when a file has no pHYs chunk and differs
  // from a unit of 0, which means unknown.
  int aspect_unit = -1;
  host::TextChunks texts;
  std::vector<std::vector<uint8_t>> rows;
  // Two files count as equal when a decoder reads the same from them, whatever their compressed
  // bytes are. The palettes are compared colour by colour, since libpng's colour is a plain C
  // struct without a comparison.
  bool operator==(const DecodedPng& o) const {
    auto same_colour = [](const png_color& a, const png_color& b) {
      return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    return width == o.width && height == o.height && depth == o.depth && colour_type == o.colour_type &&
           std::equal(palette.begin(), palette.end(), o.palette.begin(), o.palette.end(), same_colour) &&
           aspect_x == o.aspect_x && aspect_y == o.aspect_y && aspect_unit == o.aspect_unit && texts == o.texts &&
           rows == o.rows;
  }
};

// Holds the file by reference, so the bytes must outlive the reading; at is the place of the next
// byte to hand out.
struct MemoryReader {
  const std::vector<uint8_t>& bytes;
  std::size_t at = 0;
};

// libpng checks every chunk's CRC and the zlib stream's checksum on the way.
bool decode_png(const std::vector<uint8_t>& file, DecodedPng& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{file};
  // Every error in libpng, also the one raised in the read function below, jumps back to here. On
  // false, out may be partly filled and is not to be used.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
    // png_error does not return, so the copy after it is not reached with too few bytes left.
    if (r->at + n > r->bytes.size()) png_error(p, "past the end");
    std::memcpy(data, r->bytes.data() + r->at, n);
    r->at += n;
  });
  // With no transformation the rows stay packed as the file stores them, so comparing them
  // compares the packing too.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_get_IHDR(png, info, &out.width, &out.height, &out.depth, &out.colour_type, nullptr, nullptr, nullptr);
  png_colorp palette = nullptr;
  int colours = 0;
  // The palette, texts and rows belong to libpng and go with the destroy call below, so they are
  // copied out before it.
  if (png_get_PLTE(png, info, &palette, &colours)) out.palette.assign(palette, palette + colours);
  png_get_pHYs(png, info, &out.aspect_x, &out.aspect_y, &out.aspect_unit);
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i)
    out.texts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].text_length));
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 y = 0; y < out.height; ++y) out.rows.emplace_back(rows[y], rows[y] + png_get_rowbytes(png, info));
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The page's own rows make the file of its picture at one pixel per dot, packed in parts on threads
// or one after another into the same bytes, which every decoder reads as the picture's file.
TEST(BatchPng, APageAtOnePixelPerDotGivesTheDotsAndValuesOfItsPicture) {
  const host::TextChunks texts = {{"Fractal", "mandelbrot"}, {"Command", "veldrix-render y"}};
  // Parts on threads of their own, the last part first.
  const host::SharedWork threads = [](int count, const std::function<void(int)>& part) {
    // The work is done only when this returns, hence the joins. Starting the last part first would
    // show a packer that relies on its parts being finished in order.
    std::vector<std::thread> t;
    for (int k = count - 1; k >= 0; --k) t.emplace_back(part, k);
    for (std::thread& one : t) one.join();
  };
  // Besides the uneven page, one with no dot lit and one with every byte full, which compress into
  // long runs.
  std::vector<uint8_t> varied(screenfile::page_size), blank(screenfile::page_size, 0), lit(screenfile::page_size, 0xFF);
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
  for (const std::vector<uint8_t>* page : {&varied, &blank, &lit}) {
    for (uint32_t colour : {host::plain_white, host::phosphor_amber.rgb[host::dot_normal]}) {
      std::string error;
      const auto from_page = host::page_dots_png(page->data(), colour, texts, error);
      ASSERT_TRUE(from_page) << error;
      const auto on_threads = host::page_dots_png(page->data(), colour, texts, error, threads);
      ASSERT_TRUE(on_threads) << error;
      // The bytes must be the same however the parts were shared out, so a file does not depend on
      // threads. Against the picture's file below, only what a decoder reads has to agree.
      EXPECT_TRUE(*on_threads == *from_page) << "the parts packed on threads give other bytes, lit " << colour;
      const auto from_picture =
          host::picture_png(host::picture_of_page(page->data(), host::PictureShape::dots, 1, colour), texts, error);
      ASSERT_TRUE(from_picture) << error;
      DecodedPng got, want;
      ASSERT_TRUE(decode_png(*from_page, got)) << "lit " << colour;
      ASSERT_TRUE(decode_png(*from_picture, want));
      EXPECT_TRUE(got == want) << "a decoder reads another picture, lit " << colour;
      EXPECT_EQ(got.texts, texts);
    }
  }
}

TEST(BatchPng, PixelsAndTextChunksReadBack) {
  TempDir dir;
  std::vector<uint8_t> page(screenfile::page_size);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 101 + (i >> 5));
  const host::TextChunks texts = {{"Fractal", "julia"}, {"Xmax", "0.100000001"}, {"Command", "veldrix-render x"}};
  for (host::PictureShape shape : {host::PictureShape::dots, host::PictureShape::monitor}) {
    for (bool coloured : {false, true}) {
      const uint32_t lit = coloured ? host::phosphor_green.rgb[host::dot_normal] : host::plain_white;
      const host::PagePicture picture = host::picture_of_page(page.data(), shape, 2, lit);
      std::string error;
      std::FILE* f = std::fopen("p.png", "wb");
      ASSERT_TRUE(host::write_picture_png(f, picture, texts, error)) << error;
      // Closed before the file is read again by name, since the last of the data may still be in
      // the stream's buffer.
      std::fclose(f);

      // Reads the file with libpng's simplified interface. It needs the version set before the
      // first call, and the rest of the struct zero.
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_file(&image, "p.png")) << image.message;
      ASSERT_EQ(static_cast<int>(image.width), picture.width);
      ASSERT_EQ(static_cast<int>(image.height), picture.height);
      // The format has to be set before the buffer is sized, because PNG_IMAGE_SIZE goes by it.
      // RGB makes libpng turn palette or grey pixels into three bytes each.
      image.format = PNG_FORMAT_RGB;
      std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
      ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
      // Dots come back as black or the lit colour, the 4:3 picture exactly as it was made.
      std::vector<uint8_t> want = picture.pixels;
      // The dots' picture has one byte a pixel and no colour, so it is coloured before it is held
      // against the three bytes a pixel read back.
      if (shape == host::PictureShape::dots)
        want = host::dots_picture(picture.pixels.data(), picture.width, picture.height, lit).rgb;
      EXPECT_TRUE(rgb == want) << "shape " << static_cast<int>(shape) << ", coloured " << coloured;
      auto back = host::read_png_texts("p.png", error);
      ASSERT_TRUE(back) << error;
      EXPECT_EQ(*back, texts);
    }
  }
  std::string error;
  // Five bytes are fewer than the eight of the PNG signature. Such a file must give another
  // message than one that cannot be opened.
  put_file("not.png", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(host::read_png_texts("not.png", error));
  EXPECT_NE(error.find("not a PNG"), std::string::npos);
  EXPECT_FALSE(host::read_png_texts("missing.png", error));
  EXPECT_NE(error.find("cannot open \"missing.png\""), std::string::npos);
}
#endif

// The names come sorted, because readdir gives them in no fixed order, and without the folder's
// own two entries. A temporary file left behind would show in the list.
std::vector<std::string> files_in(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BatchFiles, TheTargetChangesOnlyWhenTheNewFileIsComplete) {
  TempDir dir;
  put_file("out.scr", {'o', 'l', 'd'});
  std::string error;
  {
    // Goes out of scope without a commit, which has to leave the old bytes in place and take the
    // half-written file away. While it is still open, the target already has to read as before.
    host::FileReplacement f;
    ASSERT_TRUE(f.open("out.scr", error)) << error;
    ASSERT_TRUE(f.write({'h', 'a', 'l', 'f'}, error)) << error;
    EXPECT_EQ(file_bytes("out.scr"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }  // abandoned
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"out.scr"});
  EXPECT_EQ(file_bytes("out.scr"), (std::vector<uint8_t>{'o', 'l', 'd'}));

  host::FileReplacement f;
  ASSERT_TRUE(f.open(dir.path() + "/out.scr", error)) << error;
  ASSERT_TRUE(f.write({'n', 'e', 'w', '!'}, error)) << error;
  ASSERT_TRUE(f.commit(error)) << error;
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"out.scr"});
  EXPECT_EQ(file_bytes("out.scr"), (std::vector<uint8_t>{'n', 'e', 'w', '!'}));
  // The old file is held until it is let go: no name is left to it, and its three bytes are still
  // there. A new file replaces nothing.
  const int old = f.take_replaced();
  struct stat held {};
  ASSERT_EQ(::fstat(old, &held), 0);
  // The descriptor keeps the replaced file's data alive after its last name is gone. take_replaced
  // hands it to the caller, who has to close it.
  EXPECT_EQ(held.st_nlink, 0u);
  EXPECT_EQ(held.st_size, 3);
  ::close(old);
  host::FileReplacement fresh;
  ASSERT_TRUE(fresh.open("fresh.scr", error)) << error;
  // Committing without a write is allowed and makes an empty file. With nothing replaced there is
  // no descriptor to close, and -1 says so.
  ASSERT_TRUE(fresh.commit(error)) << error;
  EXPECT_EQ(fresh.take_replaced(), -1);
  ASSERT_EQ(::unlink("fresh.scr"), 0);

  // Through a symbolic link: the file it leads to is replaced, with its permissions, and the link stays.
  ASSERT_EQ(::symlink("out.scr", (dir.path() + "/link.scr").c_str()), 0);
  ::chmod((dir.path() + "/out.scr").c_str(), 0600);
  host::FileReplacement linked;
  ASSERT_TRUE(linked.open(dir.path() + "/link.scr", error)) << error;
  ASSERT_TRUE(linked.write({'v', 'i', 'a'}, error)) << error;
  ASSERT_TRUE(linked.commit(error)) << error;
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it. A new file renamed onto the link's
  // own path would have turned the link into a plain file.
  ASSERT_EQ(::lstat((dir.path() + "/link.scr").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((dir.path() + "/out.scr").c_str(), &st), 0);
  // The target was set to 0600 before, so a replacement that simply got a new file's usual mode
  // would open a private file to other users.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(file_bytes("out.scr"), (std::vector<uint8_t>{'v', 'i', 'a'}));

  host::FileReplacement device;  // written directly, never replaced
  // Renaming a finished file over this path would put a plain file where the device was.
  ASSERT_TRUE(device.open("/dev/null", error)) << error;
  ASSERT_TRUE(device.commit(error)) << error;

  host::FileReplacement nowhere;
  EXPECT_FALSE(nowhere.open("missing-folder/out.scr", error));
  EXPECT_NE(error.find("cannot create \"missing-folder/out.scr\""), std::string::npos) << error;
  // A folder exists but cannot be an output, so it is refused when opened and not only at the
  // commit.
  EXPECT_FALSE(nowhere.open(".", error));
}

TEST(BatchFiles, AnOutputIsNeverHeldByAFifoAndADanglingLinkGetsItsTarget) {
  TempDir dir;
  std::string error;
  // A FIFO that no program reads fails at once; one whose reader stops taking data, after the wait.
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  // The argument is how long a write may wait, in milliseconds; it is short here so that the
  // stalled case ends soon.
  host::FileReplacement unread(50);
  // An ordinary open for writing would wait for a reader with no limit, so the refusal has to come
  // without such a wait.
  EXPECT_FALSE(unread.open("fifo", error));
  EXPECT_EQ(error, "cannot create \"fifo\": it is a FIFO that no program is reading");
  // Opened without blocking, as an ordinary open would wait for a writer, and that writer is
  // opened by this same thread two lines on. The reader then takes nothing.
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  host::FileReplacement stalled(50);
  ASSERT_TRUE(stalled.open("fifo", error)) << error;
  // A megabyte is more than a FIFO usually holds on Linux, 64 KB, so the write fills it and has to
  // wait for the reader.
  EXPECT_FALSE(stalled.write(std::vector<uint8_t>(1 << 20), error));
  EXPECT_EQ(error, "cannot write \"fifo\": nothing took the data within 50 ms");
  ::close(reader);

  // A link to a file not there yet: the file is made, and the link stays a link.
  ASSERT_EQ(::symlink("made.png", "link.png"), 0);
  host::FileReplacement linked;
  ASSERT_TRUE(linked.open("link.png", error)) << error;
  ASSERT_TRUE(linked.write({'n', 'e', 'w'}, error)) << error;
  ASSERT_TRUE(linked.commit(error)) << error;
  struct stat st {};
  ASSERT_EQ(::lstat("link.png", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(file_bytes("made.png"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  // Just these three names: neither the refused outputs nor the finished one left a temporary
  // file.
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"fifo", "link.png", "made.png"}));
}

// Other threads create files while outputs are opened: each gets the mode the umask gives it,
// which a umask changed for a moment would not give them.
TEST(BatchFiles, OpeningAnOutputLeavesTheUmaskOfOtherThreadsAlone) {
  TempDir dir;
  // The umask belongs to the whole process, not to a thread. It is set to a known value, so a file
  // asked for with 0666 gets 0644, and set back at the end.
  const mode_t old_mask = ::umask(022);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread creator([&] {
    for (int i = 0; !done.load(); ++i) {
      // Sixteen names are used in turn and removed each time. O_EXCL makes sure that the file is
      // new, since open applies the umask only to a file it creates.
      const std::string name = "plain-" + std::to_string(i % 16);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0644) wrong.fetch_add(1);
      if (fd >= 0) ::close(fd);
      ::unlink(name.c_str());
    }
  });
  std::string error;
  // Each output is given up at the end of its turn, so the next one again opens a name that is not
  // there. The loop ends early once a wrong mode was seen.
  for (int i = 0; i < 20000 && wrong.load() == 0; ++i) {
    host::FileReplacement f;
    ASSERT_TRUE(f.open("new.png", error)) << error;
  }
  // Set before the join, as the creator runs until it sees it.
  done.store(true);
  creator.join();
  EXPECT_EQ(wrong.load(), 0) << "a file created by another thread got the mode of umask 0";
  host::FileReplacement f;
  // The output's own mode matters as well: a temporary file made with a narrow mode must not keep
  // it once it is committed.
  ASSERT_TRUE(f.open("new.png", error) && f.commit(error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat("new.png", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new output has the mode of a new file";
  ::umask(old_mask);
}

TEST(BatchProgress, LinesTellColumnsSpeedAndTimeLeft) {
  // Columns, iterations, seconds passed and seconds left. 360 of 720 columns fill 12 of the 24
  // marks, 12,345,678 iterations in 2 s are 6.17 M a second, and 2.2 s left are shown as 2.
  const host::ProgressFigures half{360, 12'345'678, 2.0, 2.2};
  EXPECT_EQ(host::progress_line("a.png", half), "a.png [############............]  50%  6.17 M iterations/s  2 s left");
  // With no time passed the speed is told as 0 instead of being divided by zero, and with no
  // estimate given the time left is not told at all.
  EXPECT_EQ(host::progress_line("", {0, 0, 0.0}), "[........................]   0%  0 iterations/s") << "nothing known yet";
  EXPECT_EQ(host::summary_line("a.png", {720, 12'345'678, 4.0}),
            "a.png: 720 columns, 12,345,678 iterations in 4.00 s (3.09 M iterations/s)");
  // 72 columns are a tenth, or 2.4 marks, of which two are shown. 1000 iterations in 125 s are 8 a
  // second, and 1125 s are 18 x 60 + 45.
  EXPECT_EQ(host::progress_line("", {72, 1000, 125.0, 1125.0}), "[##......................]  10%  8 iterations/s  18 min 45 s left");
  EXPECT_EQ(host::rate_text(999.4), "999");
  // 999.6 would round to 1000, a fourth digit, so it moves on to the next unit, while 999.4 stays
  // at 999.
  EXPECT_EQ(host::rate_text(999.6), "1.00 k");
  EXPECT_EQ(host::rate_text(45.6e9), "45.6 G");
}

}  // namespace
