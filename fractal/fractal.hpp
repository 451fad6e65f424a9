// The escape-time renderer: the Mandelbrot and Julia drawing actions.
#pragma once

namespace fractal {

void mandelbrot();
void julia();

}  // namespace fractal
