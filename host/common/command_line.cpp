/*
 * Answers the command-line requests that programs share and gives the exit status to end with.
 * check_no_arguments() prints the usage or version, then takes its status from
 * flushed_standard_output(), since buffered text can still fail at the flush. Complaints go to
 * standard error.
 */
#include "host/common/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace host {

const char* program_version() { return VELDRIX_VERSION; }

void print_version(const char* program) { std::printf("%s %s\n", program, program_version()); }

int flushed_standard_output(const char* program, int failure_status) {
  // An earlier write may have failed and left only the stream's error flag: the flush can then
  // succeed with errno untouched, and the zero makes the message fall back to EIO instead of a
  // stale error.
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(errno ? errno : EIO));
  return failure_status;
}

void complain_about_arguments(const char* program, const char* complaint, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", program, complaint, usage);
}

std::optional<int> check_no_arguments(int argc, char** argv, const char* program, const char* usage,
                                      int usage_status, int output_status) {
  if (argc < 2) return std::nullopt;
  const char* a = argv[1];
  if (argc == 2 && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
    std::fputs(usage, stdout);
    return flushed_standard_output(program, output_status);
  }
  if (argc == 2 && std::strcmp(a, "--version") == 0) {
    print_version(program);
    return flushed_standard_output(program, output_status);
  }
  std::string complaint;
  // The lone forms returned above, so argc is over 2 here and argv[2] exists. A bare "-" counts as
  // an argument, not an option.
  if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 || std::strcmp(a, "--version") == 0)
    complaint = std::string("unexpected argument \"") + argv[2] + "\" after " + a;
  else if (a[0] == '-' && a[1] != '\0')
    complaint = std::string("unknown option \"") + a + "\"; " + program + " takes no arguments";
  else
    complaint = std::string("unexpected argument \"") + a + "\"; " + program + " takes no arguments";
  complain_about_arguments(program, complaint.c_str(), usage);
  return usage_status;
}

}  // namespace host
