/*
 * Runs a loopback test in up to two stages and turns the outcome into messages and an exit status.
 * Both stages send one character, wait for it to come back and compare it before sending the next.
 * The external stage goes through the BIOS; the internal one works the UART registers directly and
 * runs only after the external one has failed. Each stage stops at its first error.
 */
#include "pc/pc.hpp"
#include "serialdiag/serialdiag.hpp"

namespace serialdiag {

uint8_t test_char = first_test_char;
uint8_t failure_count = 0;

namespace {

const char banner[] =
    "\r\n"
    "DRESK Serial Port Diagnostic for COM1:\r\n"
    "Tests the 8250 UART, its line drivers and handshake lines with a loopback plug.\r\n"
    "\r\n"
    "You MUST have the following pins jumpered on the serial port\r\n"
    "connector for this test to be successful:\r\n"
    "Jumper pins 2 & 3, 4 & 5, and 6 & 20.\r\n"
    "\r\n"
    "Testing overall port performance (external loop):\r\n$";
const char spacing[] = "\r\n\r\n$";
const char port_good[] = "The COM1 serial port checks out completely OK.\r\n$";
const char uart_good[] =
    "The internal looping check of the 8250 is OK.\r\n"
    "You may have a problem with the transmitter\r\n"
    "and/or receiver chips, or with the CTS/RTS\r\n"
    "and/or DTR/DSR handshaking lines.\r\n"
    "\r\n$";
const char not_received[] = "ERROR: Transmitted character not received.    \r\n$";
const char receive_error[] = "ERROR associated with character received.     \r\n$";
const char mismatch[] = "ERROR: Character received not same as sent.   \r\n$";
const char transmitter_busy[] = "ERROR: Transmit holding register never empty.\r\n$";
const char internal_header[] = "\r\nTesting internal loopback performace:\r\n$";
const char uart_bad[] = "\r\nThe internal looping check fails.  You may have a bad 8250 UART.\r\n$";

// The BIOS returns the line status in the high byte; the low byte holds the modem status or, after
// a receive, the character.
uint8_t line_status(uint16_t bios_status) { return static_cast<uint8_t>(bios_status >> 8); }

}  // namespace

void main() {
  // Null while the current test has found no error, otherwise the message to print.
  const char* failure = nullptr;

  // The internal test relies on these line settings too, as it sets none itself.
  pc::bios_serial_init(com1_port, line_parameters);
  pc::dos_write_string(banner);

  // External test: round the whole path and the plug, through the BIOS.
  for (; test_char != end_mark; ++test_char) {
    bool empty = false;
    // The counter is 16 bits wide and the limit is its largest value, so the comparison must stay
    // "less than" for the loop to end.
    for (uint16_t n = 0; n < max_thr_wait_reads && !empty; ++n)
      empty = line_status(pc::bios_serial_status(com1_port)) & status_thr_empty;
    if (!empty) {
      failure = transmitter_busy;
      break;
    }
    pc::bios_serial_send(com1_port, test_char);
    bool ready = false;
    for (uint16_t n = 0; n < max_status_reads && !ready; ++n)
      ready = line_status(pc::bios_serial_status(com1_port)) & status_data_ready;
    if (!ready) {
      failure = not_received;
      break;
    }
    uint16_t received = pc::bios_serial_receive(com1_port);
    if (line_status(received) & bios_receive_errors) {
      failure = receive_error;
      break;
    }
    uint8_t c = static_cast<uint8_t>(received);
    if (c != test_char) {
      failure = mismatch;
      break;
    }
    // Echoed only after the comparison, so the last character shown is the last one that passed.
    pc::bios_teletype(c, 0, 0);
  }
  if (!failure) {
    pc::dos_write_string(spacing);
    pc::dos_write_string(port_good);
    pc::dos_exit(failure_count);
  }
  pc::dos_write_string(failure);
  ++failure_count;

  // Internal test: the 8250 alone, in its loopback mode, through its registers.
  failure = nullptr;
  pc::out_byte(uart_modem_control_port, internal_modem_control);
  // The external test left this at the character that failed, so the range starts over.
  test_char = first_test_char;
  pc::dos_write_string(internal_header);
  for (; test_char != end_mark; ++test_char) {
    bool empty = false;
    for (uint16_t n = 0; n < max_thr_wait_reads && !empty; ++n)
      empty = pc::in_byte(uart_line_status_port) & status_thr_empty;
    if (!empty) {
      failure = transmitter_busy;
      break;
    }
    pc::out_byte(uart_data_port, test_char);
    bool ready = false;
    for (uint16_t n = 0; n < max_status_reads && !ready && !failure; ++n) {
      uint8_t status = pc::in_byte(uart_line_status_port);
      // Errors are tested before data ready because both can be set: 09h, a framing error with a
      // byte waiting, counts as a receive error.
      if (status & line_status_errors)
        failure = receive_error;
      else
        ready = status & status_data_ready;
    }
    if (failure) break;
    if (!ready) {
      failure = not_received;
      break;
    }
    uint8_t c = pc::in_byte(uart_data_port) & data_mask;
    if (c != test_char) {
      failure = mismatch;
      break;
    }
    pc::bios_teletype(c, 0, 0);
  }
  if (!failure) {
    pc::dos_write_string(spacing);
    pc::dos_write_string(uart_good);
    pc::dos_exit(failure_count);
  }
  pc::dos_write_string(failure);
  ++failure_count;
  pc::dos_write_string(uart_bad);
  pc::dos_exit(failure_count);
}

}  // namespace serialdiag
