// A serial port on the I/O bus, seen through the eight registers of an 8250 UART. The simulated 8250
// (uart8250.hpp) and the host's real ports (host/serial/host_serial_port.hpp) implement it; the BIOS serial
// service and the programs reach it through the port bus at COM1's addresses.
#pragma once

#include <cstdint>
#include <string>

#include "pc/port_device.hpp"

namespace pc {

inline constexpr uint16_t com1_base = 0x3F8;
inline constexpr uint16_t com1_last = 0x3FF;

// Register offsets from the base address.
inline constexpr unsigned uart_data = 0;              // RBR (read), THR (write); divisor low with DLAB
inline constexpr unsigned uart_interrupt_enable = 1;  // IER; divisor high with DLAB
inline constexpr unsigned uart_interrupt_id = 2;      // IIR, read only
inline constexpr unsigned uart_line_control = 3;
inline constexpr unsigned uart_modem_control = 4;
inline constexpr unsigned uart_line_status = 5;
inline constexpr unsigned uart_modem_status = 6;
inline constexpr unsigned uart_scratch = 7;

// Line control: bits 1-0 word length - 5, bit 2 two stop bits, bits 5-3 parity, bit 6 break, bit 7 DLAB.
inline constexpr uint8_t lcr_two_stop_bits = 0x04;
inline constexpr uint8_t lcr_parity_enable = 0x08;
inline constexpr uint8_t lcr_even_parity = 0x10;
inline constexpr uint8_t lcr_stick_parity = 0x20;
inline constexpr uint8_t lcr_dlab = 0x80;

// Line status.
inline constexpr uint8_t lsr_data_ready = 0x01;
inline constexpr uint8_t lsr_overrun = 0x02;
inline constexpr uint8_t lsr_parity_error = 0x04;
inline constexpr uint8_t lsr_framing_error = 0x08;
inline constexpr uint8_t lsr_break = 0x10;
inline constexpr uint8_t lsr_thr_empty = 0x20;
inline constexpr uint8_t lsr_transmitter_empty = 0x40;

// Modem control.
inline constexpr uint8_t mcr_dtr = 0x01;
inline constexpr uint8_t mcr_rts = 0x02;
inline constexpr uint8_t mcr_out1 = 0x04;
inline constexpr uint8_t mcr_out2 = 0x08;
inline constexpr uint8_t mcr_loop = 0x10;

// Modem status: changes since the last read in bits 3-0, the inputs in bits 7-4.
inline constexpr uint8_t msr_delta_cts = 0x01;
inline constexpr uint8_t msr_delta_dsr = 0x02;
inline constexpr uint8_t msr_ring_ended = 0x04;
inline constexpr uint8_t msr_delta_dcd = 0x08;
inline constexpr uint8_t msr_cts = 0x10;
inline constexpr uint8_t msr_dsr = 0x20;
inline constexpr uint8_t msr_ri = 0x40;
inline constexpr uint8_t msr_dcd = 0x80;

class SerialPort : public PortDevice {
 public:
  virtual uint8_t read_register(unsigned offset) = 0;
  virtual void write_register(unsigned offset, uint8_t value) = 0;

  uint8_t port_in(uint16_t port) final { return read_register(port & 7u); }
  void port_out(uint16_t port, uint8_t value) final { write_register(port & 7u, value); }
};

// Thrown from a register access that the port cannot carry out as an 8250 would (internal loopback
// on a port whose driver has none, a device that stopped answering), so that the run ends without
// drawing a verdict from a test that never ran.
struct SerialPortCannotTest {
  enum class Reason { no_internal_loopback, device_failed };
  Reason reason;
  std::string detail;  // what went wrong, for the user
};

}  // namespace pc
