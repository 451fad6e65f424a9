#pragma once

#include <cstdint>

namespace pc {

// A device on the I/O port bus: the machine routes each byte access in its port range to it.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t port_in(uint16_t port) = 0;
  virtual void port_out(uint16_t port, uint8_t value) = 0;
};

}  // namespace pc
