#include "host/batch/progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

constexpr int picture_columns = 720, picture_rows = 348;
constexpr int bar_width = 24;

std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string duration_text(double seconds) {
  char s[32];
  const long whole = std::lround(seconds);
  if (whole < 60)
    std::snprintf(s, sizeof s, "%ld s", whole);
  else if (whole < 3600)
    std::snprintf(s, sizeof s, "%ld min %02ld s", whole / 60, whole % 60);
  else
    std::snprintf(s, sizeof s, "%ld h %02ld min", whole / 3600, whole / 60 % 60);
  return s;
}

double rate_of(const ProgressFigures& f) { return f.seconds > 0 ? static_cast<double>(f.iterations) / f.seconds : 0.0; }

}  // namespace

std::string rate_text(double per_second) {
  static const char* const prefixes[] = {"", " k", " M", " G", " T"};
  int p = 0;
  while (per_second >= 999.5 && p < 4) per_second /= 1000, ++p;
  char s[32];
  if (p == 0 || per_second >= 99.95)
    std::snprintf(s, sizeof s, "%.0f%s", per_second, prefixes[p]);
  else if (per_second >= 9.995)
    std::snprintf(s, sizeof s, "%.1f%s", per_second, prefixes[p]);
  else
    std::snprintf(s, sizeof s, "%.2f%s", per_second, prefixes[p]);
  return s;
}

std::string progress_line(const std::string& label, const ProgressFigures& f) {
  const int filled = f.columns * bar_width / picture_columns;
  std::string line = label.empty() ? "" : label + " ";
  line += '[' + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(bar_width - filled), '.') + ']';
  char s[32];
  std::snprintf(s, sizeof s, " %3d%%", f.columns * 100 / picture_columns);
  line += s;
  line += "  " + rate_text(rate_of(f)) + " iterations/s";
  if (f.seconds_left >= 0 && f.columns < picture_columns) line += "  " + duration_text(f.seconds_left) + " left";
  return line;
}

double TimeLeft::update(int pixels, uint64_t iterations, double seconds, const std::array<double, 720>* sample) {
  // The columns drawn last tell the work of the next ones best, all the columns drawn that of the
  // window as a whole: the prediction weighs the two by how much of the window is known. The recent
  // work moves a fifth of the way towards each new column, so that no single column swings it.
  // Columns passed between two calls count alike, at the next call that falls on a column's end.
  constexpr double recent_weight = 0.2;
  const int whole = pixels / picture_rows;
  if (whole > columns_ && pixels % picture_rows == 0) {
    const double work = static_cast<double>(iterations - iterations_at_column_) / (whole - columns_);
    for (; columns_ < whole; ++columns_) recent_ = columns_ == 0 ? work : recent_ + recent_weight * (work - recent_);
    iterations_at_column_ = iterations;
    const double known = static_cast<double>(columns_) / picture_columns;
    per_column_ = known * static_cast<double>(iterations) / columns_ + (1 - known) * recent_;
  }
  const int since = pixels - columns_ * picture_rows;  // pixels drawn since the last column counted
  if (seconds <= 0 || iterations == 0 || (columns_ == 0 && since == 0)) return -1.0;
  // The pixels since then cost what they foretell for the rest of the column under way, when that
  // is more than the prediction; the columns after it cost the prediction.
  const double own = since > 0 ? static_cast<double>(iterations - iterations_at_column_) / since : 0;
  const int rest_of_column = (picture_rows - pixels % picture_rows) % picture_rows;
  const int after = picture_columns * picture_rows - pixels - rest_of_column;
  if (sample)
    return sampled_ahead(*sample, pixels, iterations, own, rest_of_column) * seconds / static_cast<double>(iterations);
  const double per_pixel = columns_ == 0 ? own : per_column_ / picture_rows;
  const double ahead = std::max(per_pixel, own) * rest_of_column + per_pixel * std::max(after, 0);
  return ahead * seconds / static_cast<double>(iterations);
}

double TimeLeft::sampled_ahead(const std::array<double, 720>& sample, int pixels, uint64_t iterations, double own,
                               int rest_of_column) const {
  // The prediction for what is drawn, and for the whole picture: the sample is trusted alone at the
  // start, and its scale is taken more and more from the drawing's own as the prediction is used up.
  const int column = pixels / picture_rows;
  double behind = 0, total = 0;
  for (int c = 0; c < picture_columns; ++c) {
    total += sample[static_cast<std::size_t>(c)];
    if (c < column) behind += sample[static_cast<std::size_t>(c)];
  }
  if (column < picture_columns)
    behind += sample[static_cast<std::size_t>(column)] * (pixels % picture_rows) / picture_rows;
  if (total <= 0) return 0;
  const double used = behind / total;
  const double scale = behind > 0 ? used * static_cast<double>(iterations) / behind + (1 - used) : 1.0;
  double ahead = (total - behind) * scale;
  // The column under way costs at least what its own pixels foretell for its rest.
  if (column < picture_columns) {
    const double predicted_rest = sample[static_cast<std::size_t>(column)] * scale * rest_of_column / picture_rows;
    ahead += std::max(0.0, own * rest_of_column - predicted_rest);
  }
  return ahead;
}

std::string summary_line(const std::string& label, const ProgressFigures& f) {
  char s[32];
  std::snprintf(s, sizeof s, "%.2f s", f.seconds);
  std::string line = label.empty() ? "" : label + ": ";
  line += std::to_string(f.columns) + " columns, " + grouped(f.iterations) + " iterations in " + s + " (" +
          rate_text(rate_of(f)) + " iterations/s)";
  return line;
}

}  // namespace host
