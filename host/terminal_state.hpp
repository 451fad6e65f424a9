// Raw mode for the controlling terminal, restored on every way out: normal end, signals, fatal errors.
#pragma once

namespace host {

// Puts standard input in raw mode and arranges for restore_terminal on termination signals.
bool enter_raw_terminal();
// Restores the terminal as it was: modes, attributes, cursor. Safe to call from a signal handler and
// more than once.
void restore_terminal();
// The text written to the terminal when it is restored (reset attributes, show the cursor, ...).
// Set before raw mode; kept in a fixed buffer so a signal handler can write it.
void set_terminal_reset_text(const char* text);

}  // namespace host
