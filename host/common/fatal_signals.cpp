#include "host/common/fatal_signals.hpp"

namespace host {

namespace {

// Those whose default action is to terminate the process or to dump core (signal(7)); SIGKILL is left
// out, since it cannot be caught.
constexpr int fixed_fatal_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ,
    SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGVTALRM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

template <class F>
void for_each_fatal_signal(F f) {
  for (int sig : fixed_fatal_signals) f(sig);
  // The real-time signals the C library leaves to programs; their default action terminates too.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

}  // namespace

sigset_t fatal_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_fatal_signal([&set](int sig) { sigaddset(&set, sig); });
  return set;
}

void catch_fatal_signals(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = fatal_signal_set();
  action.sa_flags = flags;
  for_each_fatal_signal([&](int sig) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) != 0) return;
    if (now.sa_handler != SIG_DFL && now.sa_handler != handler) return;
    sigaction(sig, &action, nullptr);
  });
}

void end_as_signal(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace host
