// Which serial port DRESK tests, from the environment variable DRESK_DEVICE: a device path, or "sim:"
// and a comma-separated list for the simulated 8250: "plug" (the default) or "none" for what is in
// the connector, and faults by name, each optionally "@n" for the bytes that get through before it
// shows (sim:none,uart-break or sim:framing@5).
#pragma once

#include <string>
#include <vector>

#include "pc/uart8250.hpp"

namespace host {

inline constexpr const char* default_dresk_device = "/dev/ttyS0";

struct DreskDevice {
  bool simulated = false;
  std::string path = default_dresk_device;
  pc::Uart8250::Connector connector = pc::Uart8250::Connector::loopback_plug;
  std::vector<pc::SimFault> faults;
};

// Unset or empty gives the default device. False, with a message in `error`, for a bad simulation.
bool parse_dresk_device(const char* value, DreskDevice& out, std::string& error);

}  // namespace host
