// DRESK: the COM1 loopback diagnostic. It sends "0" to "}" round the loopback plug through the BIOS
// serial service and, when that fails, once more inside the 8250 in its loopback mode, and tells the
// user whether the port is good, the UART is good and the fault lies outside it, or the UART is bad.
#pragma once

#include <cstdint>

namespace serialdiag {

inline constexpr uint16_t com1_port = 0;           // the BIOS serial service's number for COM1
inline constexpr uint8_t line_parameters = 0xC3;   // 4800 baud, no parity, one stop bit, 8 data bits
inline constexpr uint8_t first_test_char = 0x30;   // "0"
inline constexpr uint8_t end_mark = 0x7E;          // "~": never sent; the last character is "}"
inline constexpr uint16_t max_status_reads = 0x0FFF;  // per character, waiting for it to come back
// Status reads allowed while waiting for the transmit holding register to empty; a transmitter that
// stays busy this long is a failed test.
inline constexpr uint16_t max_thr_wait_reads = 0xFFFF;

inline constexpr uint16_t uart_data_port = 0x3F8;
inline constexpr uint16_t uart_modem_control_port = 0x3FC;
inline constexpr uint16_t uart_line_status_port = 0x3FD;
inline constexpr uint8_t internal_modem_control = 0x13;  // LOOP, RTS and DTR; OUT1 and OUT2 clear
inline constexpr uint8_t status_thr_empty = 0x20;
inline constexpr uint8_t status_data_ready = 0x01;
inline constexpr uint8_t bios_receive_errors = 0x8E;  // time-out, framing, parity, overrun
inline constexpr uint8_t line_status_errors = 0x1E;   // break, framing, parity, overrun
inline constexpr uint8_t data_mask = 0x7F;

extern uint8_t test_char;  // the character to send next
// Failed tests so far. It is the program's exit status, the verdict: 0 the port is good, 1 the UART
// is good and the fault lies outside it, 2 the UART is bad.
extern uint8_t failure_count;

// The whole program: banner, external test, internal test after a failure, verdict, program end.
[[noreturn]] void main();

}  // namespace serialdiag
