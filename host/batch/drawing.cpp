#include "host/batch/drawing.hpp"

#include "fractal/escape_kernel.hpp"
#include "fractal/fractal.hpp"
#include "herc/herc.hpp"
#include "pc/machine.hpp"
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

DrawingOutcome draw_window(const DrawingWindow& window, fractal::PixelEngine& engine, const ProgressListener& listener) {
  // The card as a drawing finds it: the text screen cleared at the save question, then graphics
  // with both pages cleared, which keeps the text screen's last word 0700h at the end of page 0.
  herc::init_pages();
  herc::text_mode();
  herc::graphics_mode();

  DrawingOutcome outcome;
  const fractal::DrawingParameters drawing = fractal::drawing_parameters(window, program_trap_flags);
  const fractal::EscapeParameters& parameters = drawing.parameters;
  if (drawing.step_flags & parameters.trap_flags) {
    outcome.end = DrawingEnd::exception;
    outcome.exception = drawing.step_flags & parameters.trap_flags;
    outcome.page = page_zero();
    return outcome;
  }

  static_assert((herc::max_y + 1) % listener_pixels == 0, "a column's end is among the listener's calls");
  {
    EngineDrawing pixels(engine, parameters);
    int drawn = 0;  // pixels plotted
    for (int16_t column = 0; column <= herc::max_x && outcome.end == DrawingEnd::done; ++column) {
      for (int16_t row = 0; row <= herc::max_y && outcome.end == DrawingEnd::done; ++row) {
        const fractal::EscapeResult r = pixels.result(column, row);
        if (r.flags & parameters.trap_flags) {
          outcome.end = DrawingEnd::exception;
          outcome.exception = r.flags & parameters.trap_flags;
          break;
        }
        outcome.iterations += static_cast<uint64_t>(r.count);
        herc::plot_point(column, row, static_cast<uint16_t>(r.count % fractal::colour_modulus));
        if (++drawn % listener_pixels == 0 && listener && !listener(drawn, outcome.iterations))
          outcome.end = DrawingEnd::stopped;
      }
    }
    outcome.columns = drawn / (herc::max_y + 1);
  }
  outcome.page = page_zero();
  return outcome;
}

}  // namespace host
