// The kernel setting of the programs' processes (VELDRIX_KERNEL): simd, portable, x87 or model.
#pragma once

#include <string>

namespace fractal {

inline constexpr const char* kernel_names = "simd, portable, x87, model";

// Sets the kernel of every drawing from the setting's value: unset or empty, simd. Anything but one
// of kernel_names sets nothing, returns false and says so in `error`.
bool choose_kernel(const char* setting, std::string& error);

}  // namespace fractal
