// VELDRIX in a web page: the emulated PC with the page's files and the user's clock, shown and typed
// at through the page's front-end. When the program ends the page is told its status and what it
// had to say.
#include "host/run_report.hpp"
#include "host/web/page_calls.hpp"
#include "host/web/page_clock.hpp"
#include "host/web/page_files.hpp"
#include "host/web/web_frontend.hpp"
#include "pc/machine.hpp"
#include "shell/shell.hpp"

int main() {
  pc::Machine machine;
  machine.bus.tracing = false;
  host::PageTimeOfDay time_of_day;
  machine.clock.host = &time_of_day;
  host::PageFiles files;
  machine.host_files = &files;
  host::page::load_stored_files();

  host::WebFrontEnd front_end(machine, "VELDRIX");
  front_end.start();
  const int status = pc::run_program(shell::main);
  host::page::program_ended(status, host::end_of_run_report(machine.stderr_text, machine.file_errors),
                            machine.stdout_text);
  return status;
}
