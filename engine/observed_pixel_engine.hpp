// The engine that drawings use, wrapped so that the host hears when each drawing begins (its pixels
// are computed from then on, with the parameters it is given) and ends (its last pixel is plotted,
// or it was stopped).
#pragma once

#include <functional>

#include "fractal/pixel_engine.hpp"

namespace engine {

class ObservedPixelEngine final : public fractal::PixelEngine {
 public:
  // `told(&parameters)` before a drawing begins, `told(nullptr)` once it has ended; it must not throw.
  ObservedPixelEngine(fractal::PixelEngine& engine, std::function<void(const fractal::EscapeParameters* begins)> told)
      : engine_(engine), told_(std::move(told)) {}
  void begin(const fractal::EscapeParameters& parameters) override {
    told_(&parameters);
    engine_.begin(parameters);
  }
  fractal::EscapeResult result(int16_t column, int16_t row) override { return engine_.result(column, row); }
  const fractal::EscapeResult* column_results(int16_t column) override { return engine_.column_results(column); }
  void end() noexcept override {
    engine_.end();
    told_(nullptr);
  }

 private:
  fractal::PixelEngine& engine_;
  std::function<void(const fractal::EscapeParameters*)> told_;
};

}  // namespace engine
