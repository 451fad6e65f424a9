// The software model of the coprocessor's arithmetic run on a spread of pixels of a few drawings,
// with every trappable exception stopping the computation, as VELDRIX runs it for a pixel that
// raised one. It prints one line a drawing: the flags seen and a hash of every count and flag. The
// same source is built for Linux and as MODELCHK.COM for DOS, where the model runs in 16-bit code on
// a 128-bit integer of two words, so the two outputs must be the same.
#include <cstdint>

#include "fractal/escape_kernel.hpp"

#ifdef VELDRIX_DOS
#include "pc/pc.hpp"
void emit(const char* text, uint16_t length) { pc::dos_write(pc::stdout_handle, text, length); }
#else
#include <cstdio>
void emit(const char* text, uint16_t length) { std::fwrite(text, 1, length, stdout); }
#endif

namespace {

struct Drawing {
  const char* name;
  bool julia;
  int16_t limit, modulus;
  float horizontal_max, horizontal_min, vertical_max, vertical_min, p, q;
};

const Drawing drawings[] = {
    {"worked", false, 21, 4, 1.0f, -2.0f, 1.25f, -1.25f, 0, 0},
    {"deep", false, 100, 4, -0.7436f, -0.7437f, 0.1319f, 0.1318f, 0, 0},
    {"julia", true, 40, 4, 1.6f, -1.6f, 1.2f, -1.2f, -0.75f, 0.11f},
    {"overflow", false, 3, 4, 1.0f, -2e19f, 1.25f, -1.25f, 0, 0},
    {"magnitude-overflow", false, 30, 30000, 3e19f, -3e19f, 2e19f, -2e19f, 0, 0},
    {"zero-width", false, 5, 4, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0},
};

void emit_hex(uint32_t v) {
  char text[9];
  for (int i = 7; i >= 0; --i, v >>= 4) text[i] = "0123456789abcdef"[v & 15];
  text[8] = ' ';
  emit(text, 9);
}

}  // namespace

int main() {
  for (const Drawing& d : drawings) {
    const uint8_t traps = fractal::trappable_flags;
    fractal::EscapeSteps steps =
        fractal::escape_steps_model(d.horizontal_max, d.horizontal_min, d.vertical_max, d.vertical_min, traps);
    fractal::EscapeParameters parameters;
    parameters.julia = d.julia;
    parameters.iteration_limit = d.limit;
    parameters.modulus = d.modulus;
    parameters.horizontal_min = d.horizontal_min;
    parameters.vertical_min = d.vertical_min;
    parameters.column_step = steps.column_step;
    parameters.row_step = steps.row_step;
    parameters.p = d.p;
    parameters.q = d.q;
    parameters.trap_flags = traps;
    uint32_t hash = 2166136261u;
    uint8_t seen = steps.flags;
    for (int16_t column = 0; column < 720; column += 31)
      for (int16_t row = 0; row < 348; row += 23) {
        fractal::EscapeResult r = fractal::escape_count_model(parameters, column, row);
        seen |= r.flags;
        hash = (hash ^ static_cast<uint16_t>(r.count)) * 16777619u;
        hash = (hash ^ r.flags) * 16777619u;
      }
    uint32_t step_bits[2];
    __builtin_memcpy(&step_bits[0], &steps.column_step, 4);
    __builtin_memcpy(&step_bits[1], &steps.row_step, 4);
    int length = 0;
    while (d.name[length]) ++length;
    emit(d.name, static_cast<uint16_t>(length));
    emit(" ", 1);
    emit_hex(step_bits[0]);
    emit_hex(step_bits[1]);
    emit_hex(seen);
    emit_hex(hash);
    emit("\r\n", 2);
  }
  return 0;
}
