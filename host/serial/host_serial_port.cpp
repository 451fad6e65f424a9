#include "host/serial/host_serial_port.hpp"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "host/common/fatal_signals.hpp"
#include "pc/printable_name.hpp"

// The kernel's modem line bits that the C library's headers leave out.
#ifndef TIOCM_LOOP
#define TIOCM_OUT1 0x2000
#define TIOCM_OUT2 0x4000
#define TIOCM_LOOP 0x8000
#endif

namespace host {

namespace {

struct Speed {
  uint16_t divisor;
  speed_t speed;
};
// Divisors of the 8250's 1.8432 MHz clock and the tty speeds they give.
constexpr Speed speeds[] = {{1047, B110},  {768, B150},  {384, B300},   {192, B600},
                            {96, B1200},   {48, B2400},  {24, B4800},   {12, B9600},
                            {6, B19200},   {3, B38400},  {2, B57600},   {1, B115200}};

std::string reason() { return std::strerror(errno); }

// The port whose settings a deadly signal must put back; one at a time, as DRESK tests one port.
// Written only with the signals blocked, read by the handler.
struct Restore {
  int fd = -1;
  termios settings{};
  int lines = 0;
  bool lines_found = false;
};
Restore restore_on_signal;

// Everything here is safe in a signal handler: ioctl and tcsetattr are plain system calls.
void put_back(const Restore& r) {
  if (r.fd < 0) return;
  if (r.lines_found) ioctl(r.fd, TIOCMSET, &r.lines);
  tcflush(r.fd, TCIFLUSH);
  tcsetattr(r.fd, TCSANOW, &r.settings);
}

void restore_and_die(int sig) {
  put_back(restore_on_signal);
  end_as_signal(sig);
}

// Blocks the restoring signals for the life of the object, so the record is never seen half made.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = fatal_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

void watch_for_signals(int fd, const termios& settings, int lines, bool lines_found) {
  SignalsHeld held;
  restore_on_signal = Restore{fd, settings, lines, lines_found};
  catch_fatal_signals(restore_and_die);
}

void stop_watching(int fd) {
  SignalsHeld held;
  if (restore_on_signal.fd == fd) restore_on_signal = Restore{};
}

}  // namespace

std::unique_ptr<HostSerialPort> HostSerialPort::open(const std::string& path, std::string& error, int quiet_ms) {
  // Non-blocking, so that neither the open nor a read waits for a carrier.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = reason();
    return nullptr;
  }
  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    error = "not a serial port (" + reason() + ")";
    ::close(fd);
    return nullptr;
  }
  int lines = 0;
  bool lines_found = ioctl(fd, TIOCMGET, &lines) == 0;
  watch_for_signals(fd, found, lines, lines_found);
  termios t = found;
  // Raw 4800 baud, 8 data bits, no parity, one stop bit; no flow control; modem lines ignored for
  // the line's sake; errors marked in the input, breaks not turned into signals.
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
  t.c_cflag |= CREAD | CLOCAL;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | IGNBRK | BRKINT | ISTRIP);
  t.c_iflag |= PARMRK | INPCK;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B4800);
  cfsetospeed(&t, B4800);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    error = "cannot set 4800 baud 8N1 raw (" + reason() + ")";
    tcsetattr(fd, TCSANOW, &found);
    stop_watching(fd);
    ::close(fd);
    return nullptr;
  }
  tcflush(fd, TCIOFLUSH);  // nothing left over from before the test
  auto port = std::unique_ptr<HostSerialPort>(new HostSerialPort(fd, path, found, t, quiet_ms));
  port->found_lines_ = lines;
  port->lines_found_ = lines_found;
  return port;
}

HostSerialPort::HostSerialPort(int fd, std::string path, const termios& found, const termios& settings,
                               int quiet_ms)
    : fd_(fd), path_(pc::quoted_name(path)), found_settings_(found), settings_(settings), quiet_ms_(quiet_ms) {
  check_counters();  // the counters so far are not this test's errors
  overrun_ = false;
  parity_seen_ = false;
}

// The line as it was found: its modem lines (so loopback mode, which the driver would keep after
// the close, is left) and its settings, once the last byte sent has had a moment to leave.
HostSerialPort::~HostSerialPort() {
  for (int i = 0; i < 20 && !output_queue_empty(); ++i) {
    timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  {
    SignalsHeld held;
    put_back(Restore{fd_, found_settings_, found_lines_, lines_found_});
    if (!lines_found_ && (mcr_ & pc::mcr_loop) && has_modem_lines_) {
      int loop = TIOCM_LOOP;
      ioctl(fd_, TIOCMBIC, &loop);
    }
    stop_watching(fd_);
  }
  ::close(fd_);
}

void HostSerialPort::fail(const std::string& what) const {
  throw pc::SerialPortCannotTest{pc::SerialPortCannotTest::Reason::device_failed, path_ + ": " + what};
}

void HostSerialPort::apply_line_settings() {
  uint16_t divisor = static_cast<uint16_t>(dlm_ << 8 | dll_);
  for (const Speed& s : speeds)
    if (s.divisor == divisor) {
      cfsetispeed(&settings_, s.speed);
      cfsetospeed(&settings_, s.speed);
    }
  static constexpr tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
  settings_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  settings_.c_cflag |= sizes[lcr_ & 0x03];
  if (lcr_ & pc::lcr_two_stop_bits) settings_.c_cflag |= CSTOPB;
  if (lcr_ & pc::lcr_parity_enable) {
    settings_.c_cflag |= PARENB;
    if (!(lcr_ & pc::lcr_even_parity)) settings_.c_cflag |= PARODD;
    if (lcr_ & pc::lcr_stick_parity) settings_.c_cflag |= CMSPAR;
  }
  if (tcsetattr(fd_, TCSANOW, &settings_) != 0) fail("cannot set the line parameters: " + reason());
}

void HostSerialPort::no_modem_lines(const std::string& why) {
  has_modem_lines_ = false;
  no_modem_lines_reason_ = why;
}

void HostSerialPort::set_modem_control(uint8_t value) {
  mcr_ = value;
  int bits = 0;
  if (value & pc::mcr_dtr) bits |= TIOCM_DTR;
  if (value & pc::mcr_rts) bits |= TIOCM_RTS;
  if (value & pc::mcr_out1) bits |= TIOCM_OUT1;
  if (value & pc::mcr_out2) bits |= TIOCM_OUT2;
  if (value & pc::mcr_loop) bits |= TIOCM_LOOP;
  if (has_modem_lines_ && ioctl(fd_, TIOCMSET, &bits) != 0) no_modem_lines(reason());
  if (value & pc::mcr_loop) {
    using R = pc::SerialPortCannotTest::Reason;
    if (!has_modem_lines_)
      throw pc::SerialPortCannotTest{
          R::no_internal_loopback,
          path_ + " has no modem control lines (" + no_modem_lines_reason_ + "), so its UART cannot loop back"};
    int now = 0;
    if (ioctl(fd_, TIOCMGET, &now) != 0 || !(now & TIOCM_LOOP))
      throw pc::SerialPortCannotTest{R::no_internal_loopback,
                                     "the driver of " + path_ + " does not put the port in loopback mode"};
  }
}

uint8_t HostSerialPort::modem_status() {
  uint8_t in = 0;
  int bits = 0;
  if (has_modem_lines_ && ioctl(fd_, TIOCMGET, &bits) != 0) no_modem_lines(reason());
  if (has_modem_lines_) {
    if (bits & TIOCM_CTS) in |= pc::msr_cts;
    if (bits & TIOCM_DSR) in |= pc::msr_dsr;
    if (bits & TIOCM_RNG) in |= pc::msr_ri;
    if (bits & TIOCM_CAR) in |= pc::msr_dcd;
  } else {
    // No modem lines to read: the handshake inputs follow the outputs, as the plug joins them.
    if (mcr_ & pc::mcr_rts) in |= pc::msr_cts;
    if (mcr_ & pc::mcr_dtr) in |= pc::msr_dsr;
  }
  uint8_t changed = in ^ modem_inputs_;
  if (changed & pc::msr_cts) modem_deltas_ |= pc::msr_delta_cts;
  if (changed & pc::msr_dsr) modem_deltas_ |= pc::msr_delta_dsr;
  if (changed & pc::msr_dcd) modem_deltas_ |= pc::msr_delta_dcd;
  if ((modem_inputs_ & pc::msr_ri) && !(in & pc::msr_ri)) modem_deltas_ |= pc::msr_ring_ended;
  modem_inputs_ = in;
  uint8_t s = in | modem_deltas_;
  modem_deltas_ = 0;
  return s;
}

void HostSerialPort::check_counters() {
  if (!has_counters_) return;
  serial_icounter_struct c{};
  if (ioctl(fd_, TIOCGICOUNT, &c) != 0) {
    has_counters_ = false;  // a pseudo-terminal, or a driver that keeps none
    return;
  }
  int overruns = c.overrun + c.buf_overrun;
  if (overruns != overruns_) overrun_ = true;
  if (c.parity != parity_errors_) parity_seen_ = true;
  overruns_ = overruns;
  parity_errors_ = c.parity;
}

// Moves what the driver has received into the queue of received bytes.
void HostSerialPort::take_input() {
  int waiting = 0;
  if (ioctl(fd_, FIONREAD, &waiting) != 0) fail("cannot look at the input queue: " + reason());
  uint8_t buffer[256];
  while (waiting > 0) {
    ssize_t n = ::read(fd_, buffer, static_cast<size_t>(std::min(waiting, 256)));
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    if (n < 0) fail("read failed: " + reason());
    if (n == 0) break;
    waiting -= static_cast<int>(n);
    for (ssize_t i = 0; i < n; ++i) {
      ReceivedByte b{};
      if (!marks_.take(buffer[i], b)) continue;
      if ((b.errors & pc::lsr_framing_error) && parity_seen_) {
        b.errors = pc::lsr_parity_error;
        parity_seen_ = false;
      }
      received_.push_back(b);
    }
  }
}

void HostSerialPort::empty_the_line() {
  line_emptied_ = true;
  tcflush(fd_, TCIOFLUSH);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, quiet_ms_);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !(p.revents & POLLIN)) break;  // quiet (or hung up, which the test will find)
    tcflush(fd_, TCIFLUSH);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000 >= quiet_limit_ms) break;
  }
  // Nothing taken in before this counts either.
  received_.clear();
  marks_ = MarkedInput{};
  check_counters();
  overrun_ = false;
  parity_seen_ = false;
}

void HostSerialPort::wait_for_input() {
  pollfd p{fd_, POLLIN, 0};
  timespec rest{0, status_wait_ns};
  int r = ppoll(&p, 1, &rest, nullptr);
  if (r < 0 && errno != EINTR) fail("cannot wait for input: " + reason());
  if (r > 0 && !(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) fail("the line hung up");
}

bool HostSerialPort::output_queue_empty() const {
  int queued = 0;
  return ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0;
}

uint8_t HostSerialPort::read_register(unsigned offset) {
  bool dlab = lcr_ & pc::lcr_dlab;
  switch (offset) {
    case pc::uart_data:
      if (dlab) return dll_;
      take_input();
      if (!received_.empty()) {
        rbr_ = received_.front().value;
        received_.pop_front();
        overrun_ = false;
      }
      return rbr_;  // with nothing received, the buffer still holds the last byte
    case pc::uart_interrupt_enable:
      return dlab ? dlm_ : ier_;
    case pc::uart_interrupt_id:
      return 0x01;  // the driver owns the port's interrupt; none is pending for the program
    case pc::uart_line_control:
      return lcr_;
    case pc::uart_modem_control:
      return mcr_;
    case pc::uart_line_status: {
      check_counters();
      take_input();
      if (received_.empty()) {
        wait_for_input();
        check_counters();
        take_input();
      }
      uint8_t s = 0;
      if (!received_.empty()) s |= pc::lsr_data_ready | received_.front().errors;
      if (overrun_) s |= pc::lsr_overrun;
      if (output_queue_empty()) s |= pc::lsr_thr_empty | pc::lsr_transmitter_empty;
      return s;
    }
    case pc::uart_modem_status:
      return modem_status();
    default:
      return scratch_;
  }
}

void HostSerialPort::write_register(unsigned offset, uint8_t value) {
  bool dlab = lcr_ & pc::lcr_dlab;
  switch (offset) {
    case pc::uart_data: {
      if (dlab) {
        dll_ = value;
        return;
      }
      if (!line_emptied_) empty_the_line();
      ssize_t n = ::write(fd_, &value, 1);
      if (n < 0 && errno == EAGAIN) {
        // The driver's buffer is full: give it a moment to drain, then try once more.
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
        n = ::write(fd_, &value, 1);
      }
      if (n != 1) fail("write failed: " + (n < 0 ? reason() : std::string("nothing written")));
      return;
    }
    case pc::uart_interrupt_enable:
      if (dlab)
        dlm_ = value;
      else
        ier_ = value & 0x0F;
      return;
    case pc::uart_line_control:
      lcr_ = value;
      if (!(value & pc::lcr_dlab)) apply_line_settings();
      return;
    case pc::uart_modem_control:
      set_modem_control(value & 0x1F);
      return;
    case pc::uart_scratch:
      scratch_ = value;
      return;
    default:
      return;
  }
}

}  // namespace host
