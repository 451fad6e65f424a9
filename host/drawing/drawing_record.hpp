// The drawings the program begins, as the pixel engine is given them: the parameters every pixel of
// the last one is computed from, which the front-ends map the picture's dots to the plane with.
// Recorded on the program's thread, read on the front-end's; the program never learns of it.
#pragma once

#include <cstdint>
#include <mutex>

#include "fractal/escape_kernel.hpp"

namespace host {

class DrawingRecord {
 public:
  struct Reading {
    uint64_t begun = 0;                     // drawings begun so far
    fractal::EscapeParameters parameters;  // of the last one
  };

  void begin(const fractal::EscapeParameters& parameters) {
    std::lock_guard lock(mutex_);
    ++reading_.begun;
    reading_.parameters = parameters;
  }
  Reading read() const {
    std::lock_guard lock(mutex_);
    return reading_;
  }

 private:
  mutable std::mutex mutex_;
  Reading reading_;
};

}  // namespace host
