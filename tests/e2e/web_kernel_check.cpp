// The arithmetic of the web page where it runs, in WebAssembly: every pixel of a few whole drawings
// computed by the kernel in use, in runs as the page's engine takes them. It prints one line a
// drawing, a hash of every count and trapped exception and the iterations; the same source built for
// Linux must print the same lines (web_kernel.sh compares them), whatever kernel each build has.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fractal/drawing_parameters.hpp"
#include "fractal/escape_kernel.hpp"

namespace {

struct Drawing {
  const char* name;
  fractal::DrawingWindow window;
  bool trapped;
};

constexpr float inf = __builtin_inff();

// The worked windows, deep zooms where the vector check redoes steps, the extreme moduli and
// limits, denormal steps, values that overflow (masked and trapped, with and without iterations), and
// a step on the bound test's edge.
const Drawing drawings[] = {
    {"worked-mandelbrot", {false, 21, 4, 1.0f, -2.0f, 1.25f, -1.25f, 0, 0}, false},
    {"worked-julia", {true, 30, 4, 2.0f, -2.0f, 1.5f, -1.5f, -1, 0}, false},
    {"worked-1000", {false, 1000, 4, 1.0f, -2.0f, 1.25f, -1.25f, 0, 0}, false},
    {"deep-2000", {false, 2000, 4, -0.7436f, -0.7437f, 0.1319f, 0.1318f, 0, 0}, false},
    {"seahorse-valley-1e-5", {false, 1000, 4, -0.743638f, -0.743648f, 0.1318279f, 0.1318231f, 0, 0}, false},
    {"needle", {false, 200, 4, -1.749071f, -1.749091f, 0.0000048f, -0.0000048f, 0, 0}, false},
    {"modulus-32767", {false, 60, 32767, 1, -2, 1.25f, -1.25f, 0, 0}, false},
    {"modulus-1-limit-2", {false, 2, 1, 1, -2, 1.25f, -1.25f, 0, 0}, false},
    {"modulus-minus-3", {true, 30, -3, 2, -2, 1.5f, -1.5f, -1, 0}, false},
    {"denormal-steps", {false, 20, 4, 1e-38f, -1e-38f, 1e-39f, -1e-39f, 0, 0}, false},
    {"huge-masked", {false, 8, 4, 3e38f, -3e38f, 1e30f, -1e30f, 0, 0}, false},
    {"huge-trapped", {false, 8, 4, 3e38f, -3e38f, 1e30f, -1e30f, 0, 0}, true},
    {"overflow-from-column-430", {true, 1, 4, 7.18e9f, 0, 0, 0, 0, 0}, true},
    {"infinite-minimum", {false, 1, 4, 1, -inf, 1.25f, -1.25f, 0, 0}, true},
    // The first pixel's first step gives an m that is B in double and above it on the 8087: it escapes.
    {"first-step-on-the-boundary", {false, 10, 70, 9.5f, 0x1.0bbb3p+3f, 1, 0x1.d5364ep-14f, 0, 0}, false},
    {"limit-0-overflow-at-column-719", {false, 0, 4, 3.4028e38f, 3.0e38f, 1, -1, 0, 0}, true},
};

constexpr int32_t pixels = 720 * 348;
constexpr int32_t run_pixels = 116;  // as the page's engine takes them

}  // namespace

int main() {
  std::vector<fractal::EscapeResult> results(pixels);
  for (const Drawing& d : drawings) {
    const uint8_t traps = d.trapped ? fractal::trappable_flags : 0;
    const fractal::DrawingParameters drawing = fractal::drawing_parameters(d.window, traps);
    const fractal::EscapeParameters& p = drawing.parameters;
    for (int32_t first = 0; first < pixels; first += run_pixels)
      fractal::escape_counts(p, first, run_pixels, &results[first]);
    // The renderer looks only at the exceptions that trap (a trapped pixel ends the program).
    uint32_t hash = 2166136261u;
    int64_t iterations = 0;
    for (const fractal::EscapeResult& r : results) {
      hash = (hash ^ static_cast<uint16_t>(r.count)) * 16777619u;
      hash = (hash ^ (r.flags & traps)) * 16777619u;
      iterations += r.count;
    }
    std::printf("%s %08x %08x %02x %08x %lld\n", d.name, __builtin_bit_cast(uint32_t, p.column_step),
                __builtin_bit_cast(uint32_t, p.row_step), drawing.step_flags & traps, hash,
                static_cast<long long>(iterations));
  }
  return 0;
}
