// The command-line conventions every program here shares: --help, --version and the complaint about
// a bad argument.
#pragma once

#include <optional>

namespace host {

// The version of this build, as the build states it ("1.0.0").
const char* program_version();

// "NAME VERSION" on standard output.
void print_version(const char* program);

// Standard output flushed: 0 when all that was written to it went, else one line on standard error
// ("PROGRAM: cannot write to standard output: No space left on device") and `failure_status`, so that
// --help or a listing into a full disk or /dev/full does not end as if it had been written.
int flushed_standard_output(const char* program, int failure_status);

// A complaint about the command line: "PROGRAM: COMPLAINT" then the usage, on standard error.
void complain_about_arguments(const char* program, const char* complaint, const char* usage);

// For a program that takes no arguments. Returns the exit status when the program must end at once:
// 0 after --help (usage on standard output) or --version (output_status when standard output cannot
// take them), usage_status after any other argument (named in the complaint); nothing when there
// are no arguments.
std::optional<int> check_no_arguments(int argc, char** argv, const char* program, const char* usage,
                                      int usage_status, int output_status);

}  // namespace host
