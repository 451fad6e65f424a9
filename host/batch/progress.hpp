// What veldrix-render tells on standard error while it draws: a bar that follows the columns on a
// terminal, one line when a picture is done.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct ProgressFigures {
  int columns = 0;          // columns drawn, of 720
  uint64_t iterations = 0;  // iterations of the pixels drawn
  double seconds = 0.0;     // since the drawing began
};

// "[##########..........]  50%  12.3 M iterations/s  4 s left", after the label when there is one.
std::string progress_line(const std::string& label, const ProgressFigures& figures);
// "out.png: 720 columns, 1,234,567 iterations in 0.52 s (2.4 M iterations/s)".
std::string summary_line(const std::string& label, const ProgressFigures& figures);

// "12.3 M" and the like: three significant digits and a prefix.
std::string rate_text(double per_second);

}  // namespace host
