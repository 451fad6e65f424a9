#include "pc/uart8250.hpp"

#include <algorithm>

namespace pc {

namespace {

struct FaultName {
  SimFaultKind kind;
  std::string_view name;
};
constexpr FaultName fault_names[] = {
    {SimFaultKind::broken_tx, "broken-tx"},        {SimFaultKind::broken_rx, "broken-rx"},
    {SimFaultKind::stuck_bit, "stuck-bit"},        {SimFaultKind::bit7_set, "bit7"},
    {SimFaultKind::no_cts, "no-cts"},              {SimFaultKind::no_dsr, "no-dsr"},
    {SimFaultKind::framing_error, "framing"},      {SimFaultKind::parity_error, "parity"},
    {SimFaultKind::uart_rx_dead, "uart-rx-dead"},  {SimFaultKind::uart_tx_stuck, "uart-tx-stuck"},
    {SimFaultKind::uart_tx_slow, "uart-tx-slow"},  {SimFaultKind::uart_bit7, "uart-bit7"},
    {SimFaultKind::uart_break, "uart-break"},
};

}  // namespace

std::string_view sim_fault_name(SimFaultKind kind) {
  for (const FaultName& f : fault_names)
    if (f.kind == kind) return f.name;
  return "?";
}

std::optional<SimFaultKind> sim_fault_from_name(std::string_view name) {
  for (const FaultName& f : fault_names)
    if (f.name == name) return f.kind;
  return std::nullopt;
}

std::string sim_fault_names() {
  std::string all;
  for (const FaultName& f : fault_names) {
    if (!all.empty()) all += ", ";
    all += f.name;
  }
  return all;
}

bool Uart8250::active(SimFaultKind kind, uint32_t count) const {
  return std::any_of(faults.begin(), faults.end(),
                     [&](const SimFault& f) { return f.kind == kind && count >= f.after; });
}

// One line status read: time moves on, and bytes whose shifting has ended leave the transmitter.
void Uart8250::tick() {
  ++now_;
  while (tsr_busy_ && tsr_done_at_ <= now_) {
    tsr_busy_ = false;
    uint8_t byte = tsr_;
    ++shifted_out_;
    if (thr_full_ && !transmitter_stuck()) load_shift_register(tsr_done_at_ + std::max(1u, character_reads));
    shift_out(byte);
  }
}

void Uart8250::load_shift_register(uint64_t done_at) {
  tsr_ = thr_;
  thr_full_ = false;
  tsr_busy_ = true;
  tsr_done_at_ = done_at;
  thr_interrupt_ = true;
}

// The last bit of a byte has left the transmitter: in loopback mode it goes straight to the receiver;
// otherwise it goes out on pin 2, through whatever is plugged in.
void Uart8250::shift_out(uint8_t byte) {
  byte &= static_cast<uint8_t>(0xFF >> (3 - (lcr_ & 0x03)));  // 5 to 8 data bits
  if (mcr_ & mcr_loop) {
    receive(byte, 0);
    return;
  }
  if (connector == Connector::nothing) return;  // an open line: the byte is gone
  uint32_t k = into_connector_++;
  if (active(SimFaultKind::broken_tx, k) || active(SimFaultKind::broken_rx, k)) return;
  uint8_t errors = 0;
  if (active(SimFaultKind::stuck_bit, k)) byte &= 0xF7;
  if (active(SimFaultKind::bit7_set, k)) byte |= 0x80;
  if (active(SimFaultKind::framing_error, k)) errors |= lsr_framing_error;
  if (active(SimFaultKind::parity_error, k)) errors |= lsr_parity_error;
  receive(byte, errors);
}

void Uart8250::receive(uint8_t byte, uint8_t errors) {
  uint32_t k = into_receiver_++;
  if (active(SimFaultKind::uart_rx_dead, k)) return;
  if (active(SimFaultKind::uart_bit7, k)) byte |= 0x80;
  if (active(SimFaultKind::uart_break, k)) errors |= lsr_break;
  if (data_ready_) errors |= lsr_overrun;  // the unread byte is lost
  rbr_ = byte;
  data_ready_ = true;
  receive_errors_ |= errors;
}

// In loopback mode the chip feeds its own outputs to its inputs: RTS to CTS, DTR to DSR, OUT1 to RI and
// OUT2 to DCD. Outside it, the plug joins RTS to CTS and DTR to DSR; RI and DCD stay off.
uint8_t Uart8250::modem_inputs() const {
  uint8_t in = 0;
  if (mcr_ & mcr_loop) {
    if (mcr_ & mcr_rts) in |= msr_cts;
    if (mcr_ & mcr_dtr) in |= msr_dsr;
    if (mcr_ & mcr_out1) in |= msr_ri;
    if (mcr_ & mcr_out2) in |= msr_dcd;
  } else if (connector == Connector::loopback_plug) {
    if ((mcr_ & mcr_rts) && !active(SimFaultKind::no_cts, into_connector_)) in |= msr_cts;
    if ((mcr_ & mcr_dtr) && !active(SimFaultKind::no_dsr, into_connector_)) in |= msr_dsr;
  }
  return in;
}

void Uart8250::update_modem_status() {
  uint8_t in = modem_inputs();
  uint8_t changed = in ^ modem_inputs_;
  if (changed & msr_cts) modem_deltas_ |= msr_delta_cts;
  if (changed & msr_dsr) modem_deltas_ |= msr_delta_dsr;
  if (changed & msr_dcd) modem_deltas_ |= msr_delta_dcd;
  if ((modem_inputs_ & msr_ri) && !(in & msr_ri)) modem_deltas_ |= msr_ring_ended;
  modem_inputs_ = in;
}

// The highest-priority enabled interrupt pending, or 01h for none.
uint8_t Uart8250::interrupt_id() {
  if ((ier_ & 0x04) && receive_errors_) return 0x06;
  if ((ier_ & 0x01) && data_ready_) return 0x04;
  if ((ier_ & 0x02) && thr_interrupt_ && holding_register_reads_empty()) {
    thr_interrupt_ = false;  // reading IIR acknowledges the transmitter interrupt
    return 0x02;
  }
  update_modem_status();
  if ((ier_ & 0x08) && modem_deltas_) return 0x00;
  return 0x01;
}

uint8_t Uart8250::read_register(unsigned offset) {
  bool dlab = lcr_ & lcr_dlab;
  switch (offset) {
    case uart_data:
      if (dlab) return dll_;
      // The error bits stay with the byte in the receiver buffer until it is read, so the status
      // read that finds the byte and the receive that takes it both see them.
      data_ready_ = false;
      receive_errors_ = 0;
      return rbr_;
    case uart_interrupt_enable:
      return dlab ? dlm_ : ier_;
    case uart_interrupt_id:
      return interrupt_id();
    case uart_line_control:
      return lcr_;
    case uart_modem_control:
      return mcr_;
    case uart_line_status: {
      tick();
      uint8_t s = receive_errors_;
      if (data_ready_) s |= lsr_data_ready;
      if (holding_register_reads_empty()) {
        s |= lsr_thr_empty;
        if (!tsr_busy_) s |= lsr_transmitter_empty;
      }
      return s;
    }
    case uart_modem_status: {
      update_modem_status();
      uint8_t s = modem_inputs_ | modem_deltas_;
      modem_deltas_ = 0;
      return s;
    }
    default:
      return scratch_;
  }
}

void Uart8250::write_register(unsigned offset, uint8_t value) {
  bool dlab = lcr_ & lcr_dlab;
  switch (offset) {
    case uart_data:
      if (dlab) {
        dll_ = value;
        return;
      }
      if (active(SimFaultKind::uart_tx_slow, static_cast<uint32_t>(written_.size())))
        thr_slow_until_ = now_ + slow_tx_reads;
      written_ += static_cast<char>(value);
      thr_ = value;
      thr_full_ = true;
      thr_interrupt_ = false;
      if (!tsr_busy_ && !transmitter_stuck()) load_shift_register(now_ + std::max(1u, character_reads));
      return;
    case uart_interrupt_enable:
      if (dlab) {
        dlm_ = value;
        return;
      }
      // Enabling the transmitter interrupt with the holding register empty raises it at once.
      if ((value & 0x02) && !(ier_ & 0x02) && !thr_full_) thr_interrupt_ = true;
      ier_ = value & 0x0F;
      return;
    case uart_line_control:
      lcr_ = value;
      return;
    case uart_modem_control:
      mcr_ = value & 0x1F;
      update_modem_status();
      return;
    case uart_scratch:
      scratch_ = value;
      return;
    default:
      return;  // IIR, LSR and MSR are not written
  }
}

}  // namespace pc
