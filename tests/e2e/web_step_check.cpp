// The vector kernel's check of one step where the web page runs it, in WebAssembly: step_checks.hpp on
// every variant that runs here (WebAssembly's and the portable one), as the unit tests run it on the
// Linux build's. Prints each fault and ends with status 1 when there is one.
#include <cstdio>
#include <string>
#include <vector>

#include "fractal/escape_simd.hpp"
#include "step_checks.hpp"

int main() {
  int faults = 0;
  for (fractal::SimdVariant v : fractal::simd_variants) {
    if (!fractal::simd_variant_runs(v)) continue;
    std::vector<std::string> found = step_checks::proof_faults(v);
    for (const std::string& f : step_checks::margin_faults(v)) found.push_back(f);
    for (const std::string& f : found) std::printf("FAIL: %s: %s\n", fractal::simd_variant_name(v), f.c_str());
    faults += static_cast<int>(found.size());
    if (found.empty()) std::printf("ok: the check of one step on %s\n", fractal::simd_variant_name(v));
  }
  return faults ? 1 : 0;
}
