// The drawing actions. Until the renderer is built, each one switches to graphics, waits for a key
// on the empty page and returns to text mode.
#include "fractal/fractal.hpp"
#include "herc/herc.hpp"
#include "shell/console.hpp"

namespace fractal {

namespace {
void empty_drawing() {
  herc::graphics_mode();
  shell::read_key();
  herc::text_mode();
}
}  // namespace

void mandelbrot() { empty_drawing(); }
void julia() { empty_drawing(); }

}  // namespace fractal
