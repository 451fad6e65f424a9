// INT 14h, the BIOS serial service, carried out through the port bus as the BIOS code does it, so it
// drives whichever serial port is attached at the adapter's addresses.
#include "pc/bios.hpp"
#include "pc/serial_port.hpp"

namespace pc {

namespace {

// The BIOS data area's table of serial adapters: only COM1 is fitted.
constexpr uint16_t adapter_base[4] = {com1_base, 0, 0, 0};

// The BIOS gives up a wait after this many reads of the status register.
constexpr uint32_t timeout_reads = 0x10000;

// Divisors of the 1.8432 MHz clock for 110, 150, 300, 600, 1200, 2400, 4800 and 9600 baud.
constexpr uint16_t divisors[8] = {0x0417, 0x0300, 0x0180, 0x00C0, 0x0060, 0x0030, 0x0018, 0x000C};

uint16_t base_of(uint16_t port) { return port < 4 ? adapter_base[port] : 0; }

uint16_t ax(uint8_t ah, uint8_t al) { return static_cast<uint16_t>(ah << 8 | al); }

}  // namespace

// Reads a status register until all of `bits` are set; `status` is the last value read.
bool Bios::wait_for_status(uint16_t status_port, uint8_t bits, uint8_t& status) {
  for (uint32_t n = 0; n < timeout_reads; ++n) {
    status = bus_.in(status_port);
    if ((status & bits) == bits) return true;
  }
  return false;
}

uint16_t Bios::port_status(uint16_t base) {
  uint8_t line = bus_.in(static_cast<uint16_t>(base + uart_line_status));
  uint8_t modem = bus_.in(static_cast<uint16_t>(base + uart_modem_status));
  return ax(line, modem);
}

uint16_t Bios::serial_init(uint16_t port, uint8_t parameters) {
  uint16_t base = base_of(port);
  if (!base) return ax(0x00, parameters);
  uint16_t divisor = divisors[parameters >> 5];
  bus_.out(static_cast<uint16_t>(base + uart_line_control), lcr_dlab);
  bus_.out(static_cast<uint16_t>(base + uart_data), static_cast<uint8_t>(divisor));
  bus_.out(static_cast<uint16_t>(base + uart_interrupt_enable), static_cast<uint8_t>(divisor >> 8));
  bus_.out(static_cast<uint16_t>(base + uart_line_control), parameters & 0x1F);
  bus_.out(static_cast<uint16_t>(base + uart_interrupt_enable), 0x00);
  return port_status(base);
}

// Raises DTR and RTS, waits for DSR and CTS, then for the holding register to empty, and sends.
uint16_t Bios::serial_send(uint16_t port, uint8_t character) {
  uint16_t base = base_of(port);
  if (!base) return ax(0x01, character);
  uint8_t status = 0;
  bus_.out(static_cast<uint16_t>(base + uart_modem_control), mcr_dtr | mcr_rts);
  if (!wait_for_status(static_cast<uint16_t>(base + uart_modem_status), msr_dsr | msr_cts, status) ||
      !wait_for_status(static_cast<uint16_t>(base + uart_line_status), lsr_thr_empty, status))
    return ax(status | 0x80, character);
  bus_.out(static_cast<uint16_t>(base + uart_data), character);
  return ax(status, character);
}

// Raises DTR alone, waits for DSR, then for a received byte, and takes it with its error bits.
uint16_t Bios::serial_receive(uint16_t port) {
  uint16_t base = base_of(port);
  if (!base) return ax(0x02, 0x00);
  uint8_t status = 0;
  bus_.out(static_cast<uint16_t>(base + uart_modem_control), mcr_dtr);
  if (!wait_for_status(static_cast<uint16_t>(base + uart_modem_status), msr_dsr, status))
    return ax(status | 0x80, status & msr_dsr);
  if (!wait_for_status(static_cast<uint16_t>(base + uart_line_status), lsr_data_ready, status))
    return ax(status | 0x80, status & lsr_data_ready);
  uint8_t character = bus_.in(static_cast<uint16_t>(base + uart_data));
  return ax(status & 0x1E, character);
}

uint16_t Bios::serial_status(uint16_t port) {
  uint16_t base = base_of(port);
  if (!base) return ax(0x03, 0x00);
  return port_status(base);
}

}  // namespace pc
