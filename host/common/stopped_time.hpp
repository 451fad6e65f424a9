// The time this process has spent stopped by job control (Ctrl-Z or SIGTSTP, until fg or SIGCONT),
// so that a drawing's own time can leave it out. A front-end that stops the process itself times
// the stop and adds it; elsewhere count_stops_by_job_control() has SIGTSTP stop the process as its
// default action does, and counts the time until the process goes on.
#pragma once

#include <chrono>

namespace host {

using StoppedClock = std::chrono::steady_clock;

// The time spent stopped so far.
StoppedClock::duration time_stopped();
// A stop the caller made and timed.
void add_time_stopped(StoppedClock::duration stopped);
// Catches SIGTSTP, unless the process was started with it ignored, to stop and count as above.
void count_stops_by_job_control();

}  // namespace host
