// What veldrix-render tells on standard error while it draws: a bar that follows the columns on a
// terminal, one line when a picture is done.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

struct ProgressFigures {
  int columns = 0;          // columns drawn, of 720
  uint64_t iterations = 0;  // iterations of the pixels drawn
  double seconds = 0.0;     // since the drawing began
  double seconds_left = -1.0;  // as the work ahead predicts it; below 0 while nothing predicts it
};

// The time a drawing still needs: the iterations still ahead at the iterations per second so far.
// With a sample of the whole picture's work (work_sample.hpp), the columns ahead cost what it
// predicts for them, scaled more and more, as the drawing goes on, by how the columns drawn compare
// with what it predicted for those. Without one, each column to come is predicted by the columns
// drawn: by the last ones while little of the window is known (the work of a column changes across
// a window, and deep windows are uneven), more and more by all of them as the drawing goes on. The
// rest of the column under way costs what its own pixels so far took, when that is more.
class TimeLeft {
 public:
  // After `pixels` pixels in all, with `iterations` iterations, `seconds` into the drawing. Pixels
  // come in drawing order, never fewer than the last time. `sample`, when there is one, predicts
  // every column's work.
  double update(int pixels, uint64_t iterations, double seconds, const std::array<double, 720>* sample = nullptr);

 private:
  // The work ahead as the sample predicts it, for the pixels drawn so far.
  double sampled_ahead(const std::array<double, 720>& sample, int pixels, uint64_t iterations, double own,
                       int rest_of_column) const;

  int columns_ = 0;                   // columns drawn whole
  uint64_t iterations_at_column_ = 0;  // iterations of those columns
  double recent_ = 0.0;                // the work of the last columns, the nearest weighing most
  double per_column_ = 0.0;            // the work predicted for a column to come
};

// "[##########..........]  50%  12.3 M iterations/s  4 s left", after the label when there is one.
std::string progress_line(const std::string& label, const ProgressFigures& figures);
// "out.png: 720 columns, 1,234,567 iterations in 0.52 s (2.4 M iterations/s)".
std::string summary_line(const std::string& label, const ProgressFigures& figures);

// "12.3 M" and the like: three significant digits and a prefix.
std::string rate_text(double per_second);

}  // namespace host
