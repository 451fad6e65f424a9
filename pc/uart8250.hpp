// The simulated 8250 UART of COM1 and what is plugged into its 25-pin connector: the loopback plug
// (pins 2-3, 4-5 and 6-20 joined), nothing, and faults on the line or in the chip.
//
// Time inside the UART is counted in line status reads, so every run is exact: a byte written to the
// transmit holding register reaches the receiver `character_reads` line status reads later.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/serial_port.hpp"

namespace pc {

enum class SimFaultKind : uint8_t {
  // On the line, the connector or the plug.
  broken_tx,      // transmitted data (pin 2) broken: nothing reaches the plug
  broken_rx,      // received data (pin 3) broken: nothing comes back from the plug
  stuck_bit,      // data bit 3 held low on the line
  bit7_set,       // bytes come back with bit 7 set
  no_cts,         // RTS and CTS (pins 4-5) not joined
  no_dsr,         // DTR and DSR (pins 20-6) not joined
  framing_error,  // bytes come back with a bad stop bit
  parity_error,   // bytes come back flagged with a parity error
  // Inside the UART.
  uart_rx_dead,   // the receiver never assembles a byte
  uart_tx_stuck,  // the transmit holding register never empties again
  uart_tx_slow,   // the transmit holding register is slow to empty: it reads full for slow_tx_reads
                  // status reads after each byte written to it
  uart_bit7,      // bit 7 of the receiver buffer reads 1
  uart_break,     // the receiver flags a break with every byte
};

// A fault shows from the (after + 1)th byte through the part at fault on: bytes sent into the connector
// for the line faults, bytes reaching the receiver for the receiver's, bytes shifted out for
// uart_tx_stuck, bytes written to the transmit holding register for uart_tx_slow. So after = 0 is a
// part that is faulty from the start.
struct SimFault {
  SimFaultKind kind;
  uint32_t after = 0;
  bool operator==(const SimFault&) const = default;
};

// Names for DRESK_DEVICE ("broken-tx", "uart-bit7", ...).
std::string_view sim_fault_name(SimFaultKind kind);
std::optional<SimFaultKind> sim_fault_from_name(std::string_view name);
std::string sim_fault_names();  // all of them, comma-separated, for messages

class Uart8250 final : public SerialPort {
 public:
  enum class Connector { loopback_plug, nothing };
  Connector connector = Connector::loopback_plug;
  std::vector<SimFault> faults;
  uint32_t character_reads = 16;
  // How long uart_tx_slow keeps the transmit holding register from reading empty after a byte is
  // written to it, in line status reads: slow, but within DRESK's wait of 65,535.
  uint32_t slow_tx_reads = 40000;

  uint8_t read_register(unsigned offset) override;
  void write_register(unsigned offset, uint8_t value) override;

  // Register contents as last written, without the side effects of a port read.
  uint8_t line_control() const { return lcr_; }
  uint8_t modem_control() const { return mcr_; }
  uint8_t interrupt_enable() const { return ier_; }
  uint16_t divisor() const { return static_cast<uint16_t>(dlm_ << 8 | dll_); }
  // Every byte written to the transmit holding register, in order.
  const std::string& written() const { return written_; }

 private:
  void tick();
  void load_shift_register(uint64_t done_at);
  void shift_out(uint8_t byte);
  void receive(uint8_t byte, uint8_t errors);
  bool active(SimFaultKind kind, uint32_t count) const;
  bool transmitter_stuck() const { return active(SimFaultKind::uart_tx_stuck, shifted_out_); }
  bool holding_register_reads_empty() const { return !thr_full_ && !transmitter_stuck() && now_ >= thr_slow_until_; }
  uint8_t modem_inputs() const;
  void update_modem_status();
  uint8_t interrupt_id();

  uint8_t rbr_ = 0, thr_ = 0, tsr_ = 0;
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scratch_ = 0, dll_ = 0, dlm_ = 0;
  bool data_ready_ = false;
  uint8_t receive_errors_ = 0;  // error bits of the byte in the receiver buffer
  bool thr_full_ = false, tsr_busy_ = false, thr_interrupt_ = false;
  uint64_t now_ = 0, tsr_done_at_ = 0, thr_slow_until_ = 0;
  uint8_t modem_inputs_ = 0, modem_deltas_ = 0;
  uint32_t into_connector_ = 0, into_receiver_ = 0, shifted_out_ = 0;
  std::string written_;
};

}  // namespace pc
