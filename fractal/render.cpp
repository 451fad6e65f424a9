// The drawing actions: parameters, graphics, every pixel column by column with a shift-key poll
// after each one, the save, the key wait and the return to text mode.
#include "fractal/drawing_parameters.hpp"
#include "fractal/escape_kernel.hpp"
#include "fractal/fractal.hpp"
#include "fractal/pixel_engine.hpp"
#include "herc/herc.hpp"
#include "pc/pc.hpp"
#include "screenfile/screenfile.hpp"
#include "shell/console.hpp"
#include "shell/parameter_screens.hpp"

namespace fractal {

namespace {

// An exception that traps ends the program through the coprocessor's interrupt; the pixel that
// raised it is not plotted.
void signal_exceptions(uint8_t flags, uint8_t trap_flags) {
  if (flags & trap_flags) pc::fpu_signal(flags & trap_flags);
}

// The engine's part in one drawing: begun with it, ended however the drawing ends (done, stopped, or
// the program ended by an exception), before the save.
class DrawingPixels {
 public:
  DrawingPixels(PixelEngine& engine, const EscapeParameters& parameters) : engine_(engine) {
    engine_.begin(parameters);
  }
  ~DrawingPixels() { engine_.end(); }
  DrawingPixels(const DrawingPixels&) = delete;
  DrawingPixels& operator=(const DrawingPixels&) = delete;
  EscapeResult result(int16_t column, int16_t row) { return engine_.result(column, row); }
  const EscapeResult* column_results(int16_t column) { return engine_.column_results(column); }

 private:
  PixelEngine& engine_;
};

// Every pixel in drawing order, column by column, each plotted and followed by a shift poll, until
// the last one or a shift key. A function of its own, with nothing in it to destroy: where exceptions
// are JavaScript's (the web build), every call made in a scope whose destructors must run on unwinding
// goes through a trampoline in JavaScript, which costs more than plotting the pixel.
__attribute__((noinline)) void plot_pixels(DrawingPixels& pixels, uint8_t trap_flags) {
  for (int16_t column = 0; column <= herc::max_x; ++column) {
    // A column's results at once where the engine computes ahead; the pixels still go one by one.
    const EscapeResult* column_results = pixels.column_results(column);
    for (int16_t row = 0; row <= herc::max_y; ++row) {
      const EscapeResult r = column_results ? column_results[row] : pixels.result(column, row);
      signal_exceptions(r.flags, trap_flags);
      herc::plot_point(column, row, static_cast<uint16_t>(r.count % colour_modulus));
      if (shift_pressed()) return;  // the pixels not reached stay dark
    }
  }
}

void draw(const DrawingWindow& window, uint8_t save_flag, const char* name) {
  // The steps are a pure computation: taken before the card switches, so that an engine computing
  // ahead starts on the pixels while graphics_mode clears the pages. Their exception, if any, is
  // signalled after graphics_mode, where the drawing computes them.
  const DrawingParameters drawing =
      drawing_parameters(window, static_cast<uint8_t>(~pc::fpu_control_word() & trappable_flags));
  const EscapeParameters& parameters = drawing.parameters;

  {
    DrawingPixels pixels(pixel_engine(), parameters);
    herc::graphics_mode();
    signal_exceptions(drawing.step_flags, parameters.trap_flags);
    plot_pixels(pixels, parameters.trap_flags);
  }

  if (save_flag) screenfile::save_screen(name, herc::page0_seg);
  shell::read_key();
  herc::text_mode();
}

}  // namespace

uint16_t shift_pressed() { return pc::bios_shift_flags() & 0x0F; }

void mandelbrot() {
  int16_t iteration_limit = 0, modulus = 0;
  float pmax = 0.0f, pmin = 0.0f, qmax = 0.0f, qmin = 0.0f;
  uint8_t save_flag = 0;
  char name[shell::file_name_chars + 1] = "";
  shell::get_limits(&iteration_limit, &modulus);
  shell::get_mandel_window(&pmax, &pmin, &qmax, &qmin);
  shell::ask_save(&save_flag, name);

  DrawingWindow window;
  window.iteration_limit = iteration_limit;
  window.modulus = modulus;
  window.horizontal_max = pmax;
  window.horizontal_min = pmin;
  window.vertical_max = qmax;
  window.vertical_min = qmin;
  draw(window, save_flag, name);
}

void julia() {
  int16_t iteration_limit = 0, modulus = 0;
  float xmax = 0.0f, xmin = 0.0f, ymax = 0.0f, ymin = 0.0f, p = 0.0f, q = 0.0f;
  uint8_t save_flag = 0;
  char name[shell::file_name_chars + 1] = "";
  shell::get_limits(&iteration_limit, &modulus);
  shell::get_julia_window(&xmax, &xmin, &ymax, &ymin, &p, &q);
  shell::ask_save(&save_flag, name);

  DrawingWindow window;
  window.julia = true;
  window.iteration_limit = iteration_limit;
  window.modulus = modulus;
  window.horizontal_max = xmax;
  window.horizontal_min = xmin;
  window.vertical_max = ymax;
  window.vertical_min = ymin;
  window.p = p;
  window.q = q;
  draw(window, save_flag, name);
}

}  // namespace fractal
