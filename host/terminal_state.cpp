#include "host/terminal_state.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace host {

namespace {

termios saved{};
int terminal_in = STDIN_FILENO, terminal_out = STDOUT_FILENO;
std::atomic<bool> raw{false};
// Two buffers: a new text is written into the one not in use and then made current, so a signal
// handler never writes a half-copied text.
char reset_texts[2][256] = {"\x1b[0m\x1b[?25h\x1b[0 q", ""};
std::atomic<int> current_reset{0};

void on_signal(int sig) {
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void set_terminal_reset_text(const char* text) {
  const int next = 1 - current_reset.load();
  std::strncpy(reset_texts[next], text, sizeof reset_texts[next] - 1);
  reset_texts[next][sizeof reset_texts[next] - 1] = '\0';
  current_reset.store(next);
}

bool enter_raw_terminal(int in_fd, int out_fd) {
  terminal_in = in_fd;
  terminal_out = out_fd;
  if (tcgetattr(in_fd, &saved) != 0) return false;
  termios t = saved;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(in_fd, TCSANOW, &t) != 0) return false;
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
  const char* text = reset_texts[current_reset.load()];
  ssize_t ignored = write(terminal_out, text, std::strlen(text));
  (void)ignored;
  tcsetattr(terminal_in, TCSAFLUSH, &saved);
}

}  // namespace host
