/*
 * Builds the messages as strings and writes nothing itself, so the caller decides where and when
 * they go.
 */
#include "host/common/run_report.hpp"

#include "pc/printable_name.hpp"

namespace host {

std::string file_error_line(const std::string& error) { return "veldrix: " + error + "\n"; }

std::string notice_line(const std::string& notice) {
  std::string text = pc::printable_name(notice);
  // Only an ASCII capital in first place is lowered; the rest stays as it is.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return "veldrix: " + text + "\n";
}

std::string end_of_run_report(const std::string& program_stderr, const std::vector<std::string>& file_errors,
                              std::size_t first) {
  std::string report = program_stderr;
  // With no errors left to tell, the program's text goes back unchanged, without an added line
  // end.
  if (first >= file_errors.size()) return report;
  if (!report.empty() && report.back() != '\n') report += '\n';
  for (std::size_t i = first; i < file_errors.size(); ++i) report += file_error_line(file_errors[i]);
  return report;
}

std::string ended_for_terminal(const std::string& text, bool terminal) {
  return terminal && !text.empty() && text.back() != '\n' ? text + '\n' : text;
}

}  // namespace host
