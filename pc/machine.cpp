#include "pc/machine.hpp"

#include <cassert>
#include <ctime>

namespace pc {

void close_host_file(int fd, const std::string& temporary);  // files.cpp

namespace {
Machine* the_machine = nullptr;
}

Machine::Machine() {
  the_machine = this;
  attach(herc_crtc_index_port, herc_config_port, &card);
  // DOS left a cleared 80 x 25 text screen: blanks in the normal attribute.
  for (uint32_t i = 0; i < video_size; i += 2) {
    video_[i].store(0x20);
    video_[i + 1].store(0x07);
  }
  set_cursor(0, 0);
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
  if (address - video_base < video_size) return video(address - video_base);
  return 0xFF;  // nothing else of the address space is modelled
}

void Machine::write_linear(uint32_t address, uint8_t value) {
  address &= 0xFFFFF;
  if (address - video_base < video_size) {
    set_video(address - video_base, value);
    video_writes_.fetch_add(1, std::memory_order_relaxed);
    notify_change();
  }
}

void Machine::attach(uint16_t first_port, uint16_t last_port, PortDevice* device) {
  devices_.push_back(Range{first_port, last_port, device});
}

uint8_t Machine::port_in(uint16_t port) {
  uint8_t value = 0xFF;
  for (const Range& r : devices_)
    if (port >= r.first && port <= r.last) {
      value = r.device->port_in(port);
      break;
    }
  if (tracing) trace.push_back(PortAccess{port, value, false});
  return value;
}

void Machine::port_out(uint16_t port, uint8_t value) {
  if (tracing) trace.push_back(PortAccess{port, value, true});
  if (on_port_write) on_port_write(port, value);
  for (const Range& r : devices_)
    if (port >= r.first && port <= r.last) {
      r.device->port_out(port, value);
      break;
    }
  notify_change();
}

std::vector<PortAccess> Machine::port_writes() const {
  std::vector<PortAccess> writes;
  for (const PortAccess& a : trace)
    if (a.is_write) writes.push_back(a);
  return writes;
}

void Machine::set_cursor(uint8_t row, uint8_t column) {
  cursor_row_ = row;
  cursor_column_ = column;
  // The BIOS programs the card's cursor address (R14/R15) for an 80-column screen.
  uint16_t address = static_cast<uint16_t>(row * 80 + column);
  card.set_crtc(14, static_cast<uint8_t>(address >> 8));
  card.set_crtc(15, static_cast<uint8_t>(address));
  notify_change();
}

void Machine::teletype(uint8_t c) {
  if (on_teletype) on_teletype(c);
  int row = cursor_row_, column = cursor_column_;
  switch (c) {
    case 0x07:
      ++bells;
      return;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default:
      // The character goes into the cell at the cursor; the cell keeps its attribute.
      write_linear(video_base + static_cast<uint32_t>((row * 80 + column) * 2), c);
      if (++column >= 80) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= 25) {
    // Scroll the screen up one row; the new bottom row is blank in the normal attribute.
    for (uint32_t i = 0; i < 24 * 80 * 2; ++i) write_linear(video_base + i, video(i + 160));
    for (uint32_t i = 24 * 80 * 2; i < 25 * 80 * 2; i += 2) {
      write_linear(video_base + i, 0x20);
      write_linear(video_base + i + 1, 0x07);
    }
    row = 24;
  }
  set_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

DosTime Machine::time_of_day() {
  check_quit();
  if (host_clock) {
    // A real time-of-day call takes a while; resting here keeps the program's busy waits off the CPU.
    timespec rest{0, 500000};
    nanosleep(&rest, nullptr);
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return DosTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                   static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(ts.tv_nsec / 10000000)};
  }
  uint32_t t = clock_hundredths % (24 * 360000);
  clock_hundredths = (clock_hundredths + clock_step) % (24 * 360000);
  return DosTime{static_cast<uint8_t>(t / 360000), static_cast<uint8_t>(t / 6000 % 60),
                 static_cast<uint8_t>(t / 100 % 60), static_cast<uint8_t>(t % 100)};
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
