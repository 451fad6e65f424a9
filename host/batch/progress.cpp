#include "host/batch/progress.hpp"

#include <cmath>
#include <cstdio>

namespace host {

namespace {

constexpr int picture_columns = 720;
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
  if (f.columns > 0 && f.columns < picture_columns)
    line += "  " + duration_text(f.seconds * (picture_columns - f.columns) / f.columns) + " left";
  return line;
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
