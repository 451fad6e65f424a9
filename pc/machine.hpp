// The emulated PC behind pc/pc.hpp: Hercules video memory, the port bus with its trace, the card, the
// keyboard, the time of day, standard input and output, DOS files. Tests create one, run a program
// function against it and inspect it; the front-ends show its video state and feed its keyboard.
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

#include "pc/hercules_card.hpp"
#include "pc/keyboard.hpp"
#include "pc/line_editor.hpp"
#include "pc/pc.hpp"
#include "pc/port_device.hpp"
#include "pc/replacing_file.hpp"

namespace pc {

// Thrown by program end (INT 21h 4Ch) and when the input runs out; caught where the program was run.
struct ProgramExit {
  int status;
};

struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool is_write;
  bool operator==(const PortAccess&) const = default;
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

  // ---- Video memory: the 64 KB at B0000h-BFFFFh ----
  static constexpr uint32_t video_base = 0xB0000;
  static constexpr uint32_t video_size = 0x10000;
  uint8_t video(uint32_t offset) const { return video_[offset & 0xFFFF].load(std::memory_order_relaxed); }
  void set_video(uint32_t offset, uint8_t v) { video_[offset & 0xFFFF].store(v, std::memory_order_relaxed); }
  uint8_t read_linear(uint32_t address) const;
  void write_linear(uint32_t address, uint8_t value);
  // Bumped on every video memory write, so a front-end can tell whether anything changed.
  uint64_t video_writes() const { return video_writes_.load(std::memory_order_relaxed); }

  // ---- Port bus ----
  void attach(uint16_t first_port, uint16_t last_port, PortDevice* device);
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);
  bool tracing = true;
  std::vector<PortAccess> trace;
  std::vector<PortAccess> port_writes() const;  // the writes of the trace, in order
  std::function<void(uint16_t port, uint8_t value)> on_port_write;  // tests watch the moment of a write

  HerculesCard card;

  // ---- BIOS ----
  uint16_t equipment_word = 0x0031;  // bits 4-5 = 11b: 80 x 25 monochrome; bit 0: diskette drive
  uint8_t cursor_column() const { return cursor_column_; }
  uint8_t cursor_row() const { return cursor_row_; }
  void set_cursor(uint8_t row, uint8_t column);
  void teletype(uint8_t character);
  std::function<void(uint8_t)> on_teletype;  // sees every character the teletype writes
  int bells = 0;                             // BEL characters "sounded" by the teletype

  Keyboard keyboard;
  std::atomic<uint64_t> shift_polls{0};
  // Called before each shift-state read with the number of reads so far (tests change the flags here).
  std::function<void(uint64_t)> on_shift_poll;

  // ---- Time of day ----
  // The virtual clock advances by `clock_step` hundredths at every reading, so a busy wait ends after
  // a fixed number of readings and no test sleeps. The host clock is the local time of day.
  bool host_clock = false;
  uint32_t clock_hundredths = 12 * 360000;  // since midnight
  uint32_t clock_step = 1;
  DosTime time_of_day();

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

  // ---- Front-end wake-up ----
  // A front-end that sleeps until something changes arms the wake-up; the listener is then called
  // once, on the thread that made the change, at the next change that a front-end may show: video
  // memory, a port write, the cursor, a file error, a shift poll, the program starting to wait for a
  // key. The listener must be quick and must not call back into the machine (post an event, write
  // to a pipe). Set it before the program runs.
  void set_change_listener(std::function<void()> listener) { change_listener_ = std::move(listener); }
  void arm_change_wake() { wake_armed_.store(true, std::memory_order_release); }
  void notify_change() {
    if (wake_armed_.load(std::memory_order_relaxed) && wake_armed_.exchange(false) && change_listener_)
      change_listener_();
  }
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

  std::function<void()> change_listener_;
  std::atomic<bool> wake_armed_{false};
  std::atomic<bool> waiting_for_key_{false};
  mutable std::mutex file_errors_mutex_;
  std::atomic<std::size_t> file_error_count_{0};
  std::array<std::atomic<uint8_t>, video_size> video_{};
  std::atomic<uint64_t> video_writes_{0};
  struct Range {
    uint16_t first, last;
    PortDevice* device;
  };
  std::vector<Range> devices_;
  uint8_t cursor_column_ = 0, cursor_row_ = 0;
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
