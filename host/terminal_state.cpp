#include "host/terminal_state.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace host {

namespace {

termios saved{};
std::atomic<bool> raw{false};
char reset_text[256] = "\x1b[0m\x1b[?25h\x1b[0 q";

void on_signal(int sig) {
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void set_terminal_reset_text(const char* text) {
  std::strncpy(reset_text, text, sizeof reset_text - 1);
  reset_text[sizeof reset_text - 1] = '\0';
}

bool enter_raw_terminal() {
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios t = saved;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) return false;
  raw.store(true);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGILL}) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
  return true;
}

void restore_terminal() {
  if (!raw.exchange(false)) return;
  ssize_t ignored = write(STDOUT_FILENO, reset_text, std::strlen(reset_text));
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
}

}  // namespace host
