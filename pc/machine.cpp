#include "pc/machine.hpp"

#include <cassert>

namespace pc {

void close_host_file(int fd, const std::string& temporary);  // files.cpp

namespace {
Machine* the_machine = nullptr;
}

Machine::Machine() {
  the_machine = this;
  bus.attach(herc_crtc_index_port, herc_config_port, &card);
  bios.set_cursor(0, 0);
}

Machine::~Machine() {
  for (auto& [handle, f] : files_) close_host_file(f.fd, f.temporary);
  if (the_machine == this) the_machine = nullptr;
}

Machine& Machine::current() {
  assert(the_machine && "no machine: create a pc::Machine first");
  return *the_machine;
}

uint8_t Machine::read_linear(uint32_t address) const {
  address &= 0xFFFFF;
  if (address - video_base < video_size) return card.memory(address - video_base);
  return 0xFF;  // nothing else of the address space is modelled
}

void Machine::write_linear(uint32_t address, uint8_t value) {
  address &= 0xFFFFF;
  if (address - video_base < video_size) card.write_memory(address - video_base, value);
}

void Machine::port_out(uint16_t port, uint8_t value) {
  bus.out(port, value);
  changes.notify();
}

DosTime Machine::time_of_day() {
  check_quit();
  return clock.time_of_day();
}

void Machine::write_stdout(const char* data, std::size_t n) {
  if (on_stdout)
    on_stdout(data, n);
  else
    stdout_text.append(data, n);
}

void Machine::add_file_error(std::string message) {
  if (on_file_error) on_file_error(message);
  {
    std::lock_guard lock(file_errors_mutex_);
    file_errors.push_back(std::move(message));
  }
  file_error_count_.fetch_add(1, std::memory_order_release);
  notify_change();
}

std::vector<std::string> Machine::file_errors_from(std::size_t first) const {
  std::lock_guard lock(file_errors_mutex_);
  if (first >= file_errors.size()) return {};
  return std::vector<std::string>(file_errors.begin() + static_cast<std::ptrdiff_t>(first), file_errors.end());
}

void Machine::write_stderr(const char* data, std::size_t n) { stderr_text.append(data, n); }

void Machine::request_quit(int status) {
  quit_status = status;
  quit_requested.store(true);
  keyboard.wake_waiters();
}

void Machine::check_quit() const {
  if (quit_requested.load(std::memory_order_relaxed)) throw ProgramExit{quit_status};
}

int run_program(const std::function<void()>& program) {
  try {
    program();
  } catch (const ProgramExit& e) {
    return e.status;
  }
  return 0;
}

}  // namespace pc
