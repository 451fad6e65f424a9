// DOS's standard output and error, the time of day and program end.
#include "pc/dos.hpp"

namespace pc {

void Dos::quit() const { throw ProgramExit{quit_status}; }

void Dos::write_stdout(const char* data, std::size_t n) {
  if (on_stdout)
    on_stdout(data, n);
  else
    stdout_text.append(data, n);
}

void Dos::write_stderr(const char* data, std::size_t n) { stderr_text.append(data, n); }

DosTime Dos::time_of_day() {
  check_quit();
  return clock_.time_of_day();
}

void Dos::request_quit(int status) {
  quit_status = status;
  quit_requested.store(true);
  keyboard_.wake_waiters();
}

}  // namespace pc
