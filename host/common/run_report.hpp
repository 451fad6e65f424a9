// What VELDRIX tells on standard error about a run: a line for each failed file operation, and at
// the end what the program itself wrote there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

// The line that tells one failed file operation.
std::string file_error_line(const std::string& error);
// The line that tells a notice of the program's screen where no screen is seen: as the other lines,
// after "veldrix: " in lower case, escaped.
std::string notice_line(const std::string& notice);

// What is written when the run ends: the program's own standard error, then a line for each file
// error from `first` on (those before were told when they happened). The program's message has no
// line end of its own; the lines after it start on a line of their own.
std::string end_of_run_report(const std::string& program_stderr, const std::vector<std::string>& file_errors,
                              std::size_t first = 0);

// The text as it goes to standard error: on a terminal, ended by a line end if it has none (the
// shell's prompt would stick to it); to a file or a pipe, exactly as it is.
std::string ended_for_terminal(const std::string& text, bool terminal);

}  // namespace host
