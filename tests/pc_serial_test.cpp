/*
 * Tests the simulated 8250 at two levels: first by its registers alone, then through the BIOS
 * serial calls with the adapter attached to a machine's bus at COM1. Simulated time advances with
 * reads of the line status register, so character_reads and slow_tx_reads are delays counted in
 * reads, and an additional status read in a test shifts the counts after it. Unless a test sets
 * another connector or turns on loopback, characters return through the loopback plug. Faults are
 * queued in the adapter before the byte they are meant for is written.
 */
#include <gtest/gtest.h>

#include "pc/machine.hpp"
#include "pc/pc.hpp"
#include "pc/uart8250.hpp"

namespace {

using Connector = pc::Uart8250::Connector;
using K = pc::SimFaultKind;

constexpr unsigned data = pc::uart_data, lcr = pc::uart_line_control, mcr = pc::uart_modem_control,
                   lsr = pc::uart_line_status, msr = pc::uart_modem_status;

// Line status reads until data ready, at most `limit`; 0 when it never came.
int reads_until_data_ready(pc::Uart8250& u, int limit = 100) {
  // The count includes the read that found the data, so 1 means ready at the first look. Each pass
  // also moves the adapter's clock on by one read.
  for (int n = 1; n <= limit; ++n)
    if (u.read_register(lsr) & pc::lsr_data_ready) return n;
  return 0;
}

// A machine with the simulated 8250 on COM1, initialised by the BIOS to 4800 baud, 8N1.
struct SerialRig {
  SerialRig() {
    // The adapter must be on the bus before the BIOS call, which finds no adapter otherwise and
    // sets nothing up. The bus gets a pointer, so uart has to outlive its use there.
    m.bus.attach(pc::com1_base, pc::com1_last, &uart);
    pc::bios_serial_init(0, 0xC3);
  }
  pc::Machine m;
  pc::Uart8250 uart;
};

class BiosSerialTest : public ::testing::Test {
 protected:
  // The line is left uninitialised, because one test checks the initialisation itself and others
  // set delays or faults first.
  BiosSerialTest() { m.bus.attach(pc::com1_base, pc::com1_last, &uart); }
  void init_4800_8n1() { pc::bios_serial_init(0, 0xC3); }
  pc::Machine m;
  pc::Uart8250 uart;
};

}  // namespace

TEST(Uart8250, DlabSwitchesTheFirstTwoRegistersToTheDivisorLatch) {
  pc::Uart8250 u;
  // Bit 7 of the line control register is DLAB. While it is set, the next two writes go to the low
  // and high divisor bytes, giving 0x0018.
  u.write_register(lcr, 0x80);
  u.write_register(data, 0x18);
  u.write_register(pc::uart_interrupt_enable, 0x00);
  EXPECT_EQ(u.read_register(data), 0x18);
  u.write_register(lcr, 0x03);
  EXPECT_EQ(u.divisor(), 0x0018);
  EXPECT_EQ(u.read_register(lcr), 0x03);
  EXPECT_TRUE(u.written().empty()) << "a divisor write is not a character";
  // Only the low four interrupt enable bits and the low five modem control bits exist; the others
  // read back as zero.
  u.write_register(pc::uart_interrupt_enable, 0xFF);
  EXPECT_EQ(u.read_register(pc::uart_interrupt_enable), 0x0F);
  u.write_register(mcr, 0xFF);
  EXPECT_EQ(u.read_register(mcr), 0x1F);
  u.write_register(pc::uart_scratch, 0x5A);
  EXPECT_EQ(u.read_register(pc::uart_scratch), 0x5A);
}

TEST(Uart8250, ModemInputsComeFromLoopbackThePlugOrNothing) {
  struct Case {
    Connector connector;
    uint8_t modem_control;
    uint8_t inputs;  // MSR bits 7-4
  };
  // Modem control bits 0 to 4 are DTR, RTS, OUT1, OUT2 and loopback; status bits 4 to 7 are CTS,
  // DSR, RI and DCD. So 0x13 is loopback with DTR and RTS, giving 0x20 + 0x10 = 0x30, and 0x1C is
  // loopback with OUT1 and OUT2, giving 0x40 + 0x80 = 0xC0.
  const Case cases[] = {
      // Loopback: RTS to CTS, DTR to DSR, OUT1 to RI, OUT2 to DCD, whatever is plugged in.
      {Connector::nothing, 0x13, 0x30},
      {Connector::nothing, 0x1C, 0xC0},
      {Connector::loopback_plug, 0x1F, 0xF0},
      // The plug joins RTS-CTS and DTR-DSR only.
      {Connector::loopback_plug, 0x0F, 0x30},
      {Connector::loopback_plug, 0x01, 0x20},
      {Connector::loopback_plug, 0x02, 0x10},
      {Connector::nothing, 0x0F, 0x00},
  };
  for (const Case& c : cases) {
    pc::Uart8250 u;
    u.connector = c.connector;
    u.write_register(mcr, c.modem_control);
    EXPECT_EQ(u.read_register(msr) & 0xF0, c.inputs) << int(c.modem_control);
  }
}

TEST(Uart8250, ModemStatusReportsEachChangeOnce) {
  pc::Uart8250 u;
  u.write_register(mcr, 0x1F);  // loopback, every output on
  // The high half holds the levels and the low half the changes since the last read: 0x0B is CTS
  // (1), DSR (2) and DCD (8). Bit 2 marks only the end of a ring, so it stays clear here. Reading
  // clears the low half.
  EXPECT_EQ(u.read_register(msr), 0xFB) << "CTS, DSR and DCD came on; RI's rise is not reported";
  EXPECT_EQ(u.read_register(msr), 0xF0);
  u.write_register(mcr, 0x10);
  EXPECT_EQ(u.read_register(msr), 0x0F) << "all went off, RI's fall included";
}

TEST(Uart8250, ACharacterTakesItsTimeAndHoldsTheTransmitterMeanwhile) {
  pc::Uart8250 u;
  u.character_reads = 5;
  u.write_register(lcr, 0x03);  // 8 data bits
  EXPECT_EQ(u.read_register(lsr), 0x60);
  u.write_register(data, 'A');
  EXPECT_EQ(u.read_register(lsr), 0x20) << "A went on to the shift register; THR is free, TSR busy";
  u.write_register(data, 'B');
  // This is the second status read since A was written, so three more complete the five.
  EXPECT_EQ(u.read_register(lsr), 0x00);
  // With the plug, A arrives on the fifth read after it was written, and B five reads later.
  EXPECT_EQ(reads_until_data_ready(u), 3);
  EXPECT_EQ(u.read_register(data), 'A');
  EXPECT_EQ(reads_until_data_ready(u), 5);
  EXPECT_EQ(u.read_register(lsr), 0x61) << "both gone: THR and TSR empty, B waiting";
  EXPECT_EQ(u.read_register(data), 'B');
  EXPECT_EQ(u.read_register(lsr), 0x60);
}

TEST(Uart8250, ErrorBitsStayWithTheirByteUntilItIsRead) {
  pc::Uart8250 u;
  u.character_reads = 1;
  u.write_register(lcr, 0x03);
  // The number 1 lets one byte pass first: x arrives clean and y carries the framing bit, 0x61 +
  // 0x08 = 0x69.
  u.faults = {{K::framing_error, 1}};
  u.write_register(data, 'x');
  EXPECT_EQ(u.read_register(lsr), 0x61);
  u.read_register(data);
  u.write_register(data, 'y');
  EXPECT_EQ(u.read_register(lsr), 0x69);
  EXPECT_EQ(u.read_register(lsr), 0x69) << "a status read does not clear them";
  EXPECT_EQ(u.read_register(data), 'y');
  EXPECT_EQ(u.read_register(lsr), 0x60);
  // A byte that arrives before the one before it is read overruns it.
  u.faults.clear();
  u.write_register(data, '1');
  // With character_reads at 1, this single read brings '1' in. Leaving it unread makes '2'
  // overwrite it and set the overrun bit, 0x61 + 0x02 = 0x63.
  u.read_register(lsr);
  u.write_register(data, '2');
  EXPECT_EQ(u.read_register(lsr), 0x63);
  EXPECT_EQ(u.read_register(data), '2');
}

TEST(Uart8250, InterruptIdentificationFollowsPriority) {
  pc::Uart8250 u;
  u.character_reads = 1;
  EXPECT_EQ(u.read_register(pc::uart_interrupt_id), 0x01) << "nothing enabled";
  u.write_register(pc::uart_interrupt_enable, 0x02);
  EXPECT_EQ(u.read_register(pc::uart_interrupt_id), 0x02) << "THR empty";
  EXPECT_EQ(u.read_register(pc::uart_interrupt_id), 0x01) << "acknowledged by the read";
  // Received data, THR empty and line status are now all enabled. A fault given without a number
  // applies to the next byte, so p arrives with a parity error and raises both of the top two
  // causes.
  u.write_register(pc::uart_interrupt_enable, 0x07);
  u.faults = {{K::parity_error}};
  u.write_register(data, 'p');
  u.read_register(lsr);
  EXPECT_EQ(u.read_register(pc::uart_interrupt_id), 0x06) << "line status before received data";
}

TEST_F(BiosSerialTest, BiosInitialisesTheLineAndReturnsBothStatuses) {
  struct Case {
    uint8_t parameters;
    uint16_t divisor;
    uint8_t line_control;
  };
  // Bits 7-5 of the parameters choose the baud rate and bits 4-0 go to line control as they are.
  // The divisor is 115,200 / baud: 0xC3 is 4800 and gives 24 (0x18), 0x1A is 110 and gives 1047
  // (0x417).
  const Case cases[] = {{0xC3, 0x0018, 0x03}, {0xE3, 0x000C, 0x03}, {0x1A, 0x0417, 0x1A}, {0x87, 0x0060, 0x07}};
  for (const Case& c : cases) {
    uint16_t ax = pc::bios_serial_init(0, c.parameters);
    EXPECT_EQ(uart.divisor(), c.divisor) << int(c.parameters);
    EXPECT_EQ(uart.line_control(), c.line_control);
    EXPECT_EQ(uart.interrupt_enable(), 0);
    EXPECT_EQ(ax, 0x6000) << "AH line status, AL modem status";
  }
  EXPECT_EQ(pc::bios_serial_init(1, 0xC3), 0x00C3) << "no adapter at COM2: AX unchanged";
  // AH still holds the function number, 1 for send, and AL the character 61h.
  EXPECT_EQ(pc::bios_serial_send(1, 'a'), 0x0161);
}

TEST_F(BiosSerialTest, BiosSendWaitsForTheHandshakeAndTimesOutWithoutIt) {
  uart.character_reads = 3;
  init_4800_8n1();
  EXPECT_EQ(pc::bios_serial_send(0, 'Z'), 0x605A) << "sent: AH line status, AL the character";
  EXPECT_EQ(uart.modem_control(), 0x03) << "DTR and RTS";
  EXPECT_EQ(uart.written(), "Z");
  // AH 0x20 shows Z still in the shift register, so the 0x60 returned by the send was read before
  // Z was written. AL 0x30 is CTS and DSR without change bits, which the send's own status read
  // had cleared.
  EXPECT_EQ(pc::bios_serial_status(0), 0x2030);
  EXPECT_EQ(pc::bios_serial_receive(0), 0x005A) << "no errors, the character";
  EXPECT_EQ(uart.modem_control(), 0x01) << "DTR alone";

  uart.connector = Connector::nothing;
  uint16_t ax = pc::bios_serial_send(0, 'Q');
  EXPECT_EQ(ax >> 8 & 0x80, 0x80) << "time-out waiting for DSR and CTS";
  EXPECT_EQ(ax & 0xFF, 'Q');
  EXPECT_EQ(uart.written(), "Z") << "nothing sent";
  EXPECT_EQ(pc::bios_serial_receive(0) >> 8 & 0x80, 0x80);
}

TEST_F(BiosSerialTest, BiosReceiveKeepsOnlyTheErrorBits) {
  uart.character_reads = 1;
  // Neither fault has a number, so both fall on the same first byte: 0x08 + 0x10 = 0x18 in AH,
  // with k (6Bh) intact in AL.
  uart.faults = {{K::framing_error}, {K::uart_break}};
  init_4800_8n1();
  pc::bios_serial_send(0, 'k');
  EXPECT_EQ(pc::bios_serial_receive(0), 0x186B) << "framing and break; data ready and THR empty dropped";
}

TEST(Uart8250, EveryDataBitOfTheWordLengthGoesRoundBit7Included) {
  struct Case {
    uint8_t line_control;  // word length in bits 1-0
    uint8_t sent, received;
  };
  // Length codes 0 to 3 mean 5 to 8 data bits, and the bits above the word are lost: 0xA5 & 0x1F
  // is 0x05.
  const Case cases[] = {
      {0x03, 0x80, 0x80}, {0x03, 0xFF, 0xFF}, {0x03, 0xC8, 0xC8}, {0x03, 0x7F, 0x7F},
      {0x02, 0xFF, 0x7F}, {0x01, 0xFF, 0x3F}, {0x00, 0xA5, 0x05},
  };
  for (const Case& c : cases)
    for (bool loopback : {false, true}) {
      pc::Uart8250 u;
      u.character_reads = 2;
      u.write_register(lcr, c.line_control);
      u.write_register(mcr, loopback ? 0x13 : 0x03);
      u.write_register(data, c.sent);
      ASSERT_EQ(reads_until_data_ready(u), 2) << int(c.sent);
      EXPECT_EQ(u.read_register(data), c.received) << int(c.sent) << (loopback ? " in loopback" : " through the plug");
    }
}

// The slow transmitter: its holding register reads full for slow_tx_reads status reads after each
// byte, while the byte itself goes on at the usual pace.
TEST(Uart8250, ASlowTransmitterHoldsItsHoldingRegisterFullAfterEachByte) {
  pc::Uart8250 u;
  u.character_reads = 3;
  u.slow_tx_reads = 10;
  u.faults = {{K::uart_tx_slow, 1}};
  u.write_register(lcr, 0x03);
  u.write_register(data, 'a');  // the first byte gets through at the usual pace
  EXPECT_EQ(u.read_register(lsr), 0x20);
  EXPECT_EQ(reads_until_data_ready(u), 2);
  EXPECT_EQ(u.read_register(data), 'a');
  u.write_register(data, 'b');
  int reads = 0, ready_at = 0;
  uint8_t s = 0;
  // The read that finds the register empty ends the loop uncounted, so nine full reads give reads
  // = 9. The limit of 100 keeps a register that never empties from hanging the test.
  while (!((s = u.read_register(lsr)) & pc::lsr_thr_empty) && reads < 100) {
    ++reads;
    if ((s & pc::lsr_data_ready) && !ready_at) ready_at = reads;
  }
  EXPECT_EQ(reads + 1, 10) << "the tenth read after the write finds it empty";
  EXPECT_EQ(ready_at, 3) << "b came back meanwhile";
  EXPECT_EQ(s, 0x61) << "holding and shift registers both empty now";
  EXPECT_EQ(u.read_register(data), 'b');
}

// The BIOS waits 65,536 reads of a status register before it gives up with bit 80h.
TEST(BiosSerialTimeOut, SendWaitsUpTo65536ReadsForTheHoldingRegister) {
  // The two values sit on either side of the limit: in the first round the last permitted read
  // finds the register empty, in the second it is still full. The send of a goes through in both,
  // as nothing is ahead of it.
  for (uint32_t slow : {65536u, 65537u}) {
    SerialRig r;
    r.uart.slow_tx_reads = slow;
    r.uart.faults = {{K::uart_tx_slow}};
    ASSERT_EQ(pc::bios_serial_send(0, 'a') >> 8 & 0x80, 0) << slow;
    uint16_t ax = pc::bios_serial_send(0, 'b');  // right behind a
    EXPECT_EQ(ax >> 8 & 0x80, slow == 65536u ? 0 : 0x80) << slow;
    EXPECT_EQ(r.uart.written(), slow == 65536u ? "ab" : "a") << slow;
  }
}

TEST(BiosSerialTimeOut, ReceiveWaitsUpTo65536ReadsForACharacter) {
  for (uint32_t reads : {65536u, 65537u}) {
    SerialRig r;
    // Here the character itself is late, not the holding register, so the send succeeds and the
    // wait falls to the receive call.
    r.uart.character_reads = reads;
    pc::bios_serial_send(0, 'r');
    // On time: no error bits and the character; too late: time-out, with the holding register empty
    // and the shift register still busy.
    EXPECT_EQ(pc::bios_serial_receive(0), reads == 65536u ? 0x0072 : 0xA000) << reads;
  }
}
