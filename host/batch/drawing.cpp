#include "host/batch/drawing.hpp"

#include "fractal/escape_kernel.hpp"
#include "fractal/fractal.hpp"
#include "herc/herc.hpp"
#include "pc/machine.hpp"
#include "pc/screen_geometry.hpp"
#include "screenfile/codec.hpp"
#include "shell/shell.hpp"

namespace host {

namespace {

// The exceptions that the program's control word leaves unmasked.
constexpr uint8_t program_trap_flags =
    static_cast<uint8_t>(~shell::arithmetic_control_word & fractal::trappable_flags);

// The engine's part in one drawing, ended however the drawing ends.
class EngineDrawing {
 public:
  EngineDrawing(fractal::PixelEngine& engine, const fractal::EscapeParameters& parameters) : engine_(engine) {
    engine_.begin(parameters);
  }
  ~EngineDrawing() { engine_.end(); }
  EngineDrawing(const EngineDrawing&) = delete;
  EngineDrawing& operator=(const EngineDrawing&) = delete;
  fractal::EscapeResult result(int16_t column, int16_t row) { return engine_.result(column, row); }
  const fractal::EscapeResult* column(int16_t column) { return engine_.column_results(column); }

 private:
  fractal::PixelEngine& engine_;
};

std::vector<uint8_t> page_zero() {
  const pc::Machine& machine = pc::Machine::current();
  std::vector<uint8_t> page(screenfile::page_size);
  for (uint32_t i = 0; i < screenfile::page_size; ++i) page[i] = machine.card.memory(i);
  return page;
}

}  // namespace

const char* exception_cause(uint8_t exception) {
  if (exception & fractal::flag_invalid) return "Domain.";
  if (exception & fractal::flag_zero_divide) return "Singularity (or div by zero).";
  return "Overflow.";
}

DrawingOutcome draw_window(const DrawingWindow& window, fractal::PixelEngine& engine, const ProgressListener& listener,
                           const std::function<void()>& meanwhile) {
  // The card as a drawing finds it: the text screen cleared at the save question, then graphics
  // with both pages cleared, which keeps the text screen's last word 0700h at the end of page 0.
  // Nothing of it goes into the pixels, so the engine may be at them already.
  const auto switch_modes = [] {
    herc::init_pages();
    herc::text_mode();
    herc::graphics_mode();
  };

  DrawingOutcome outcome;
  const fractal::DrawingParameters drawing = fractal::drawing_parameters(window, program_trap_flags);
  const fractal::EscapeParameters& parameters = drawing.parameters;
  if (drawing.step_flags & parameters.trap_flags) {
    switch_modes();
    if (meanwhile) meanwhile();
    outcome.end = DrawingEnd::exception;
    outcome.exception = drawing.step_flags & parameters.trap_flags;
    outcome.page = page_zero();
    return outcome;
  }

  static_assert((herc::max_y + 1) % listener_pixels == 0, "a column's end is among the listener's calls");
  // The pixels go straight into a copy of the page as the mode switch left it, each as plot_point
  // plots it: lit for a colour whose low byte is not zero, dark otherwise. Nothing watches the
  // emulated card here, so its memory is left as the mode switch left it. A whole column is taken
  // from the engine at once where it keeps one.
  {
    EngineDrawing pixels(engine, parameters);
    switch_modes();
    outcome.page = page_zero();
    if (meanwhile) meanwhile();
    uint8_t* const page = outcome.page.data();
    int drawn = 0;  // pixels plotted
    for (int16_t column = 0; column <= herc::max_x && outcome.end == DrawingEnd::done; ++column) {
      const fractal::EscapeResult* results = pixels.column(column);
      const uint8_t mask = pc::graphics_pixel_mask(column);
      for (int16_t row = 0; row <= herc::max_y && outcome.end == DrawingEnd::done; ++row) {
        const fractal::EscapeResult r = results ? results[row] : pixels.result(column, row);
        if (r.flags & parameters.trap_flags) {
          outcome.end = DrawingEnd::exception;
          outcome.exception = r.flags & parameters.trap_flags;
          break;
        }
        outcome.iterations += static_cast<uint64_t>(r.count);
        uint8_t& byte = page[pc::graphics_byte_offset(column, row)];
        const auto colour = static_cast<uint16_t>(r.count % fractal::colour_modulus);
        byte = (colour & 0xFF) ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
        if (++drawn % listener_pixels == 0 && listener && !listener(drawn, outcome.iterations))
          outcome.end = DrawingEnd::stopped;
      }
    }
    outcome.columns = drawn / (herc::max_y + 1);
  }
  return outcome;
}

}  // namespace host
