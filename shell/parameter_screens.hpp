// The text screens on which a drawing collects its parameters and the save choice. Each stores its
// answers into the caller's variables; no answer is checked, and a variable whose answer did not
// convert keeps what it held, so callers give every variable a starting value.
#pragma once

#include <cstdint>

#include "shell/file_name.hpp"

namespace shell {

// The iteration limit and the escape modulus, as 16-bit integers.
void get_limits(int16_t* max_iterations, int16_t* max_modulus);
// The Mandelbrot window: real part from Pmin to Pmax, imaginary part from Qmin to Qmax.
void get_mandel_window(float* Pmax, float* Pmin, float* Qmax, float* Qmin);
// The Julia window and the constant P + iQ.
void get_julia_window(float* Xmax, float* Xmin, float* Ymax, float* Ymin, float* P, float* Q);
// Switches to text mode and asks whether to save; on "Y" or "y" sets save_flag to 1 and reads the file
// name, otherwise sets it to 0 and leaves the name alone. Ends with the drawing notice for four seconds.
void ask_save(uint8_t* save_flag, char (&file_name)[file_name_chars + 1]);

}  // namespace shell
