/*
 * Predicts how a picture's iterations spread over its columns from a sparse grid of its pixels.
 * start() launches a thread that lists the grid with sample_pixels(), feeds it to the escape
 * kernel through SampleRuns and turns the counts into one value per column with predicted_work().
 * Results keep the order of the pixel list, so predicted_work() finds a column's samples by index.
 * The thread fills work_ before it sets ready_, and work() hands out the array only once it sees
 * that flag.
 */
#include "host/batch/work_sample.hpp"

#include <algorithm>
#include <system_error>

namespace host {

namespace {

constexpr int rows = pc::graphics_height, columns = pc::graphics_width;
constexpr int sampled_columns = columns / sample_column_step, sampled_rows = rows / sample_row_step;
static_assert(columns % sample_column_step == 0 && rows % sample_row_step == 0);

// The middle column of each eighth, the middle row of each twelfth.
constexpr int sampled_column(int k) { return k * sample_column_step + sample_column_step / 2; }
constexpr int sampled_row(int k) { return k * sample_row_step + sample_row_step / 2; }

// The sample's pixels as one-pixel runs, for a kernel that keeps its lanes busy across them.
class SampleRuns final : public fractal::RunSource {
 public:
  SampleRuns(const std::vector<int32_t>& pixels, std::vector<fractal::EscapeResult>& results,
             const std::atomic<bool>& stopping)
      : pixels_(pixels), results_(results), stopping_(stopping) {}
  Next next_run(int32_t& first_pixel, int32_t& pixel_count, fractal::EscapeResult*& results) override {
    if (stopping_.load(std::memory_order_relaxed)) return Next::stop;
    if (next_ == pixels_.size()) return Next::none;
    first_pixel = pixels_[next_];
    pixel_count = 1;
    results = &results_[next_++];
    return Next::run;
  }
  void run_done(int32_t) override {}

 private:
  const std::vector<int32_t>& pixels_;
  std::vector<fractal::EscapeResult>& results_;
  const std::atomic<bool>& stopping_;
  std::size_t next_ = 0;
};

}  // namespace

std::vector<int32_t> sample_pixels() {
  std::vector<int32_t> pixels;
  pixels.reserve(sampled_columns * sampled_rows);
  for (int c = 0; c < sampled_columns; ++c)
    for (int r = 0; r < sampled_rows; ++r) pixels.push_back(sampled_column(c) * rows + sampled_row(r));
  return pixels;
}

ColumnWork predicted_work(const std::vector<fractal::EscapeResult>& sample) {
  std::array<double, sampled_columns> sampled{};
  for (int c = 0; c < sampled_columns; ++c) {
    double iterations = 0;
    for (int r = 0; r < sampled_rows; ++r) iterations += sample[static_cast<std::size_t>(c * sampled_rows + r)].count;
    // Each sampled pixel stands for 12 rows: 29 pixels of 100 iterations give 2900 * 12 = 34800,
    // as 348 such rows would.
    sampled[static_cast<std::size_t>(c)] = iterations * sample_row_step;
  }
  ColumnWork work{};
  for (int column = 0; column < columns; ++column) {
    // The two sampled columns around it (the nearest one alone at either edge of the picture).
    const int before =
        std::max(0, std::min(sampled_columns - 1, (column - sample_column_step / 2) / sample_column_step));
    const int after = std::min(sampled_columns - 1, before + 1);
    // Column 13 lies between sampled columns 12 and 20: the share is 1/8, so it takes 7/8 of the
    // first and 1/8 of the second. Columns 0 to 3 give a negative share, clamped to 0; from column
    // 716 on, before equals after.
    const double share = after == before ? 0.0
                                         : std::clamp(static_cast<double>(column - sampled_column(before)) /
                                                          sample_column_step, 0.0, 1.0);
    work[static_cast<std::size_t>(column)] =
        sampled[static_cast<std::size_t>(before)] * (1 - share) + sampled[static_cast<std::size_t>(after)] * share;
  }
  return work;
}

void WorkSample::start(const fractal::EscapeParameters& parameters) {
  // The former thread must be joined first: it may still write work_, and assigning to a joinable
  // std::thread terminates the process. Clearing stopping_ before the join could let the old run
  // go on.
  stop();
  stopping_.store(false);
  ready_.store(false);
  try {
    thread_ = std::thread([this, parameters] {
      const std::vector<int32_t> pixels = sample_pixels();
      std::vector<fractal::EscapeResult> results(pixels.size());
      SampleRuns runs(pixels, results, stopping_);
      fractal::escape_counts(fractal::kernel_in_use(), parameters, runs);
      // A stopped run may leave results partly filled, so nothing is published from it.
      if (stopping_.load()) return;
      work_ = predicted_work(results);
      ready_.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    // No thread: the time left is told from the columns drawn alone.
  }
}

// Leaves ready_ as it is, so a finished prediction can still be read.
void WorkSample::stop() {
  stopping_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace host
