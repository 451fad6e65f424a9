// The drawing actions: parameters, graphics, every pixel column by column with a shift-key poll
// after each one, the save, the key wait and the return to text mode.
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

 private:
  PixelEngine& engine_;
};

// The window is the horizontal maximum and minimum, then the vertical ones. For Julia, parameters
// arrive with julia, p and q set.
void draw(EscapeParameters parameters, float horizontal_max, float vertical_max, uint8_t save_flag,
          const char* name) {
  herc::graphics_mode();
  parameters.trap_flags = static_cast<uint8_t>(~pc::fpu_control_word() & trappable_flags);
  EscapeSteps steps = escape_steps(horizontal_max, parameters.horizontal_min, vertical_max,
                                   parameters.vertical_min, parameters.trap_flags);
  signal_exceptions(steps.flags, parameters.trap_flags);
  parameters.column_step = steps.column_step;
  parameters.row_step = steps.row_step;

  {
    DrawingPixels pixels(pixel_engine(), parameters);
    for (int16_t column = 0; column <= herc::max_x; ++column) {
      for (int16_t row = 0; row <= herc::max_y; ++row) {
        EscapeResult r = pixels.result(column, row);
        signal_exceptions(r.flags, parameters.trap_flags);
        herc::plot_point(column, row, static_cast<uint16_t>(r.count % colour_modulus));
        if (shift_pressed()) {  // both loops end; the pixels not reached stay dark
          column = herc::max_x + 1;
          row = herc::max_y + 1;
        }
      }
    }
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

  EscapeParameters parameters;
  parameters.iteration_limit = iteration_limit;
  parameters.modulus = modulus;
  parameters.horizontal_min = pmin;
  parameters.vertical_min = qmin;
  draw(parameters, pmax, qmax, save_flag, name);
}

void julia() {
  int16_t iteration_limit = 0, modulus = 0;
  float xmax = 0.0f, xmin = 0.0f, ymax = 0.0f, ymin = 0.0f, p = 0.0f, q = 0.0f;
  uint8_t save_flag = 0;
  char name[shell::file_name_chars + 1] = "";
  shell::get_limits(&iteration_limit, &modulus);
  shell::get_julia_window(&xmax, &xmin, &ymax, &ymin, &p, &q);
  shell::ask_save(&save_flag, name);

  EscapeParameters parameters;
  parameters.julia = true;
  parameters.iteration_limit = iteration_limit;
  parameters.modulus = modulus;
  parameters.horizontal_min = xmin;
  parameters.vertical_min = ymin;
  parameters.p = p;
  parameters.q = q;
  draw(parameters, xmax, ymax, save_flag, name);
}

}  // namespace fractal
