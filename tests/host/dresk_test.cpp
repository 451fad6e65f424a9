/*
 * Tests the host side of a serial port tester: parsing the device setting, decoding marked input,
 * driving a real tty through 8250 register reads and writes, laying out screen messages and
 * recognising the system console. The port tests open the slave end of a pseudo-terminal as a
 * HostSerialPort and act as the far end of the line on its master. Input arrives with some delay,
 * so they poll the line status before reading the data register. The other tests work on strings,
 * temporary files and device nodes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "host/serial/dresk_device.hpp"
#include "host/serial/dresk_screen.hpp"
#include "host/serial/host_serial_port.hpp"
#include "host/serial/marked_input.hpp"
#include "temp_dir.hpp"

namespace {

using K = pc::SimFaultKind;
using Connector = pc::Uart8250::Connector;

// A pseudo-terminal pair: the port under test is the slave, the test plays the other end.
struct Pty {
  // The slave name stays empty when any step fails, which is why each test asserts that it is not
  // empty before opening it.
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
  }
  // Only the master is closed here; whoever opens the slave closes it.
  ~Pty() {
    if (master >= 0) close(master);
  }
  // Bytes the port sent, waiting a little for them to come through.
  std::string take(std::size_t n) {
    // Gives up after 200 tries with a 1 ms sleep after each empty one, about 0.2 s, and then
    // returns fewer than n bytes, so a lost byte shows up as a failed comparison and not as a
    // hang. The master stays non-blocking afterwards.
    std::string got;
    for (int tries = 0; tries < 200 && got.size() < n; ++tries) {
      char c;
      fcntl(master, F_SETFL, O_NONBLOCK);
      if (read(master, &c, 1) == 1)
        got += c;
      else
        usleep(1000);
    }
    return got;
  }
  int master = -1;
  std::string slave;
};

// Line status reads until data ready, at most `limit` (each waits a little for input).
bool data_ready_within(host::HostSerialPort& port, int limit) {
  // Stops at the first status read that shows data and leaves the byte itself in the data register
  // for the caller.
  for (int n = 0; n < limit; ++n)
    if (port.read_register(pc::uart_line_status) & pc::lsr_data_ready) return true;
  return false;
}

}  // namespace

// An unset and an empty value both give the default path with a real port. A simulation keeps that
// default path too, and has the loopback plug unless "none" is given.
TEST(DreskDevice, EnvironmentNamesAPathOrASimulation) {
  struct Case {
    const char* value;
    bool simulated;
    std::string path;
    Connector connector;
    std::vector<pc::SimFault> faults;
  };
  // The number after @ becomes the fault's count, and a fault without one gets 0:
  // "uart-break,uart-rx-dead@12" gives counts 0 and 12.
  const Case cases[] = {
      {nullptr, false, "/dev/ttyS0", Connector::loopback_plug, {}},
      {"", false, "/dev/ttyS0", Connector::loopback_plug, {}},
      {"/dev/ttyUSB0", false, "/dev/ttyUSB0", Connector::loopback_plug, {}},
      {"sim:plug", true, "/dev/ttyS0", Connector::loopback_plug, {}},
      {"sim:none", true, "/dev/ttyS0", Connector::nothing, {}},
      {"sim:framing@5", true, "/dev/ttyS0", Connector::loopback_plug, {{K::framing_error, 5}}},
      {"sim:none,uart-break,uart-rx-dead@12", true, "/dev/ttyS0", Connector::nothing,
       {{K::uart_break, 0}, {K::uart_rx_dead, 12}}},
  };
  for (const Case& c : cases) {
    host::DreskDevice d;
    std::string error;
    ASSERT_TRUE(host::parse_dresk_device(c.value, d, error)) << (c.value ? c.value : "unset") << ": " << error;
    EXPECT_EQ(d.simulated, c.simulated);
    EXPECT_EQ(d.path, c.path);
    EXPECT_EQ(d.connector, c.connector);
    EXPECT_EQ(d.faults, c.faults);
  }
}

// The reason is matched as a substring, so the wording around it may change freely. "5x" is
// refused as a whole and not read as 5.
TEST(DreskDevice, BadSimulationsAreRefusedWithTheReason) {
  struct Case {
    const char* value;
    const char* says;
  };
  const Case cases[] = {
      {"sim:", "empty item"},
      {"sim:plug,,none", "empty item"},
      {"sim:plug,none", "only one of plug and none"},
      {"sim:smoke", "unknown item \"smoke\"; dresk --help lists the faults"},
      {"sim:framing@", "number of characters"},
      {"sim:framing@x", "number of characters"},
      {"sim:framing@5x", "number of characters"},
  };
  for (const Case& c : cases) {
    host::DreskDevice d;
    std::string error;
    EXPECT_FALSE(host::parse_dresk_device(c.value, d, error)) << c.value;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.value << ": " << error;
  }
}

// The input follows the termios PARMRK convention: FFh 00h comes before a byte received with an
// error, a marked 00h stands for a break, and a real FFh arrives doubled.
TEST(MarkedInput, MarkedBytesBecomeBytesWithTheirErrors) {
  struct Case {
    std::string in;
    std::vector<host::ReceivedByte> out;
  };
  // The lengths are given explicitly because a plain literal would end at its first 00h. In FF 00
  // 00 7A the third byte completes a break and "z" then stands alone, so four bytes in give two
  // out.
  const Case cases[] = {
      {"ab", {{'a', 0}, {'b', 0}}},
      {"\xFF\xFF", {{0xFF, 0}}},
      {std::string("\xFF\x00\x41", 3), {{0x41, pc::lsr_framing_error}}},
      {std::string("\xFF\x00\x00z", 4), {{0x00, pc::lsr_break}, {'z', 0}}},
      {"\xFF", {}},  // the rest of the mark has not come yet
  };
  for (const Case& c : cases) {
    // The decoder remembers a half-read mark between calls, so each case needs a fresh one. take()
    // returns false while a mark is incomplete, and b then holds nothing to keep.
    host::MarkedInput marks;
    std::vector<host::ReceivedByte> got;
    for (char ch : c.in) {
      host::ReceivedByte b{};
      if (marks.take(static_cast<uint8_t>(ch), b)) got.push_back(b);
    }
    ASSERT_EQ(got.size(), c.out.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].value, c.out[i].value);
      EXPECT_EQ(got[i].errors, c.out[i].errors);
    }
  }
}

TEST(HostSerialPort, CarriesBytesBothWaysOnARealTty) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  std::string error;
  auto port = host::HostSerialPort::open(pty.slave, error);
  ASSERT_TRUE(port) << error;

  // 60h is the two transmitter-empty bits (20h and 40h) with data ready and all error bits clear.
  EXPECT_EQ(port->read_register(pc::uart_line_status), 0x60) << "nothing received, nothing queued";
  port->write_register(pc::uart_data, '7');
  EXPECT_EQ(pty.take(1), "7");

  // FFh is the one value that collides with the mark prefix, and the "q" after it shows that
  // decoding is back in step.
  ASSERT_EQ(write(pty.master, "\xFFq", 2), 2);
  ASSERT_TRUE(data_ready_within(*port, 20000));
  EXPECT_EQ(port->read_register(pc::uart_data), 0xFF) << "a received FFh is one byte, not a mark";
  ASSERT_TRUE(data_ready_within(*port, 20000));
  EXPECT_EQ(port->read_register(pc::uart_data), 'q');
  EXPECT_FALSE(port->read_register(pc::uart_line_status) & pc::lsr_data_ready);
}

// Follows the order in which an 8250 is programmed: divisor latch open, divisor bytes, then the
// line format, which also closes the latch. The second half covers the modem control and status
// registers.
TEST(HostSerialPort, LineControlRegistersSetTheTtyAndLoopbackIsRefusedWithoutModemLines) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  std::string error;
  auto port = host::HostSerialPort::open(pty.slave, error);
  ASSERT_TRUE(port) << error;

  // Bit 7 turns the data and interrupt enable registers into the low and high divisor bytes.
  // Without it the 0Ch below would be sent as a character. The divisor 12 gives 115200 / 12 = 9600
  // baud.
  port->write_register(pc::uart_line_control, 0x80);
  port->write_register(pc::uart_data, 0x0C);  // 9600 baud
  port->write_register(pc::uart_interrupt_enable, 0x00);
  port->write_register(pc::uart_line_control, 0x07);  // 8 data bits, two stop bits
  termios t{};
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);  // (a pseudo-terminal keeps 8 bits and no parity whatever is asked)
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & (CSIZE | CSTOPB), static_cast<tcflag_t>(CS8 | CSTOPB));

  // A pseudo-terminal has no modem lines: the handshake inputs follow the outputs, as with the plug.
  port->write_register(pc::uart_modem_control, 0x03);
  // Output bits 03h are DTR and RTS. RTS comes back as CTS (10h) and DTR as DSR (20h), together
  // 30h; with DTR alone only 20h is left.
  EXPECT_EQ(port->read_register(pc::uart_modem_status) & 0xF0, 0x30);
  EXPECT_FALSE(port->has_modem_lines());
  port->write_register(pc::uart_modem_control, 0x01);
  EXPECT_EQ(port->read_register(pc::uart_modem_status) & 0xF0, 0x20);
  // Bit 4 of 13h asks for internal loopback. The exception is caught by hand because its reason
  // and detail are checked as well as its type.
  try {
    port->write_register(pc::uart_modem_control, 0x13);
    FAIL() << "loopback mode cannot be reached on a pseudo-terminal";
  } catch (const pc::SerialPortCannotTest& e) {
    EXPECT_EQ(e.reason, pc::SerialPortCannotTest::Reason::no_internal_loopback);
    EXPECT_NE(e.detail.find("\"" + pty.slave + "\" has no modem control lines ("), std::string::npos) << e.detail;
  }
}

// The drop belongs to the first write of data, not to opening the port or reading its status. The
// stale bytes must therefore be seen as ready first, or the test could pass merely because they
// had not arrived yet.
TEST(HostSerialPort, BytesWaitingBeforeTheFirstSendAreDropped) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  std::string error;
  auto port = host::HostSerialPort::open(pty.slave, error);
  ASSERT_TRUE(port) << error;
  // Echoes of an earlier run, come in after the port was set up and seen by a status read, as the
  // program's wait for an empty transmitter sees them.
  ASSERT_EQ(write(pty.master, "stale", 5), 5);
  ASSERT_TRUE(data_ready_within(*port, 20000));

  port->write_register(pc::uart_data, '0');
  EXPECT_EQ(pty.take(1), "0");
  // Sent only after the "0" has come through, so this echo cannot be swept away with the stale
  // bytes.
  ASSERT_EQ(write(pty.master, "0", 1), 1);
  ASSERT_TRUE(data_ready_within(*port, 20000));
  EXPECT_EQ(port->read_register(pc::uart_data), '0') << "the first byte back is the echo of the first sent";
  EXPECT_FALSE(port->read_register(pc::uart_line_status) & pc::lsr_data_ready);
}

// Here the old byte is not yet waiting when the first send begins; it turns up only in answer to
// that send's preparations. A single flush just before sending would miss it, so the port has to
// keep listening until the line has been quiet for the time given to open().
TEST(HostSerialPort, ALateEchoFromBeforeTheTestIsDroppedBeforeTheFirstSend) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  std::string error;
  // A long quiet spell, so that the far end's answer to the flush surely comes within it.
  auto port = host::HostSerialPort::open(pty.slave, error, 1000);
  ASSERT_TRUE(port) << error;
  int on = 1;
  // In packet mode each read from the master starts with a status byte: TIOCPKT_DATA before
  // ordinary data, other values for events such as a flush.
  ASSERT_EQ(ioctl(pty.master, TIOCPKT, &on), 0);  // the far end sees the port's flushes
  // The far end sends a byte still on its way from an earlier run as soon as anything happens on
  // the line (a flush, or the first byte), then echoes the first byte sent.
  std::thread far_end([&pty] {
    bool late_sent = false;
    unsigned char packet[64];
    for (;;) {
      const ssize_t n = read(pty.master, packet, sizeof packet);
      if (n <= 0) return;
      // If the port sent its byte without flushing first, this "x" would go out ahead of the echo
      // and the last check would read it instead of "0".
      if (!late_sent) {
        late_sent = write(pty.master, "x", 1) == 1;
      }
      // The payload starts after the status byte. Flush events carry none, so the thread goes
      // round again until the port's first byte arrives.
      if (packet[0] == TIOCPKT_DATA && n > 1) {
        (void)!write(pty.master, packet + 1, static_cast<size_t>(n - 1));
        return;
      }
    }
  });
  port->write_register(pc::uart_data, '0');
  // Joining first guarantees that both the late byte and the echo have been written before the
  // port is polled.
  far_end.join();
  ASSERT_TRUE(data_ready_within(*port, 20000));
  EXPECT_EQ(port->read_register(pc::uart_data), '0') << "the late byte was taken for the echo";
}

// The first failure comes from opening the path, the second from a device that opens but does not
// answer terminal calls. The texts are the system's own error strings.
TEST(HostSerialPort, OpenTellsWhyADeviceCannotBeUsed) {
  std::string error;
  EXPECT_FALSE(host::HostSerialPort::open("/nonexistent/ttyS9", error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(host::HostSerialPort::open("/dev/null", error));
  EXPECT_EQ(error, "not a serial port (Inappropriate ioctl for device)");
}

TEST(HostSerialPort, ClosingPutsTheLinesSettingsBackAsFound) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  // This descriptor stays open throughout, so the line's settings can be read before, during and
  // after the port's life.
  int other = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);  // another user of the line, as a getty would be
  ASSERT_GE(other, 0);
  termios found{};
  ASSERT_EQ(tcgetattr(other, &found), 0);
  // These are settings that raw mode turns off, and the speed differs from the 9600 baud set
  // later, so a port that restored nothing would be caught.
  found.c_lflag |= ICANON | ECHO | ISIG;
  found.c_iflag |= ICRNL;
  found.c_oflag |= OPOST | ONLCR;
  cfsetospeed(&found, B19200);
  ASSERT_EQ(tcsetattr(other, TCSANOW, &found), 0);
  // Read back because a driver may adjust what it is asked for; the comparison at the end must be
  // with what the line really held.
  ASSERT_EQ(tcgetattr(other, &found), 0);
  {
    // The port lives only in this inner block, and leaving it closes the port. The settings must
    // be compared after that point.
    std::string error;
    auto port = host::HostSerialPort::open(pty.slave, error);
    ASSERT_TRUE(port) << error;
    port->write_register(pc::uart_line_control, 0x80);
    port->write_register(pc::uart_data, 0x0C);
    port->write_register(pc::uart_line_control, 0x03);
    termios during{};
    tcgetattr(other, &during);
    EXPECT_FALSE(during.c_lflag & ICANON) << "raw while the test runs";
    // The line control register reads back the last value written, with the latch bit now clear.
    EXPECT_EQ(port->read_register(pc::uart_line_control), 0x03);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(other, &after), 0);
  EXPECT_EQ(after.c_iflag, found.c_iflag);
  EXPECT_EQ(after.c_oflag, found.c_oflag);
  EXPECT_EQ(after.c_cflag, found.c_cflag);
  EXPECT_EQ(after.c_lflag, found.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), B19200);
  // Compared at the full length NCCS, since control characters may be zero and would cut a C
  // string short.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(after.c_cc), NCCS), std::string(reinterpret_cast<char*>(found.c_cc), NCCS));
  close(other);
}

// Echoed characters leave the line open, and the next message gets a line break in front of it
// unless it brings its own. "0123" is thus followed by an added break, while the message after
// "01" begins with \r\n and gets no extra one. Ending a line that is already ended adds nothing,
// so the two end_line() calls produce one break.
TEST(DreskScreen, AMessageAfterEchoedCharactersStartsOnANewLine) {
  std::string out;
  host::DreskScreen screen([&out](const char* d, std::size_t n) { out.append(d, n); });
  auto message = [&](const std::string& m) { screen.message(m.data(), m.size()); };
  message("banner:\r\n");
  message("ERROR: none echoed.\r\n");
  for (char c : std::string("0123")) screen.echo(static_cast<uint8_t>(c));
  message("ERROR: after four.\r\n");
  for (char c : std::string("01")) screen.echo(static_cast<uint8_t>(c));
  message("\r\n\r\nOK, the message ends the line itself.\r\n");
  screen.echo('7');
  screen.end_line();
  screen.end_line();
  EXPECT_EQ(out,
            "banner:\r\nERROR: none echoed.\r\n0123\r\nERROR: after four.\r\n01\r\n\r\nOK, the message ends the line "
            "itself.\r\n7\r\n");
}

// A line may fill the width exactly: "nine char" has 9 characters and stays whole. Runs of blanks
// shrink to one, a word longer than the width gets its own line uncut, and empty text gives no
// line at all.
TEST(DreskScreen, OwnMessagesAreWrappedAtBlanksToFitTheScreen) {
  const std::string long_word(90, 'x');
  const struct {
    std::string text, lines;
  } cases[] = {
      {"short", "short\r\n"},
      {"", ""},
      {"one two three", "one two\r\nthree\r\n"},  // at 9 columns
      {"one  two   three", "one two\r\nthree\r\n"},
      {"nine char sevenabc", "nine char\r\nsevenabc\r\n"},
      {"a " + long_word + " b", "a\r\n" + long_word + "\r\nb\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::wrapped_lines(c.text, 9), c.lines) << c.text;
  const std::string detail =
      "\"/dev/pts/17\" has no modem control lines (Inappropriate ioctl for device), so its UART cannot loop back.";
  // With the default width the first line holds 77 characters; adding " its" would make 81.
  const std::string lines = host::wrapped_lines(detail);
  EXPECT_EQ(lines,
            "\"/dev/pts/17\" has no modem control lines (Inappropriate ioctl for device), so\r\n"
            "its UART cannot loop back.\r\n");
}

// The control character in a path is written out as \x1B, so printing the line cannot send an
// escape sequence to the terminal. A fault's count appears only when it is not 0, and one fault or
// several choose between "fault" and "faults".
TEST(DreskDevice, TheStartLineSaysWhatIsTested) {
  struct Case {
    const char* value;
    std::string line;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", "testing \"/dev/ttyUSB0\""},
      {"/dev/tty\x1B[2J", "testing \"/dev/tty\\x1B[2J\""},
      {"sim:plug", "testing a simulated 8250 with a loopback plug"},
      {"sim:none", "testing a simulated 8250 with nothing in its connector"},
      {"sim:framing@5", "testing a simulated 8250 with a loopback plug and the fault framing@5"},
      {"sim:none,uart-break,bit7@2", "testing a simulated 8250 with nothing in its connector and the faults uart-break, bit7@2"},
  };
  for (const Case& c : cases) {
    host::DreskDevice d;
    std::string error;
    ASSERT_TRUE(host::parse_dresk_device(c.value, d, error)) << error;
    EXPECT_EQ(host::describe_dresk_device(d), c.line);
  }
}

// The pseudo-terminal plays the console under a name that is not its own. A listed name must
// therefore be resolved through the device directory, or the major:minor number compared, before
// it can match.
TEST(DreskDevice, TheSystemConsoleIsFoundByNameOrByDeviceNumber) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  struct stat st {};
  ASSERT_EQ(stat(pty.slave.c_str(), &st), 0);
  TempDir dir;
  // The names used here are relative, while ConsoleFiles below uses dir.path(); both must lead to
  // the same directory.
  mkdir("dev", 0755);
  symlink(pty.slave.c_str(), "dev/ttyCON");
  const std::string numbers = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  struct Case {
    const char* what;
    std::string active, consoles;
    bool console;
  };
  // In the second case the active list names only tty0, so the answer has to come from the number
  // in the consoles list. There the E flag marks an enabled console; the third case has the right
  // number without it and does not count.
  const Case cases[] = {
      {"named active", "tty0 ttyCON\n", "", true},
      {"enabled, by number", "tty0\n", "tty0 -WU (EC p  ) 4:1\nttyCON -W- (EC p a) " + numbers + "\n", true},
      {"registered but not enabled", "", "ttyCON -W- (C p a) " + numbers + "\n", false},
      {"another console", "tty0\n", "tty0 -WU (EC p  ) 4:1\n", false},
      {"no console files", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_file("active", std::vector<uint8_t>(c.active.begin(), c.active.end()));
    put_file("consoles", std::vector<uint8_t>(c.consoles.begin(), c.consoles.end()));
    host::ConsoleFiles files{dir.path() + "/active", dir.path() + "/consoles", dir.path() + "/dev"};
    EXPECT_EQ(host::is_system_console(pty.slave, files), c.console);
  }
  // Console files that cannot be found mean "not a console" and not an error.
  EXPECT_FALSE(host::is_system_console("/dev/null", {dir.path() + "/missing", dir.path() + "/missing", "/dev"}));
}

TEST(DreskDevice, TheConsoleDeviceIsTheConsoleUnderAnyName) {
  TempDir dir;
  // A node of /dev/console's number (5:1) of our own where we may make one, else /dev/console.
  std::string node = dir.path() + "/line";
  // Making a device node usually needs privileges, hence the fallback to the existing node.
  if (mknod(node.c_str(), S_IFCHR | 0600, makedev(5, 1)) != 0) node = "/dev/console";
  struct stat st {};
  // Checked for both nodes, because in a container /dev/console may be a different device or be
  // absent; the test is then skipped and not failed.
  if (stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != makedev(5, 1))
    GTEST_SKIP() << "no device node of number 5:1 here";
  // With both console lists missing, only the device number 5:1 is left to identify the console.
  const host::ConsoleFiles none{dir.path() + "/missing", dir.path() + "/missing", "/dev"};
  EXPECT_TRUE(host::is_system_console(node, none)) << node;
}
