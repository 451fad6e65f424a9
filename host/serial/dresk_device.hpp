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

// What is tested, for the line at the start of a run: "testing /dev/ttyUSB0", "testing a simulated
// 8250 with a loopback plug and the fault framing@5".
std::string describe_dresk_device(const DreskDevice& device);

// Where the kernel tells which terminals are its consoles.
struct ConsoleFiles {
  std::string active = "/sys/class/tty/console/active";  // names of the active consoles
  std::string consoles = "/proc/consoles";               // registered consoles with device numbers
  std::string dev = "/dev";                              // where the names of `active` are found
};

// True when the device is one of the kernel's active consoles, or /dev/console itself (by its device
// number, under any name): testing it takes over the console line.
bool is_system_console(const std::string& device, const ConsoleFiles& files = {});

}  // namespace host
