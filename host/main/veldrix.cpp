// The VELDRIX process: builds the emulated PC, picks a front-end and runs the program on its own
// thread while the front-end owns the main thread.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "engine/observed_pixel_engine.hpp"
#include "engine/threaded_pixel_engine.hpp"
#include "fractal/kernel_choice.hpp"
#include "fractal/pixel_engine.hpp"
#include "host/common/command_line.hpp"
#include "host/common/drawing_timer.hpp"
#include "host/common/stopped_time.hpp"
#include "host/drawing/drawing_record.hpp"
#include "host/files/fd_byte_source.hpp"
#include "host/files/host_time_of_day.hpp"
#include "host/terminal/kitty_picture.hpp"
#include "host/pictures/monitor_picture.hpp"
#include "host/pictures/phosphor.hpp"
#include "host/files/posix_files.hpp"
#include "host/files/replacing_file.hpp"
#include "host/common/run_report.hpp"
#include "host/terminal/sixel_picture.hpp"
#include "host/terminal/frontend.hpp"
#include "host/window/frontend.hpp"
#include "pc/machine.hpp"
#include "pc/pc.hpp"
#include "shell/shell.hpp"

namespace {

enum class Display { none, terminal, window };
constexpr int display_lost_status = 4;  // the window's display went away while VELDRIX ran
const std::string display_lost_line = "veldrix: the display was lost\n";

const char usage[] =
    "usage: veldrix [--help | --version]\n"
    "Mandelbrot and Julia set generator for the Hercules monochrome screen.\n"
    "It takes no arguments. Standard input from a file or pipe is read as the keys\n"
    "and lines typed (nothing is shown); otherwise the screen is shown in a window\n"
    "when a display is reachable, else in this terminal.\n"
    "In a terminal, Ctrl-] leaves at once and Ctrl-Z stops VELDRIX until `fg` (F6\n"
    "enters ^Z); where the terminal does not report Shift held alone, F12 or Ctrl-\\\n"
    "holds Shift for a moment. In the window, F11 toggles full screen and Print\n"
    "Screen or F12 saves veldrix-NNN.png.\n"
    "Environment:\n"
    "  VELDRIX_DISPLAY     window, terminal or none: where the screen is shown\n"
    "  VELDRIX_GRAPHICS    auto, kitty, sixel, blocks or braille: how a terminal\n"
    "                      shows pictures\n"
    "  VELDRIX_PHOSPHOR    green, amber, white or terminal: the screen's colour\n"
    "  VELDRIX_SCREENSHOT  dots or monitor: a window screenshot one pixel per dot,\n"
    "                      or 4:3\n"
    "  VELDRIX_ALTSCREEN   1 or 0: draw on the terminal's alternate screen and give\n"
    "                      the shell's screen back at the end (default), or leave\n"
    "                      the last screen in the terminal\n"
    "  VELDRIX_KERNEL      simd, portable, x87 or model: how pixels are computed\n"
    "                      (default simd)\n"
    "  VELDRIX_THREADS     0 to 256: threads computing beside the program's own\n"
    "                      (default: one fewer than the processors; 0: one pixel\n"
    "                      at a time)\n"
    "Every picture is the same whatever the kernel and the number of threads.\n"
    "Exit status: 0 normal end, 1 the terminal cannot be put in raw mode, 2 bad\n"
    "argument or setting, 3 arithmetic error, 4 the window's display was lost.\n"
    "See veldrix(1).\n";

// The program's exit status; `returned` tells whether its main returned (the user quit through the
// menu) rather than the program being ended (Ctrl-C, the end of the input, an error, the host).
int run_veldrix(std::atomic<bool>* returned = nullptr) {
  return pc::run_program([returned] {
    shell::main();
    if (returned) returned->store(true);
  });
}

// At the end of the run: the program's own message, then the file errors not told yet, then a line
// of the host's own, if any. On a terminal the last line is ended, even where the program's own
// message has no line end, so that the shell's prompt starts a line of its own.
void report_host_errors(const pc::Machine& machine, std::size_t told = 0, const std::string& host_line = "") {
  std::string report = host::end_of_run_report(machine.dos.stderr_text, machine.dos.file_errors, told);
  if (!host_line.empty()) {
    if (!report.empty() && report.back() != '\n') report += '\n';
    report += host_line;
  }
  report = host::ended_for_terminal(report, isatty(STDERR_FILENO) == 1);
  std::fwrite(report.data(), 1, report.size(), stderr);
}

// What the environment asks for, read and checked before anything starts.
struct Settings {
  Display display = Display::none;
  Display fallback = Display::none;  // when the window cannot open
  host::TerminalOptions terminal;
  int workers = 0;
};

// Reads the settings; a bad one is told in one line and gives exit status 2.
std::optional<Settings> read_settings() {
  auto refuse = [](const std::string& line) -> std::optional<Settings> {
    std::fprintf(stderr, "veldrix: %s\n", line.c_str());
    return std::nullopt;
  };
  Settings s;
  s.fallback = isatty(STDIN_FILENO) ? Display::terminal : Display::none;
  // A window only by default on a desktop session, never on a bare console or over ssh, where the
  // video library could take over the machine's own screen.
  const bool desktop = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  s.display = s.fallback == Display::terminal && desktop ? Display::window : s.fallback;
  if (const char* v = std::getenv("VELDRIX_DISPLAY"); v && *v) {
    if (std::strcmp(v, "window") == 0)
      s.display = Display::window;
    else if (std::strcmp(v, "terminal") == 0)
      s.display = Display::terminal;
    else if (std::strcmp(v, "none") == 0)
      s.display = Display::none;
    else
      return refuse(std::string("VELDRIX_DISPLAY=") + v + " is not one of: window, terminal, none");
  }

  if (const char* v = std::getenv("VELDRIX_GRAPHICS")) {
    auto choice = host::parse_graphics_choice(v);
    if (!choice) return refuse(std::string("VELDRIX_GRAPHICS=") + v + " is not one of: auto, kitty, sixel, blocks, braille");
    s.terminal.graphics = *choice;
    if (*choice == host::GraphicsChoice::sixel && !host::sixel_available())
      return refuse(std::string("this build cannot draw ") + v + " graphics (built without libsixel)");
    if (*choice == host::GraphicsChoice::kitty && !host::kitty_graphics_available())
      return refuse(std::string("this build cannot draw ") + v + " graphics (built without libpng)");
  }

  if (const char* v = std::getenv("VELDRIX_PHOSPHOR"); !host::phosphor_choice(v))
    return refuse(std::string("VELDRIX_PHOSPHOR=") + v + " is not one of: " + host::phosphor_names);
  s.terminal.phosphor = host::phosphor_choice_from_environment();

  if (const char* v = std::getenv("VELDRIX_SCREENSHOT"); v && *v && !host::picture_shape_named(v))
    return refuse(std::string("VELDRIX_SCREENSHOT=") + v + " is not one of: " + host::picture_shape_names);

  if (const char* v = std::getenv("VELDRIX_ALTSCREEN"); v && *v) {
    if (std::strcmp(v, "1") != 0 && std::strcmp(v, "0") != 0)
      return refuse(std::string("VELDRIX_ALTSCREEN=") + v + " is not one of: 1, 0");
    s.terminal.alternate_screen = *v == '1';
  }

  std::string error;
  s.workers = engine::worker_count(std::getenv("VELDRIX_THREADS"), error);
  if (s.workers < 0) return refuse(error);
  if (!fractal::choose_kernel(std::getenv("VELDRIX_KERNEL"), error)) return refuse(error);
  return s;
}

// Redirected input: keys and lines are the bytes of standard input; nothing is drawn, so a failed
// save or view is told on standard error when it happens, and only there, and so is a notice the
// program puts on its screen (a file name cut).
int run_redirected(pc::Machine& machine) {
  host::FdByteSource input(STDIN_FILENO);
  machine.dos.input_stream = &input;
  std::size_t told = 0;
  machine.dos.on_file_error = [&told](const std::string& e) {
    std::string line = host::file_error_line(e);
    std::fwrite(line.data(), 1, line.size(), stderr);
    ++told;
  };
  machine.dos.on_notice = [](const std::string& notice) {
    const std::string line = host::notice_line(notice);
    std::fwrite(line.data(), 1, line.size(), stderr);
  };
  const int status = run_veldrix();
  report_host_errors(machine, told);
  return status;
}

// The program on its own thread, the front-end on this one, until the program ends or the front-end
// asks it to (window closed, terminal hung up, the display lost).
int run_with_front_end(pc::Machine& machine, Display display, host::WindowFrontEnd& window,
                       host::TerminalFrontEnd& terminal) {
  machine.dos.wait_for_keys = true;
  machine.keyboard.set_capacity(15);
  int status = 0;
  std::atomic<bool> done{false}, returned{false};
  std::thread program([&] {
    status = run_veldrix(&returned);
    done.store(true);
    window.wake();
    machine.changes.notify();  // wakes a front-end that sleeps until something changes
  });
  if (display == Display::window) {
    // The display going away ends the process from inside the display library: the program is
    // stopped and its messages printed as on every other way out.
    window.set_display_lost_action([&] {
      machine.dos.request_quit(0);
      if (program.joinable()) program.join();  // not yet joined: the display may go while closing
      report_host_errors(machine, 0, display_lost_line);
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(display_lost_status);
    });
    window.run(done);
  } else {
    terminal.run(done);
  }
  if (!done.load()) machine.dos.request_quit(0);
  program.join();
  if (display == Display::window)
    window.finish();
  else
    terminal.finish(returned.load());
  const bool lost = display == Display::window && window.display_lost();
  report_host_errors(machine, 0, lost ? display_lost_line : "");
  if (lost) return display_lost_status;
  if (const int sig = display == Display::window ? window.quit_signal() : 0) {
    // Ended as the signal asks, once the program's own messages are out.
    host::remove_unfinished_files();
    signal(sig, SIG_DFL);
    raise(sig);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = host::check_no_arguments(argc, argv, "veldrix", usage, 2, 1)) return *status;
  std::optional<Settings> settings = read_settings();
  if (!settings) return 2;

  // Drawings take their pixels from the threads (or one at a time), timed for the front-ends' titles
  // and recorded for their zoom boxes.
  engine::ThreadedPixelEngine pixel_engine(settings->workers);
  host::DrawingTimer drawing_timer;
  host::DrawingRecord drawing_record;
  fractal::PixelEngine& engine_in_use = settings->workers > 0 ? pixel_engine : fractal::pixel_engine();
  engine::ObservedPixelEngine timed_engine(engine_in_use, [&](const fractal::EscapeParameters* begins) {
    const auto now = host::DrawingTimer::Clock::now();
    if (begins) {
      drawing_record.begin(*begins);
      drawing_timer.begin(now);
    } else {
      drawing_timer.end(now);
    }
  });
  fractal::install_pixel_engine(&timed_engine);
  settings->terminal.drawing_timer = &drawing_timer;
  settings->terminal.drawing_record = &drawing_record;

  pc::Machine machine;
  // What a drawing has plotted is shown before its thread computes or waits for more pixels.
  pixel_engine.set_before_wait([&machine] { machine.changes.publish(); });
  host::LocalTimeOfDay time_of_day;
  machine.clock.host = &time_of_day;
  host::PosixFiles files;
  machine.dos.host_files = &files;

  // The window needs a reachable display; without one the terminal or the redirected input serves.
  host::WindowFrontEnd window(machine, &drawing_timer, &drawing_record);
  Display display = settings->display;
  if (display == Display::window && !window.start()) display = settings->fallback;
  // A signal that ends VELDRIX in the middle of a save leaves no temporary file behind: the signals
  // a front-end has not caught for itself (it takes the files away on its own way out).
  if (display == Display::none) {
    host::remove_unfinished_files_on_fatal_signals();
    return run_redirected(machine);
  }

  host::TerminalFrontEnd terminal(machine, settings->terminal);
  if (display == Display::terminal && !terminal.start()) {
    std::fprintf(stderr, "veldrix: standard input is not a terminal that can be put in raw mode\n");
    return 1;
  }
  host::remove_unfinished_files_on_fatal_signals();
  // The terminal stops the process itself, and times the stop; the window's process is stopped by
  // SIGTSTP from the terminal that started it, which is timed here. A drawing's time leaves it out.
  if (display == Display::window) host::count_stops_by_job_control();
  return run_with_front_end(machine, display, window, terminal);
}
