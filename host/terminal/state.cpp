#include "host/terminal/state.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/common/fatal_signals.hpp"
#include "host/common/stopped_time.hpp"
#include "host/files/replacing_file.hpp"

namespace host {

namespace {

termios saved{}, raw_settings{};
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

std::atomic<int> wake_out{-1};
std::atomic<bool> got_winch{false}, got_tstp{false}, got_cont{false};
bool stops_ignored = false;

void note_signal(int sig) {
  const int saved_errno = errno;
  (sig == SIGWINCH ? got_winch : sig == SIGTSTP ? got_tstp : got_cont).store(true);
  const int fd = wake_out.load();
  if (fd >= 0) {
    const char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void catch_signal(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// The terminal given back, and no half-saved file left behind, before the signal ends the process.
void on_signal(int sig) {
  restore_terminal();
  remove_unfinished_files();
  end_as_signal(sig);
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
  raw_settings = saved;
  cfmakeraw(&raw_settings);
  raw_settings.c_cc[VMIN] = 0;
  raw_settings.c_cc[VTIME] = 0;
  if (tcsetattr(in_fd, TCSANOW, &raw_settings) != 0) return false;
  raw.store(true);
  catch_fatal_signals(on_signal, SA_RESETHAND);
  return true;
}

void watch_terminal_signals(int wake_fd) {
  wake_out.store(wake_fd);
  // A stop signal ignored by whoever started us (no job control there) stays ignored.
  struct sigaction old {};
  sigaction(SIGTSTP, nullptr, &old);
  stops_ignored = old.sa_handler == SIG_IGN;
  for (int sig : {SIGWINCH, SIGTSTP, SIGCONT})
    if (sig != SIGTSTP || !stops_ignored) catch_signal(sig, note_signal, SA_RESTART);
}

TerminalSignals take_terminal_signals() {
  return TerminalSignals{got_winch.exchange(false), got_tstp.exchange(false), got_cont.exchange(false)};
}

void stop_for_job_control() {
  if (stops_ignored) return;
  restore_terminal();
  // Stop with the default action, which takes the whole process; SIGCONT brings it back here.
  catch_signal(SIGTSTP, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  const auto stopped = StoppedClock::now();
  raise(SIGTSTP);
  add_time_stopped(StoppedClock::now() - stopped);  // left out of a drawing's time
  catch_signal(SIGTSTP, note_signal, SA_RESTART);
}

bool resume_raw_terminal() {
  tcsetattr(terminal_in, TCSANOW, &raw_settings);
  return !raw.exchange(true);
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
