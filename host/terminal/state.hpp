// Raw mode for the controlling terminal, restored on every way out: normal end, signals, fatal errors.
#pragma once

namespace host {

// Puts the terminal `in_fd` in raw mode and arranges for restore_terminal on every signal whose
// default action ends the process (host/common/fatal_signals.hpp); the reset text goes to `out_fd`.
bool enter_raw_terminal(int in_fd = 0, int out_fd = 1);
// Restores the terminal as it was: modes, attributes, cursor; input not yet read is dropped, after
// the terminal's answers still on their way have come in (waiting briefly). Safe to call from a
// signal handler and more than once.
void restore_terminal();
// Whether the terminal answers status queries, and how many answers are on their way.
void set_terminal_answers(bool answers, int owed);
// The text written to the terminal when it is restored (reset attributes, leave the keyboard
// protocol, show the cursor, ...). Kept in a fixed buffer so a signal handler can write it.
void set_terminal_reset_text(const char* text);

// Job control and size changes, seen by the front-end's own thread: the handlers only note the
// signal and write a byte to `wake_fd`.
struct TerminalSignals {
  bool resized = false;  // SIGWINCH
  bool stop = false;     // SIGTSTP: give the terminal back, then stop
  bool resumed = false;  // SIGCONT: the shell may have changed the terminal meanwhile
};
void watch_terminal_signals(int wake_fd);
TerminalSignals take_terminal_signals();
// Gives the terminal back as restore_terminal does and stops the process as SIGTSTP would; returns
// once the process is continued, with the terminal still restored. Where nothing can continue it
// (an orphaned process group) or stops were ignored when the process started, it returns at once.
void stop_for_job_control();
// Raw mode again after a stop or a shell that changed the terminal; true when the terminal had been
// given back (the reset text was written) and so needs everything set up again.
bool resume_raw_terminal();

}  // namespace host
