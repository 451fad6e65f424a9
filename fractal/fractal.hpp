// The escape-time renderer: the Mandelbrot and Julia drawing actions and the shift-key poll.
#pragma once

#include <cstdint>

namespace fractal {

inline constexpr int16_t colour_modulus = 2;  // a pixel is lit for an odd count

void mandelbrot();
void julia();
// The held-down state of right Shift, left Shift, Ctrl and Alt (bits 0-3; 0 when none is held).
uint16_t shift_pressed();

}  // namespace fractal
