// The signals whose default action ends the process: every one that terminates or dumps core, the
// real-time signals included, but not SIGKILL (which no handler sees). Code that changes a device's
// or a terminal's settings puts them back on each of these before the process goes.
#pragma once

#include <signal.h>

namespace host {

// All of them, as a set (to block them while a handler's record is changed, say).
sigset_t fatal_signal_set();

// Catches each of them with `handler`, all of them blocked while it runs; `flags` go to sigaction.
// A signal that is not at its default action when this is called keeps what it has: ignored by
// whoever started the process (nohup, a background job), or caught by a handler set up earlier
// (a sanitizer's). Calling it again with the same handler changes nothing.
void catch_fatal_signals(void (*handler)(int), int flags = 0);

// For the end of such a handler: takes the default action back and raises the signal again, so
// that the process ends as the signal asks (its exit status, a core dump).
void end_as_signal(int sig);

}  // namespace host
