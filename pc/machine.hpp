// The emulated PC behind pc/pc.hpp: the board that wires its devices (the port bus, the Hercules card
// with its memory, the keyboard, the BIOS, the clock, the DOS) and offers them to the platform calls.
// Tests create one, run a program function against it and inspect it; the front-ends show its video
// state and feed its keyboard.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/bios.hpp"
#include "pc/change_signal.hpp"
#include "pc/clock.hpp"
#include "pc/dos.hpp"
#include "pc/hercules_card.hpp"
#include "pc/host_files.hpp"
#include "pc/keyboard.hpp"
#include "pc/line_editor.hpp"
#include "pc/pc.hpp"
#include "pc/port_bus.hpp"
#include "pc/port_device.hpp"

namespace pc {

class Machine;

// The console line editor's screen: the BIOS teletype at its cursor. Stepping back from column 0
// goes to the end of the row above, where a long line wrapped.
class TeletypeEcho final : public EchoScreen {
 public:
  explicit TeletypeEcho(Bios& bios) : bios_(bios) {}
  explicit TeletypeEcho(Machine& machine);
  void put(uint8_t c) override { bios_.teletype(c); }
  void step_back() override;
  uint8_t column() const override { return bios_.cursor_column(); }

 private:
  Bios& bios_;
};

class Machine {
 public:
  // The machine makes itself the one that the platform calls of this process reach.
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  static Machine& current();

  // The board's devices, wired together by the constructor.
  ChangeSignal changes;
  PortBus bus;
  HerculesCard card{&changes};
  Keyboard keyboard;
  Bios bios{card, keyboard, bus, changes};
  Clock clock;
  TeletypeEcho console{bios};  // where the DOS echoes typed lines
  Dos dos{keyboard, console, clock, changes};
  uint16_t fpu_control_word = 0x037F;  // the numeric coprocessor's control word, at its power-on value

  // The address space: the card's 64 KB at B0000h-BFFFFh; nothing else is modelled.
  static constexpr uint32_t video_base = 0xB0000;
  static constexpr uint32_t video_size = HerculesCard::memory_size;
  uint8_t read_linear(uint32_t address) const;
  void write_linear(uint32_t address, uint8_t value);
  uint8_t port_in(uint16_t port) { return bus.in(port); }
  void port_out(uint16_t port, uint8_t value);

  // Shorthands for the devices' state, as tests and front-ends read it.
  uint8_t video(uint32_t offset) const { return card.memory(offset); }
  void set_video(uint32_t offset, uint8_t v) { card.set_memory(offset, v); }
  uint64_t video_writes() const { return card.memory_writes(); }
  void attach(uint16_t first_port, uint16_t last_port, PortDevice* device) { bus.attach(first_port, last_port, device); }
  bool& tracing = bus.tracing;
  std::vector<PortAccess>& trace = bus.trace;
  std::vector<PortAccess> port_writes() const { return bus.writes(); }
  std::function<void(uint16_t port, uint8_t value)>& on_port_write = bus.on_write;
  uint16_t& equipment_word = bios.equipment_word;
  uint8_t cursor_column() const { return bios.cursor_column(); }
  uint8_t cursor_row() const { return bios.cursor_row(); }
  void set_cursor(uint8_t row, uint8_t column) { bios.set_cursor(row, column); }
  void teletype(uint8_t character) { bios.teletype(character); }
  std::function<void(uint8_t)>& on_teletype = bios.on_teletype;
  int& bells = bios.bells;
  std::atomic<uint64_t>& shift_polls = bios.shift_polls;
  std::function<void(uint64_t)>& on_shift_poll = bios.on_shift_poll;
  uint32_t& clock_hundredths = clock.hundredths;
  uint32_t& clock_step = clock.step;

  // Shorthands for the DOS's state and services, as tests and front-ends use them.
  ByteSource*& input_stream = dos.input_stream;
  bool& wait_for_keys = dos.wait_for_keys;
  Key next_key() { return dos.next_key(); }
  uint8_t direct_input() { return dos.direct_input(); }
  int32_t read_stdin(uint8_t* buffer, uint16_t count) { return dos.read_stdin(buffer, count); }
  bool waiting_for_key() const { return dos.waiting_for_key(); }
  std::string& stdout_text = dos.stdout_text;
  std::string& stderr_text = dos.stderr_text;
  std::function<void(const char*, std::size_t)>& on_stdout = dos.on_stdout;
  void write_stdout(const char* data, std::size_t n) { dos.write_stdout(data, n); }
  void write_stderr(const char* data, std::size_t n) { dos.write_stderr(data, n); }
  HostFiles*& host_files = dos.host_files;
  int32_t create_file(const char* name) { return dos.create_file(name); }
  int32_t open_file(const char* name) { return dos.open_file(name); }
  int32_t read_file(uint16_t handle, uint8_t* buffer, uint16_t count) { return dos.read_file(handle, buffer, count); }
  int32_t write_file(uint16_t handle, const uint8_t* buffer, uint16_t count) {
    return dos.write_file(handle, buffer, count);
  }
  void close_file(uint16_t handle) { dos.close_file(handle); }
  std::size_t open_file_count() const { return dos.open_file_count(); }
  int& file_wait_ms = dos.file_wait_ms;
  std::vector<std::string>& file_errors = dos.file_errors;
  void add_file_error(std::string message) { dos.add_file_error(std::move(message)); }
  std::size_t file_error_count() const { return dos.file_error_count(); }
  std::vector<std::string> file_errors_from(std::size_t first) const { return dos.file_errors_from(first); }
  std::function<void(const std::string&)>& on_file_error = dos.on_file_error;
  DosTime time_of_day() { return dos.time_of_day(); }
  void request_quit(int status = 0) { dos.request_quit(status); }
  std::atomic<bool>& quit_requested = dos.quit_requested;
  int& quit_status = dos.quit_status;
  void check_quit() const { dos.check_quit(); }

  // Front-end wake-up (see change_signal.hpp): video memory, card registers, the cursor, a file
  // error, a shift poll and the program starting to wait for a key are changes.
  void set_change_listener(std::function<void()> listener) { changes.set_listener(std::move(listener)); }
  void arm_change_wake() { changes.arm(); }
  void notify_change() { changes.notify(); }
};

// Runs a program function against the current machine; the program's exit status (0 when it returns).
int run_program(const std::function<void()>& program);

}  // namespace pc
