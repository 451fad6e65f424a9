// The VELDRIX process: builds the emulated PC, picks a front-end and runs the program on its own
// thread while the front-end owns the main thread.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/threaded_pixel_engine.hpp"
#include "fractal/kernel_choice.hpp"
#include "fractal/pixel_engine.hpp"
#include "host/fd_byte_source.hpp"
#include "host/kitty_picture.hpp"
#include "host/phosphor.hpp"
#include "host/sixel_picture.hpp"
#include "host/terminal_frontend.hpp"
#include "host/window_frontend.hpp"
#include "pc/machine.hpp"
#include "pc/pc.hpp"
#include "shell/shell.hpp"

namespace {

enum class Display { none, terminal, window };

void print_usage() {
  std::fputs(
      "usage: veldrix\n"
      "Mandelbrot and Julia set generator for the Hercules monochrome screen.\n"
      "It takes no arguments. Standard input from a file or pipe is read as the keys and lines typed\n"
      "(no screen is drawn); otherwise the screen is shown in a window when a display is reachable,\n"
      "else in this terminal. VELDRIX_DISPLAY=window|terminal|none overrides the choice.\n"
      "Ctrl-] leaves the terminal display at once. In the window, F11 toggles full screen and\n"
      "Print Screen saves veldrix-NNN.png; VELDRIX_PHOSPHOR=green|amber|white sets its colour.\n"
      "VELDRIX_GRAPHICS=auto|kitty|sixel|blocks|braille picks how the terminal shows pictures.\n"
      "Where the terminal does not report Shift held alone, F12 or Ctrl-\\ holds Shift for a moment.\n"
      "VELDRIX_THREADS=N computes drawings on N threads (default: one per processor; 0: one pixel at a\n"
      "time on the program's own thread). Every picture is the same whatever the number.\n",
      stdout);
}

// Starts the program as the run-time start-up did: coprocessor control word, then main.
int run_veldrix() {
  return pc::run_program([] {
    pc::fpu_load_control_word(0x0332);
    shell::main();
  });
}

void report_host_errors(const pc::Machine& machine) {
  std::fwrite(machine.stderr_text.data(), 1, machine.stderr_text.size(), stderr);
  for (const std::string& e : machine.file_errors) std::fprintf(stderr, "veldrix: %s\n", e.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    print_usage();
    return help ? 0 : 2;
  }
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

  std::string threads_error;
  const int workers = engine::worker_count(std::getenv("VELDRIX_THREADS"), threads_error);
  if (workers < 0) {
    std::fprintf(stderr, "veldrix: %s\n", threads_error.c_str());
    return 2;
  }
  std::string kernel_error;
  if (!fractal::choose_kernel(std::getenv("VELDRIX_KERNEL"), kernel_error)) {
    std::fprintf(stderr, "veldrix: %s\n", kernel_error.c_str());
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
    status = run_veldrix();
    report_host_errors(machine);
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
  });
  if (display == Display::window)
    window.run(done);
  else
    terminal.run(done);
  if (!done.load()) {
    machine.request_quit(0);
  }
  program.join();
  if (display == Display::window)
    window.finish();
  else
    terminal.finish();
  report_host_errors(machine);
  return status;
}
