#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/machine.hpp"
#include "pc/uart8250.hpp"
#include "serialdiag/serialdiag.hpp"

namespace {

using pc::SimFault;
using K = pc::SimFaultKind;
using Connector = pc::Uart8250::Connector;

const std::string banner =
    "\r\n"
    "DRESK Serial Port Diagnostic for COM1:\r\n"
    "Tests the 8250 UART, its line drivers and handshake lines with a loopback plug.\r\n"
    "\r\n"
    "You MUST have the following pins jumpered on the serial port\r\n"
    "connector for this test to be successful:\r\n"
    "Jumper pins 2 & 3, 4 & 5, and 6 & 20.\r\n"
    "\r\n"
    "Testing overall port performance (external loop):\r\n";
const std::string spacing = "\r\n\r\n";
const std::string port_good = "The COM1 serial port checks out completely OK.\r\n";
const std::string uart_good =
    "The internal looping check of the 8250 is OK.\r\n"
    "You may have a problem with the transmitter\r\n"
    "and/or receiver chips, or with the CTS/RTS\r\n"
    "and/or DTR/DSR handshaking lines.\r\n"
    "\r\n";
const std::string not_received = "ERROR: Transmitted character not received.    \r\n";
const std::string receive_error = "ERROR associated with character received.     \r\n";
const std::string mismatch = "ERROR: Character received not same as sent.   \r\n";
const std::string tx_busy = "ERROR: Transmit holding register never empty.\r\n";
const std::string internal_header = "\r\nTesting internal loopback performace:\r\n";
const std::string uart_bad = "\r\nThe internal looping check fails.  You may have a bad 8250 UART.\r\n";

// The first n test characters, "0" onwards.
std::string chars(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(0x30 + i);
  return s;
}

// One run of DRESK on a fresh machine with a simulated 8250, as at power-on.
struct DreskRun {
  explicit DreskRun(Connector connector, std::vector<SimFault> faults = {}, uint32_t character_reads = 16) {
    serialdiag::test_char = 0x30;
    serialdiag::failure_count = 0;
    uart.connector = connector;
    uart.faults = std::move(faults);
    uart.character_reads = character_reads;
    m.bus.attach(pc::com1_base, pc::com1_last, &uart);
    // The screen as the user sees it: messages and echoed characters in the order they come.
    m.dos.on_stdout = [this](const char* data, std::size_t n) {
      screen.append(data, n);
      messages.append(data, n);
    };
    m.bios.on_teletype = [this](uint8_t c) {
      screen += static_cast<char>(c);
      echoed += static_cast<char>(c);
    };
  }
  DreskRun(const DreskRun&) = delete;
  int run() { return pc::run_program([] { serialdiag::main(); }); }

  pc::Machine m;
  pc::Uart8250 uart;
  std::string screen, echoed, messages;
};

struct Case {
  const char* what;
  Connector connector;
  std::vector<SimFault> faults;
  int external_echoed;
  const std::string* external_failure;  // null: the external test passes
  int internal_echoed;
  const std::string* internal_failure;  // null: the internal test passes
  int status;
};

std::string expected_screen(const Case& c) {
  std::string s = banner + chars(c.external_echoed);
  if (!c.external_failure) return s + spacing + port_good;
  s += *c.external_failure + internal_header + chars(c.internal_echoed);
  if (!c.internal_failure) return s + spacing + uart_good;
  return s + *c.internal_failure + uart_bad;
}

}  // namespace

TEST(Dresk, EachPortAndFaultGivesItsWholeScreenAndVerdict) {
  const Connector plug = Connector::loopback_plug, none = Connector::nothing;
  const Case cases[] = {
      {"good port with the plug", plug, {}, 78, nullptr, 0, nullptr, 0},
      {"no plug on a good UART", none, {}, 0, &not_received, 78, nullptr, 1},
      {"transmit line broken", plug, {{K::broken_tx}}, 0, &not_received, 78, nullptr, 1},
      {"receive line broken after 40", plug, {{K::broken_rx, 40}}, 40, &not_received, 78, nullptr, 1},
      {"CTS not joined: the BIOS never sends", plug, {{K::no_cts}}, 0, &not_received, 78, nullptr, 1},
      {"DSR not joined", plug, {{K::no_dsr}}, 0, &not_received, 78, nullptr, 1},
      // The BIOS receive times out waiting for DSR (bit 80h); the byte it left unread in the receiver
      // buffer is then taken for the first internal character.
      {"DSR lost once 30 have gone out", plug, {{K::no_dsr, 30}}, 29, &receive_error, 0, &mismatch, 2},
      {"data bit 3 stuck low: 38h is the first to differ", plug, {{K::stuck_bit}}, 8, &mismatch, 78, nullptr, 1},
      {"framing error from the sixth", plug, {{K::framing_error, 5}}, 5, &receive_error, 78, nullptr, 1},
      {"parity error from the thirteenth", plug, {{K::parity_error, 12}}, 12, &receive_error, 78, nullptr, 1},
      {"bit 7 set on the line", plug, {{K::bit7_set}}, 0, &mismatch, 78, nullptr, 1},
      {"bit 7 set by the UART: a mismatch outside, a match inside", plug, {{K::uart_bit7}}, 0, &mismatch, 78,
       nullptr, 1},
      {"break flagged by the UART does not count outside", plug, {{K::uart_break}}, 78, nullptr, 0, nullptr, 0},
      {"break flagged by the UART counts inside", none, {{K::uart_break}}, 0, &not_received, 0, &receive_error, 2},
      {"receiver dies after 5 inside", none, {{K::uart_rx_dead, 5}}, 0, &not_received, 5, &not_received, 2},
      {"receiver dies after 20 outside", plug, {{K::uart_rx_dead, 20}}, 20, &not_received, 0, &not_received, 2},
      {"transmitter sticks after 7", plug, {{K::uart_tx_stuck, 7}}, 7, &tx_busy, 0, &tx_busy, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DreskRun r(c.connector, c.faults);
    EXPECT_EQ(r.run(), c.status);
    EXPECT_EQ(r.screen, expected_screen(c));
    // Each line of the messages and its line end fit a PC screen's 80 columns.
    for (std::size_t start = 0, end; (end = r.messages.find("\r\n", start)) != std::string::npos; start = end + 2)
      EXPECT_LE(end - start, 79u) << r.messages.substr(start, end - start);
    EXPECT_EQ(r.echoed, chars(c.external_echoed) + chars(c.internal_echoed));
    EXPECT_EQ(serialdiag::failure_count, !c.external_failure ? 0 : !c.internal_failure ? 1 : 2);
    // The UART stays as the test left it: 4800 baud 8N1, and loopback mode after an internal test
    // (the BIOS receive's DTR alone otherwise).
    EXPECT_EQ(r.uart.divisor(), 0x0018);
    EXPECT_EQ(r.uart.line_control(), 0x03);
    EXPECT_EQ(r.uart.modem_control(), c.external_failure ? 0x13 : 0x01);
  }
}

TEST(Dresk, SendsZeroToClosingBraceOnceEachAndNeverTheEndMark) {
  struct Sent {
    Connector connector;
    std::vector<SimFault> faults;
    std::string written;
  };
  const Sent cases[] = {
      {Connector::loopback_plug, {}, chars(78)},
      {Connector::nothing, {}, chars(78)},  // the BIOS sends nothing without CTS and DSR
      {Connector::loopback_plug, {{K::stuck_bit}}, chars(9) + chars(78)},  // the failed "8" is not sent again
  };
  for (const Sent& c : cases) {
    DreskRun r(c.connector, c.faults);
    r.run();
    EXPECT_EQ(r.uart.written(), c.written);
    EXPECT_EQ(r.uart.written().find('~'), std::string::npos);
  }
}

TEST(Dresk, TheInternalTestDrivesTheUartRegistersDirectly) {
  DreskRun r(Connector::nothing);
  r.m.bus.tracing = true;
  EXPECT_EQ(r.run(), 1);
  // From the write of 13h on, only the program touches the UART: per character, THR-empty reads of
  // 3FDh, the character to 3F8h, 3FDh until data ready, then 3F8h. OUT2 stays clear throughout.
  std::vector<pc::PortAccess> writes;
  bool internal = false;
  for (const pc::PortAccess& a : r.m.bus.writes()) {
    if (a.port == 0x3FC && a.value == 0x13) internal = true;
    if (internal) writes.push_back(a);
  }
  ASSERT_EQ(writes.size(), 79u);
  EXPECT_EQ(writes[0], (pc::PortAccess{0x3FC, 0x13, true}));
  for (int i = 0; i < 78; ++i) EXPECT_EQ(writes[i + 1], (pc::PortAccess{0x3F8, static_cast<uint8_t>(0x30 + i), true}));
}

TEST(Dresk, ACharacterMayTakeUpTo4095StatusReadsToComeBack) {
  struct Timing {
    Connector connector;
    uint32_t reads;
    int status;
    int echoed;
  };
  const Timing cases[] = {
      {Connector::loopback_plug, 4095, 0, 78},
      {Connector::nothing, 4095, 1, 78},  // the internal test allows the same
      {Connector::nothing, 4096, 2, 0},
  };
  for (const Timing& c : cases) {
    DreskRun r(c.connector, {}, c.reads);
    EXPECT_EQ(r.run(), c.status) << c.reads;
    EXPECT_EQ(r.echoed, chars(c.echoed)) << c.reads;
  }
}

// A slow transmitter from the 77th character written on: DRESK waits for its holding register to
// empty before "}" for up to 65,535 status reads, in either test. The wait begins 17 reads after "|"
// was written in the external test (16 until it is back, one more in the BIOS receive), 16 reads
// after it in the internal test.
TEST(Dresk, TheTransmitterMayTakeUpTo65535StatusReadsToEmpty) {
  const Connector plug = Connector::loopback_plug, none = Connector::nothing;
  const std::vector<SimFault> slow = {{K::uart_tx_slow, 76}};
  struct Timing {
    uint32_t slow_reads;  // after each byte written, counted from the write
    Case c;
  };
  const Timing cases[] = {
      {17 + 65535, {"in time outside", plug, slow, 78, nullptr, 0, nullptr, 0}},
      // The internal test's first write is the 78th, slow too: "0" comes back, "1" waits too long.
      {17 + 65536, {"one read late outside", plug, slow, 77, &tx_busy, 1, &tx_busy, 2}},
      // Without the plug the BIOS sends nothing: the internal test's bytes are the first written.
      {16 + 65535, {"in time inside", none, slow, 0, &not_received, 78, nullptr, 1}},
      {16 + 65536, {"one read late inside", none, slow, 0, &not_received, 77, &tx_busy, 2}},
  };
  for (const Timing& t : cases) {
    SCOPED_TRACE(t.c.what);
    DreskRun r(t.c.connector, t.c.faults);
    r.uart.slow_tx_reads = t.slow_reads;
    EXPECT_EQ(r.run(), t.c.status);
    EXPECT_EQ(r.screen, expected_screen(t.c));
  }
}
