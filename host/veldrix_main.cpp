// The VELDRIX process: builds the emulated PC, picks a front-end and runs the program on its own
// thread while the front-end owns the main thread.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/threaded_pixel_engine.hpp"
#include "fractal/pixel_engine.hpp"
#include "host/command_line.hpp"
#include "host/fd_byte_source.hpp"
#include "host/kitty_picture.hpp"
#include "host/monitor_picture.hpp"
#include "host/phosphor.hpp"
#include "host/run_report.hpp"
#include "host/sixel_picture.hpp"
#include "host/terminal_frontend.hpp"
#include "host/window_frontend.hpp"
#include "pc/machine.hpp"
#include "pc/pc.hpp"
#include "shell/shell.hpp"

namespace {

enum class Display { none, terminal, window };
constexpr int display_lost_status = 4;  // the window's display went away while VELDRIX ran

const char usage[] =
    "usage: veldrix [--help | --version]\n"
    "Mandelbrot and Julia set generator for the Hercules monochrome screen. It takes no arguments.\n"
    "Standard input from a file or pipe is read as the keys and lines typed (nothing is shown);\n"
    "otherwise the screen is shown in a window when a display is reachable, else in this terminal.\n"
    "In a terminal, Ctrl-] leaves at once and Ctrl-Z stops VELDRIX until `fg` (F6 enters ^Z);\n"
    "where the terminal does not report Shift held alone, F12 or Ctrl-\\ holds Shift for a moment.\n"
    "In the window, F11 toggles full screen and Print Screen or F12 saves veldrix-NNN.png.\n"
    "Environment:\n"
    "  VELDRIX_DISPLAY   window, terminal or none: where the screen is shown\n"
    "  VELDRIX_GRAPHICS  auto, kitty, sixel, blocks or braille: how a terminal shows pictures\n"
    "  VELDRIX_PHOSPHOR  green, amber, white or terminal: the screen's colour\n"
    "  VELDRIX_SCREENSHOT dots or monitor: a window screenshot one pixel per dot, or 4:3\n"
    "  VELDRIX_THREADS   0 to 256: threads computing drawings (default: one per processor; 0: none,\n"
    "                    one pixel at a time); every picture is the same whatever the number\n"
    "Exit status: 0 normal end, 1 the terminal cannot be put in raw mode, 2 bad argument or setting,\n"
    "3 arithmetic error, 4 the window's display was lost. See veldrix(1).\n";

int run_veldrix() { return pc::run_program(shell::main); }

// At the end of the run: the program's own message, then the file errors not told yet.
void report_host_errors(const pc::Machine& machine, std::size_t told = 0) {
  std::string report = host::end_of_run_report(machine.stderr_text, machine.file_errors, told);
  std::fwrite(report.data(), 1, report.size(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = host::check_no_arguments(argc, argv, "veldrix", usage, 2)) return *status;
  const Display fallback = isatty(STDIN_FILENO) ? Display::terminal : Display::none;
  // A window only by default on a desktop session, never on a bare console or over ssh, where the
  // video library could take over the machine's own screen.
  const bool desktop = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  Display display = fallback == Display::terminal && desktop ? Display::window : fallback;
  if (const char* v = std::getenv("VELDRIX_DISPLAY")) {
    if (std::strcmp(v, "window") == 0)
      display = Display::window;
    else if (std::strcmp(v, "terminal") == 0)
      display = Display::terminal;
    else if (std::strcmp(v, "none") == 0)
      display = Display::none;
    else if (*v) {
      std::fprintf(stderr, "veldrix: VELDRIX_DISPLAY=%s is not one of: window, terminal, none\n", v);
      return 2;
    }
  }

  host::TerminalOptions terminal_options;
  terminal_options.phosphor = host::phosphor_choice_from_environment();
  if (const char* v = std::getenv("VELDRIX_GRAPHICS")) {
    auto choice = host::parse_graphics_choice(v);
    if (!choice) {
      std::fprintf(stderr, "veldrix: VELDRIX_GRAPHICS=%s is not one of: auto, kitty, sixel, blocks, braille\n", v);
      return 2;
    }
    terminal_options.graphics = *choice;
    if ((*choice == host::GraphicsChoice::sixel && !host::sixel_available()) ||
        (*choice == host::GraphicsChoice::kitty && !host::kitty_graphics_available())) {
      std::fprintf(stderr, "veldrix: this build cannot draw %s graphics (built without %s)\n", v,
                   *choice == host::GraphicsChoice::sixel ? "libsixel" : "libpng");
      return 2;
    }
  }

  if (!host::phosphor_choice(std::getenv("VELDRIX_PHOSPHOR"))) {
    std::fprintf(stderr, "veldrix: VELDRIX_PHOSPHOR=%s is not one of: %s\n", std::getenv("VELDRIX_PHOSPHOR"),
                 host::phosphor_names);
    return 2;
  }

  if (const char* v = std::getenv("VELDRIX_SCREENSHOT"); v && *v && !host::picture_shape_named(v)) {
    std::fprintf(stderr, "veldrix: VELDRIX_SCREENSHOT=%s is not one of: %s\n", v, host::picture_shape_names);
    return 2;
  }

  std::string threads_error;
  const int workers = engine::worker_count(std::getenv("VELDRIX_THREADS"), threads_error);
  if (workers < 0) {
    std::fprintf(stderr, "veldrix: %s\n", threads_error.c_str());
    return 2;
  }
  engine::ThreadedPixelEngine pixel_engine(workers);
  if (workers > 0) fractal::install_pixel_engine(&pixel_engine);

  pc::Machine machine;
  machine.tracing = false;
  machine.host_clock = true;
  int status = 0;

  // The window needs a reachable display; without one the terminal or the redirected input serves.
  host::WindowFrontEnd window(machine);
  if (display == Display::window && !window.start()) display = fallback;

  if (display == Display::none) {
    // Redirected input: keys and lines are the bytes of standard input; nothing is drawn.
    host::FdByteSource input(STDIN_FILENO);
    machine.input_stream = &input;
    // Nothing is drawn, so a failed save or view is told on standard error when it happens, and
    // only there: the end of the run does not repeat it.
    std::size_t told = 0;
    machine.on_file_error = [&told](const std::string& e) {
      std::string line = host::file_error_line(e);
      std::fwrite(line.data(), 1, line.size(), stderr);
      ++told;
    };
    status = run_veldrix();
    report_host_errors(machine, told);
    return status;
  }

  host::TerminalFrontEnd terminal(machine, terminal_options);
  if (display == Display::terminal && !terminal.start()) {
    std::fprintf(stderr, "veldrix: standard input is not a terminal that can be put in raw mode\n");
    return 1;
  }
  machine.wait_for_keys = true;
  machine.keyboard.set_capacity(15);
  std::atomic<bool> done{false};
  std::thread program([&] {
    status = run_veldrix();
    done.store(true);
    window.wake();
    machine.notify_change();  // wakes a front-end that sleeps until something changes
  });
  if (display == Display::window) {
    // The display going away ends the process from inside the display library: the program is
    // stopped and its messages printed as on every other way out.
    window.set_display_lost_action([&] {
      machine.request_quit(0);
      if (program.joinable()) program.join();  // not yet joined: the display may go while closing
      report_host_errors(machine);
      std::fprintf(stderr, "veldrix: the display was lost\n");
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(display_lost_status);
    });
    window.run(done);
  } else {
    terminal.run(done);
  }
  if (!done.load()) {
    machine.request_quit(0);
  }
  program.join();
  if (display == Display::window)
    window.finish();
  else
    terminal.finish();
  report_host_errors(machine);
  if (display == Display::window && window.display_lost()) {
    std::fprintf(stderr, "veldrix: the display was lost\n");
    return display_lost_status;
  }
  if (const int sig = display == Display::window ? window.quit_signal() : 0) {
    // Ended as the signal asks, once the program's own messages are out.
    signal(sig, SIG_DFL);
    raise(sig);
  }
  return status;
}
