// Raw mode for the controlling terminal, restored on every way out: normal end, signals, fatal errors.
#pragma once

namespace host {

// Puts the terminal `in_fd` in raw mode and arranges for restore_terminal on termination signals;
// the reset text goes to `out_fd`.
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

}  // namespace host
