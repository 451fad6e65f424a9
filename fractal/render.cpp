// The drawing actions. Until the renderer is built, each one asks for its parameters and the save
// choice, then switches to graphics, waits for a key on the empty page and returns to text mode.
#include "fractal/fractal.hpp"
#include "herc/herc.hpp"
#include "shell/console.hpp"
#include "shell/parameter_screens.hpp"

namespace fractal {

namespace {
void empty_drawing() {
  herc::graphics_mode();
  shell::read_key();
  herc::text_mode();
}
}  // namespace

void mandelbrot() {
  int16_t max_iterations = 0, max_modulus = 0;
  float Pmax = 0, Pmin = 0, Qmax = 0, Qmin = 0;
  uint8_t save = 0;
  char file_name[shell::file_name_chars + 1] = "";
  shell::get_limits(&max_iterations, &max_modulus);
  shell::get_mandel_window(&Pmax, &Pmin, &Qmax, &Qmin);
  shell::ask_save(&save, file_name);
  empty_drawing();
}

void julia() {
  int16_t max_iterations = 0, max_modulus = 0;
  float Xmax = 0, Xmin = 0, Ymax = 0, Ymin = 0, P = 0, Q = 0;
  uint8_t save = 0;
  char file_name[shell::file_name_chars + 1] = "";
  shell::get_limits(&max_iterations, &max_modulus);
  shell::get_julia_window(&Xmax, &Xmin, &Ymax, &Ymin, &P, &Q);
  shell::ask_save(&save, file_name);
  empty_drawing();
}

}  // namespace fractal
