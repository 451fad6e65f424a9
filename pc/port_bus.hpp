// The I/O port bus: devices attach by port range, each byte access goes to the device whose range holds
// the port, and the bus can keep a trace of the accesses for tests to inspect. The trace is off unless
// a test switches it on: it grows with every access.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/port_device.hpp"

namespace pc {

struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool is_write;
  bool operator==(const PortAccess&) const = default;
};

class PortBus {
 public:
  void attach(uint16_t first_port, uint16_t last_port, PortDevice* device);
  // A port no device answers reads as an open bus, FFh; a write to it goes nowhere.
  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value);

  bool tracing = false;
  std::vector<PortAccess> trace;
  std::vector<PortAccess> writes() const;  // the writes of the trace, in order
  std::function<void(uint16_t port, uint8_t value)> on_write;  // tests watch the moment of a write

 private:
  struct Range {
    uint16_t first, last;
    PortDevice* device;
  };
  PortDevice* device_at(uint16_t port) const;
  std::vector<Range> devices_;
};

}  // namespace pc
