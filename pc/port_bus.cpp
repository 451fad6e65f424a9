/*
 * Connects port numbers to attached devices: reads and writes both look up their device by range,
 * and while tracing is on both append to one trace.
 */
#include "pc/port_bus.hpp"

namespace pc {

// Both ends are inclusive. The pointer is only stored, so the device must outlive its use here.
void PortBus::attach(uint16_t first_port, uint16_t last_port, PortDevice* device) {
  devices_.push_back(Range{first_port, last_port, device});
}

PortDevice* PortBus::device_at(uint16_t port) const {
  // Where ranges overlap, the one attached first wins.
  for (const Range& r : devices_)
    if (port >= r.first && port <= r.last) return r.device;
  return nullptr;
}

uint8_t PortBus::in(uint16_t port) {
  PortDevice* device = device_at(port);
  const uint8_t value = device ? device->port_in(port) : 0xFF;
  if (tracing) trace.push_back(PortAccess{port, value, false});
  return value;
}

void PortBus::out(uint16_t port, uint8_t value) {
  // Trace and watcher come before the device acts.
  if (tracing) trace.push_back(PortAccess{port, value, true});
  if (on_write) on_write(port, value);
  if (PortDevice* device = device_at(port)) device->port_out(port, value);
}

std::vector<PortAccess> PortBus::writes() const {
  std::vector<PortAccess> result;
  for (const PortAccess& a : trace)
    if (a.is_write) result.push_back(a);
  return result;
}

}  // namespace pc
