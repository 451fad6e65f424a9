// One of the host's serial ports (a tty device) behind the registers of an 8250, so that the BIOS
// serial service and DRESK drive a real line:
// - the line control and divisor registers set the tty's speed and frame (4800 8N1 raw from the start);
// - data ready comes from the driver's input queue (FIONREAD), transmitter empty from its output queue
//   (TIOCOUTQ), receive errors from bytes the driver marks (PARMRK) and its overrun counters (TIOCGICOUNT);
// - the modem control register goes to the driver's modem lines (TIOCMSET), LOOP included, and the
//   modem status register comes from them (TIOCMGET).
//
// A line status read that finds no received byte waits up to `status_wait` for one, as reads of a
// slow bus would take time: the 4,095 reads a program allows for a byte to come back then span at
// least 0.2 s, enough for a USB adapter's latency of up to 16 ms, and a byte that arrives ends the
// wait at once.
//
// The device's settings as found (its termios and modem lines) are put back when the port is
// closed, and also when the process is ended by any signal whose default action ends it (SIGKILL
// aside), so that a later user of the line (a console, a getty, another program) finds it as it
// was. What the registers read during the run is not affected.
//
// Before the first byte is sent, the line is emptied: its queues are flushed, and what still comes
// in from before the test (a late echo of a byte sent by a run that was killed, or one that a line
// left echoing sent round again) is read and dropped until the line has been quiet for a spell as
// long as a program gives a byte to come back, so that none is taken for the first byte's echo.
//
// A driver without modem lines (a pseudo-terminal) has its handshake inputs follow the outputs, as the
// loopback plug would join them; internal loopback on such a port, or on one whose driver does not
// keep LOOP, throws pc::SerialPortCannotTest instead of pretending to test the UART.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "host/serial/marked_input.hpp"
#include "pc/serial_port.hpp"

namespace host {

class HostSerialPort final : public pc::SerialPort {
 public:
  static constexpr long status_wait_ns = 50'000;
  // The quiet spell before the first byte: the 4,095 status reads of a program's wait for a byte.
  static constexpr int quiet_before_first_byte_ms = 200;
  // A line that never falls quiet for so long is tested as it is after this.
  static constexpr int quiet_limit_ms = 2000;

  // Opens and sets up the device; null, with the reason in `error`, when it cannot be used.
  static std::unique_ptr<HostSerialPort> open(const std::string& path, std::string& error,
                                              int quiet_ms = quiet_before_first_byte_ms);
  ~HostSerialPort() override;
  HostSerialPort(const HostSerialPort&) = delete;
  HostSerialPort& operator=(const HostSerialPort&) = delete;

  uint8_t read_register(unsigned offset) override;
  void write_register(unsigned offset, uint8_t value) override;

  bool has_modem_lines() const { return has_modem_lines_; }

 private:
  HostSerialPort(int fd, std::string path, const termios& found, const termios& settings, int quiet_ms);
  [[noreturn]] void fail(const std::string& what) const;
  void apply_line_settings();
  void no_modem_lines(const std::string& why);
  void set_modem_control(uint8_t value);
  uint8_t modem_status();
  void take_input();
  void empty_the_line();
  void wait_for_input();
  void check_counters();
  bool output_queue_empty() const;

  int fd_;
  std::string path_;  // as shown in messages
  termios found_settings_;
  int found_lines_ = 0;
  bool lines_found_ = false;
  termios settings_;
  int quiet_ms_;
  bool line_emptied_ = false;  // before the first byte sent
  uint8_t ier_ = 0, lcr_ = 0x03, mcr_ = 0, scratch_ = 0, dll_ = 0x18, dlm_ = 0;
  uint8_t rbr_ = 0;
  bool has_modem_lines_ = true;
  std::string no_modem_lines_reason_;
  bool has_counters_ = true;
  int overruns_ = 0, parity_errors_ = 0;  // the driver's counters at the last look
  bool overrun_ = false;                  // reported with the next line status, until a byte is read
  bool parity_seen_ = false;              // the parity counter rose since the last marked byte
  uint8_t modem_inputs_ = 0, modem_deltas_ = 0;
  MarkedInput marks_;
  std::deque<ReceivedByte> received_;
};

}  // namespace host
