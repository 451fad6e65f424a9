#include "host/terminal_state.hpp"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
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
std::atomic<bool> answers{false};
std::atomic<int> answers_owed{0};

long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Asks for one more status answer and reads the input until every answer owed has come (or a short
// while has passed), so that none is left in the input for the next program. Signal-safe calls only.
void drain_answers() {
  static const char query[] = "\x1b[5n";
  static const char answer[] = "\x1b[0n";
  ssize_t ignored = write(terminal_out, query, sizeof query - 1);
  (void)ignored;
  int owed = answers_owed.load() + 1;
  std::size_t matched = 0;
  const long deadline = now_ms() + 300;
  while (owed > 0) {
    const long left = deadline - now_ms();
    if (left <= 0) break;
    pollfd p{terminal_in, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0 || !(p.revents & POLLIN)) break;
    char buf[256];
    ssize_t n = read(terminal_in, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      matched = buf[i] == answer[matched] ? matched + 1 : (buf[i] == answer[0] ? 1 : 0);
      if (matched == sizeof answer - 1) {
        --owed;
        matched = 0;
      }
    }
  }
  answers_owed.store(0);
}

void on_signal(int sig) {
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void set_terminal_answers(bool answer, int owed) {
  answers_owed.store(owed);
  answers.store(answer);
}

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
  if (answers.load()) drain_answers();
  tcsetattr(terminal_in, TCSAFLUSH, &saved);
}

}  // namespace host
