// The engine that drawings use, wrapped so that the host hears when each drawing begins (its pixels
// are computed from then on) and ends (its last pixel is plotted, or it was stopped).
#pragma once

#include <functional>

#include "fractal/pixel_engine.hpp"

namespace engine {

class ObservedPixelEngine final : public fractal::PixelEngine {
 public:
  // `told(true)` before a drawing begins, `told(false)` once it has ended; it must not throw.
  ObservedPixelEngine(fractal::PixelEngine& engine, std::function<void(bool begins)> told)
      : engine_(engine), told_(std::move(told)) {}
  void begin(const fractal::EscapeParameters& parameters) override {
    told_(true);
    engine_.begin(parameters);
  }
  fractal::EscapeResult result(int16_t column, int16_t row) override { return engine_.result(column, row); }
  const fractal::EscapeResult* column_results(int16_t column) override { return engine_.column_results(column); }
  void end() noexcept override {
    engine_.end();
    told_(false);
  }

 private:
  fractal::PixelEngine& engine_;
  std::function<void(bool)> told_;
};

}  // namespace engine
