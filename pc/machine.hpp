// The emulated PC behind pc/pc.hpp: the board that wires its devices (the port bus, the Hercules card
// with its memory, the keyboard, the BIOS, the clock) and carries out DOS (standard input and output,
// files, program end). Tests create one, run a program function against it and inspect it; the
// front-ends show its video state and feed its keyboard.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc/bios.hpp"
#include "pc/change_signal.hpp"
#include "pc/clock.hpp"
#include "pc/hercules_card.hpp"
#include "pc/keyboard.hpp"
#include "pc/line_editor.hpp"
#include "pc/pc.hpp"
#include "pc/port_bus.hpp"
#include "pc/port_device.hpp"
#include "pc/replacing_file.hpp"

namespace pc {

// Thrown by program end (INT 21h 4Ch) and when the input runs out; caught where the program was run.
struct ProgramExit {
  int status;
};

// Standard input read from a byte stream (redirected input): next() gives a byte or -1 at the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int next() = 0;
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

  // The address space: the card's 64 KB at B0000h-BFFFFh; nothing else is modelled.
  static constexpr uint32_t video_base = 0xB0000;
  static constexpr uint32_t video_size = HerculesCard::memory_size;
  uint8_t read_linear(uint32_t address) const;
  void write_linear(uint32_t address, uint8_t value);
  uint8_t port_in(uint16_t port) { return bus.in(port); }
  void port_out(uint16_t port, uint8_t value);
  DosTime time_of_day();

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

  // ---- Standard input ----
  // Without a stream, standard input is the console: keys from the keyboard, echoed, DOS editing.
  // With a stream (redirected input), keys and lines are its bytes and nothing is echoed.
  ByteSource* input_stream = nullptr;
  // When no key is buffered: tests end the program (status 0); front-ends wait for one.
  bool wait_for_keys = false;
  Key next_key();          // waits (or ends the program) as the settings above say
  uint8_t direct_input();  // INT 21h 07h
  int32_t read_stdin(uint8_t* buffer, uint16_t count);

  // ---- Standard output and error ----
  std::string stdout_text;  // what the program wrote to standard output
  std::string stderr_text;
  std::function<void(const char*, std::size_t)> on_stdout;  // set: written through instead of kept
  void write_stdout(const char* data, std::size_t n);
  void write_stderr(const char* data, std::size_t n);

  // ---- Files ----
  int32_t create_file(const char* name);
  int32_t open_file(const char* name);
  int32_t read_file(uint16_t handle, uint8_t* buffer, uint16_t count);
  int32_t write_file(uint16_t handle, const uint8_t* buffer, uint16_t count);
  void close_file(uint16_t handle);
  // One line per failed file operation, for the host to show (the programs have no message).
  // Written by the program thread; other threads read them through file_error_count and
  // file_errors_from.
  std::vector<std::string> file_errors;
  void add_file_error(std::string message);
  std::size_t file_error_count() const { return file_error_count_.load(std::memory_order_acquire); }
  std::vector<std::string> file_errors_from(std::size_t first) const;
  std::function<void(const std::string&)> on_file_error;  // sees each file error as it is added
  // A FIFO or device that neither gives nor takes data for this long fails instead of hanging.
  int file_wait_ms = 2000;
  std::size_t open_file_count() const { return files_.size(); }

  // ---- Numeric coprocessor ----
  uint16_t fpu_control_word = 0x037F;  // the power-on value

  // Front-end wake-up (see change_signal.hpp): video memory, card registers, the cursor, a file
  // error, a shift poll and the program starting to wait for a key are changes.
  void set_change_listener(std::function<void()> listener) { changes.set_listener(std::move(listener)); }
  void arm_change_wake() { changes.arm(); }
  void notify_change() { changes.notify(); }
  // True while the program waits for a key from the keyboard (the menu, a key wait, a typed line).
  bool waiting_for_key() const { return waiting_for_key_.load(std::memory_order_acquire); }

  // ---- Ending ----
  // A front-end asks the program to end (window closed, terminal hung up): the next key wait, shift
  // poll or clock reading ends it with `quit_status`.
  void request_quit(int status = 0);
  std::atomic<bool> quit_requested{false};
  int quit_status = 0;
  void check_quit() const;

 private:
  void echo(uint8_t c) { teletype(c); }
  int32_t read_console_line(uint8_t* buffer, uint16_t count);
  int32_t read_stream_line(uint8_t* buffer, uint16_t count);

  std::atomic<bool> waiting_for_key_{false};
  mutable std::mutex file_errors_mutex_;
  std::atomic<std::size_t> file_error_count_{0};
  LineEditor line_editor_;    // the console's template and history live as long as the machine
  std::string pending_line_;  // console line not yet handed to the reader
  int pending_extended_ = -1;  // scan code owed by 07h after the 0 of an extended key
  struct OpenFile {
    int fd;
    std::string name;
    bool special;   // a FIFO, device or socket: waited on with a time limit
    bool failed = false;  // after the first failure the handle neither reads nor writes
    uint32_t bytes = 0;   // read or written so far
    std::string temporary, target;  // a replacement written under a temporary name (OutputFile)
  };
  int32_t add_file(int fd, const char* name, bool special, OutputFile output = {});
  static std::string written_note(const OpenFile& f);
  void file_failed(OpenFile& f, const std::string& message);
  std::map<uint16_t, OpenFile> files_;  // DOS handle -> host file
};

// The console line editor's screen: the machine's teletype at its cursor. Stepping back from column 0
// goes to the end of the row above, where a long line wrapped.
class TeletypeEcho final : public EchoScreen {
 public:
  explicit TeletypeEcho(Machine& machine) : machine_(machine) {}
  void put(uint8_t c) override { machine_.teletype(c); }
  void step_back() override;
  uint8_t column() const override { return machine_.cursor_column(); }

 private:
  Machine& machine_;
};

// Runs a program function against the current machine; the program's exit status (0 when it returns).
int run_program(const std::function<void()>& program);

}  // namespace pc
