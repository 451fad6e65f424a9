// A sparse sample of a drawing's pixels, spread over the whole picture, that tells how the work is
// shared among the columns before the drawing gets to them: a window whose dear columns come late
// has its time left told by them from the start. The sample is computed on a thread of its own
// beside the drawing, from the same parameters: no pixel of the picture, nor the order in which the
// drawing plots them, depends on it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "fractal/escape_kernel.hpp"
#include "pc/screen_geometry.hpp"

namespace host {

// Every eighth column, and in it every twelfth row: 90 x 29 pixels, about 1% of the picture.
inline constexpr int sample_column_step = 8, sample_row_step = 12;

// The work (iterations) each column holds, as predicted.
using ColumnWork = std::array<double, pc::graphics_width>;

// The sample's pixels, as indices in drawing order (column * 348 + row).
std::vector<int32_t> sample_pixels();
// The work of every column from the sample's results (in the order of sample_pixels): a sampled
// column's pixels stand for its rows, and the columns between two sampled ones lie on the line
// between them.
ColumnWork predicted_work(const std::vector<fractal::EscapeResult>& sample);

class WorkSample {
 public:
  WorkSample() = default;
  ~WorkSample() { stop(); }
  WorkSample(const WorkSample&) = delete;
  WorkSample& operator=(const WorkSample&) = delete;

  // Starts computing the sample of the drawing with these parameters, with the kernel in use.
  void start(const fractal::EscapeParameters& parameters);
  // The columns' work once every pixel of the sample is in; nullptr before.
  const ColumnWork* work() const { return ready_.load(std::memory_order_acquire) ? &work_ : nullptr; }
  // Stops the computation, if it is still going, and waits for its thread.
  void stop();

 private:
  std::thread thread_;
  std::atomic<bool> stopping_{false}, ready_{false};
  ColumnWork work_{};
};

}  // namespace host
