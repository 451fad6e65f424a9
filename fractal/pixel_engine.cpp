/*
 * Keeps the pointer to the engine in use, which starts at a built-in engine that calls the kernel
 * once per request.
 */
#include "fractal/pixel_engine.hpp"

namespace fractal {

namespace {

// Each pixel computed when it is asked for, on the caller's thread.
class OnePixelEngine final : public PixelEngine {
 public:
  void begin(const EscapeParameters& parameters) override { parameters_ = parameters; }
  EscapeResult result(int16_t column, int16_t row) override {
    return kernel_in_use() == Kernel::model ? escape_count_model(parameters_, column, row)
                                            : escape_count(parameters_, column, row);
  }
  void end() noexcept override {}

 private:
  EscapeParameters parameters_;
};

OnePixelEngine one_pixel_engine;
// Not owned, and never null: install_pixel_engine replaces nullptr by the built-in engine, so
// pixel_engine dereferences it unchecked.
PixelEngine* installed = &one_pixel_engine;

}  // namespace

PixelEngine& pixel_engine() { return *installed; }

void install_pixel_engine(PixelEngine* engine) { installed = engine ? engine : &one_pixel_engine; }

}  // namespace fractal
