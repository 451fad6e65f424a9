/*
 * Checks the text the host writes after a program's run: its own error lines, the line end a
 * terminal needs, and one-line notices, by comparing complete strings with no terminal involved.
 */
#include <gtest/gtest.h>

#include "host/common/run_report.hpp"

TEST(RunReport, HostLinesStartOnTheirOwnLineAfterTheProgramsMessage) {
  struct Case {
    std::string program_stderr;
    std::vector<std::string> errors;
    // Index of the first error still to be printed. With 1, {"told already", "new"} prints only
    // "new", and if nothing is left the program's message gets no line end either.
    std::size_t first;
    std::string report;
  };
  const std::string fp = "Floating point error: Overflow.";
  const Case cases[] = {
      {"", {}, 0, ""},
      {fp, {}, 0, fp},  // the message alone keeps no line end
      {"", {"cannot open \"a\": No such file or directory"}, 0,
       "veldrix: cannot open \"a\": No such file or directory\n"},
      {fp, {"cannot open \"a\": x", "cannot create \"b\": y"}, 0,
       fp + "\nveldrix: cannot open \"a\": x\nveldrix: cannot create \"b\": y\n"},
      {"ends\n", {"e"}, 0, "ends\nveldrix: e\n"},
      {fp, {"told already", "new"}, 1, fp + "\nveldrix: new\n"},
      {fp, {"told already"}, 1, fp},
  };
  for (const Case& c : cases) EXPECT_EQ(host::end_of_run_report(c.program_stderr, c.errors, c.first), c.report);
}

TEST(RunReport, OnATerminalTheLastLineIsEndedAndElsewhereTheBytesStayAsTheyAre) {
  const std::string fp = "Floating point error: Overflow.";
  EXPECT_EQ(host::ended_for_terminal(fp, true), fp + "\n");
  EXPECT_EQ(host::ended_for_terminal(fp, false), fp);
  EXPECT_EQ(host::ended_for_terminal(fp + "\n", true), fp + "\n") << "never a second line end";
  EXPECT_EQ(host::ended_for_terminal("", true), "") << "nothing written, nothing to end";
}

TEST(RunReport, ANoticeOfTheScreenIsALineOfItsOwnEscaped) {
  EXPECT_EQ(host::notice_line("File name cut to 13 characters: \"averylongfile\""),
            "veldrix: file name cut to 13 characters: \"averylongfile\"\n");
  // The ESC byte must come out as the four visible characters \x1B. Sent raw, this file name would
  // make the terminal clear its screen.
  EXPECT_EQ(host::notice_line("File name cut to 13 characters: \"a\x1b[2Jb\""),
            "veldrix: file name cut to 13 characters: \"a\\x1B[2Jb\"\n");
}
