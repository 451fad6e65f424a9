/*
 * Turns the setting's text into a use_kernel call by exact, case-sensitive comparison, leaving the
 * kernel as it was when no name matches.
 */
#include "fractal/kernel_choice.hpp"

#include <cstring>

#include "fractal/escape_kernel.hpp"

namespace fractal {

bool choose_kernel(const char* setting, std::string& error) {
  if (!setting || !*setting || std::strcmp(setting, "simd") == 0)
    use_kernel(Kernel::simd);
  else if (std::strcmp(setting, "portable") == 0)
    use_kernel(Kernel::portable);
  else if (std::strcmp(setting, "x87") == 0)
    use_kernel(Kernel::x87);
  else if (std::strcmp(setting, "model") == 0)
    use_kernel(Kernel::model);
  else {
    // The first test has already taken null, so setting can be concatenated here.
    error = std::string("VELDRIX_KERNEL=") + setting + " is not one of: " + kernel_names;
    return false;
  }
  return true;
}

}  // namespace fractal
