// The text screens on which a drawing collects its parameters, the save answer and the file name.
#pragma once

#include <cstdint>

namespace shell {

void get_limits(int16_t* iteration_limit, int16_t* modulus);
void get_mandel_window(float* pmax, float* pmin, float* qmax, float* qmin);
void get_julia_window(float* xmax, float* xmin, float* ymax, float* ymin, float* p, float* q);
void ask_save(uint8_t* save_flag, char* name);

}  // namespace shell
