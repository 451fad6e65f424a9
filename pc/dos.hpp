// DOS as the programs call it: console input (keys, and lines edited as DOS edits them), standard
// output and error, file handles on the host's files, the time of day and program end. It works on
// the keyboard, the teletype screen and the clock that the board gives it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc/change_signal.hpp"
#include "pc/clock.hpp"
#include "pc/host_files.hpp"
#include "pc/keyboard.hpp"
#include "pc/line_editor.hpp"
#include "pc/pc.hpp"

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

class Dos {
 public:
  Dos(Keyboard& keyboard, EchoScreen& console, Clock& clock, ChangeSignal& changes)
      : keyboard_(keyboard), console_(console), clock_(clock), changes_(changes) {}
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Standard input. Without a stream it is the console: keys from the keyboard, echoed, DOS editing.
  // With a stream (redirected input), keys and lines are its bytes and nothing is echoed.
  ByteSource* input_stream = nullptr;
  // When no key is buffered: tests end the program (status 0); front-ends wait for one.
  bool wait_for_keys = false;
  Key next_key();          // waits (or ends the program) as the settings above say
  uint8_t direct_input();  // INT 21h 07h
  int32_t read_stdin(uint8_t* buffer, uint16_t count);
  // True while the program waits for a key from the keyboard (the menu, a key wait, a typed line).
  bool waiting_for_key() const { return waiting_for_key_.load(std::memory_order_acquire); }

  // Standard output and error.
  std::string stdout_text;  // what the program wrote to standard output
  std::string stderr_text;
  std::function<void(const char*, std::size_t)> on_stdout;  // set: written through instead of kept
  // Sees each notice the program puts on the screen (screen_notice), for a host that shows no screen.
  std::function<void(const std::string&)> on_notice;
  void write_stdout(const char* data, std::size_t n);
  void write_stderr(const char* data, std::size_t n);

  // Files, on the host's files; without them every open and create fails with one line.
  HostFiles* host_files = nullptr;
  int32_t create_file(const char* name);
  int32_t open_file(const char* name);
  int32_t read_file(uint16_t handle, uint8_t* buffer, uint16_t count);
  int32_t write_file(uint16_t handle, const uint8_t* buffer, uint16_t count);
  void close_file(uint16_t handle);
  std::size_t open_file_count() const { return files_.size(); }
  // A FIFO or device that neither gives nor takes data for this long fails instead of hanging.
  int file_wait_ms = 2000;
  // One line per failed file operation, for the host to show (the programs have no message).
  // Written by the program thread; other threads read them through file_error_count and
  // file_errors_from.
  std::vector<std::string> file_errors;
  void add_file_error(std::string message);
  std::size_t file_error_count() const { return file_error_count_.load(std::memory_order_acquire); }
  std::vector<std::string> file_errors_from(std::size_t first) const;
  std::function<void(const std::string&)> on_file_error;  // sees each file error as it is added

  // INT 21h 2Ch.
  DosTime time_of_day();

  // Program end. A front-end asks the program to end (window closed, terminal hung up): the next key
  // wait, shift poll or clock reading ends it with `quit_status`.
  void request_quit(int status = 0);
  std::atomic<bool> quit_requested{false};
  int quit_status = 0;
  void check_quit() const {
    if (quit_requested.load(std::memory_order_relaxed)) [[unlikely]]
      quit();
  }

 private:
  [[noreturn]] void quit() const;  // out of the checks' own path
  int32_t read_console_line(uint8_t* buffer, uint16_t count);
  int32_t read_stream_line(uint8_t* buffer, uint16_t count);
  int32_t add_file(std::unique_ptr<HostFile> file);

  Keyboard& keyboard_;
  EchoScreen& console_;
  Clock& clock_;
  ChangeSignal& changes_;

  std::atomic<bool> waiting_for_key_{false};
  LineEditor line_editor_;     // the console's template and history live as long as the machine
  std::string pending_line_;   // console line not yet handed to the reader
  int pending_extended_ = -1;  // scan code owed by 07h after the 0 of an extended key

  struct OpenFile {
    std::unique_ptr<HostFile> file;
    bool failed = false;  // after the first failure the handle neither reads nor writes
  };
  std::map<uint16_t, OpenFile> files_;  // DOS handle -> host file
  mutable std::mutex file_errors_mutex_;
  std::atomic<std::size_t> file_error_count_{0};
};

}  // namespace pc
