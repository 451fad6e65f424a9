/*
 * Turns a device setting into a DreskDevice, puts that into words, and tells whether a path is one
 * of the kernel's consoles. parse_dresk_device resets its result, takes text without the "sim:"
 * prefix as a path, and otherwise hands the comma-separated items one by one to parse_item,
 * stopping at the first bad one. The result then still holds the items before it, so it is of use
 * only after a true return. The console check stands apart from this and compares device numbers,
 * not names.
 */
#include "host/serial/dresk_device.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "pc/printable_name.hpp"

namespace host {

namespace {

constexpr std::string_view sim_prefix = "sim:";
// The device number of /dev/console (devices.txt: TTYAUX_MAJOR 5, minor 1).
constexpr unsigned console_major = 5, console_minor = 1;

bool parse_item(std::string_view item, DreskDevice& out, bool& connector_given, std::string& error) {
  using C = pc::Uart8250::Connector;
  if (item == "plug" || item == "none") {
    // The flag is needed because the plug is also the default, so `out` alone cannot show that a
    // connector was named. Even "plug,plug" is refused.
    if (connector_given) {
      error = "give only one of plug and none";
      return false;
    }
    connector_given = true;
    out.connector = item == "plug" ? C::loopback_plug : C::nothing;
    return true;
  }
  std::string_view name = item, count;
  if (auto at = item.find('@'); at != std::string_view::npos) {
    name = item.substr(0, at);
    count = item.substr(at + 1);
  }
  auto kind = pc::sim_fault_from_name(name);
  if (!kind) {
    error = std::string("unknown item \"").append(item).append("\"; dresk --help lists the faults");
    return false;
  }
  pc::SimFault fault{*kind, 0};
  // The sizes differ whenever there was an "@", which catches "framing@" with nothing after it.
  // from_chars must also use up the whole count: "5x" stops at the x and is refused, as is a
  // number too big for the field.
  if (!count.empty() || item.size() != name.size()) {
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), fault.after);
    if (count.empty() || ec != std::errc() || end != count.data() + count.size()) {
      error = std::string("\"").append(item).append("\": @ takes the number of characters that get through");
      return false;
    }
  }
  out.faults.push_back(fault);
  return true;
}

}  // namespace

bool parse_dresk_device(const char* value, DreskDevice& out, std::string& error) {
  out = DreskDevice{};
  std::string_view v = value ? value : "";
  if (v.empty()) return true;
  if (v.substr(0, sim_prefix.size()) != sim_prefix) {
    out.path = std::string(v);
    return true;
  }
  out.simulated = true;
  std::string_view list = v.substr(sim_prefix.size());
  bool connector_given = false;
  for (;;) {
    auto comma = list.find(',');
    // Without a comma, `comma` is npos and substr takes the rest of the list. "sim:" alone and a
    // trailing comma both give an empty item.
    std::string_view item = list.substr(0, comma);
    if (item.empty()) {
      error = "an empty item; give plug, none or faults (dresk --help lists them)";
      return false;
    }
    if (!parse_item(item, out, connector_given, error)) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

std::string describe_dresk_device(const DreskDevice& device) {
  if (!device.simulated) return "testing " + pc::quoted_name(device.path);
  std::string text = "testing a simulated 8250 with ";
  text += device.connector == pc::Uart8250::Connector::loopback_plug ? "a loopback plug" : "nothing in its connector";
  for (std::size_t i = 0; i < device.faults.size(); ++i) {
    text += i == 0 ? (device.faults.size() == 1 ? " and the fault " : " and the faults ") : ", ";
    text += pc::sim_fault_name(device.faults[i].kind);
    // A count of 0 is left out, so "framing@0" is described just like "framing".
    if (device.faults[i].after) text.append("@").append(std::to_string(device.faults[i].after));
  }
  return text;
}

bool is_system_console(const std::string& device, const ConsoleFiles& files) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // /dev/console, under whatever name: the kernel sends it to its consoles, so it is one of them.
  if (st.st_rdev == makedev(console_major, console_minor)) return true;
  // The active consoles by name, as the kernel's tty class lists them.
  std::ifstream active(files.active);
  // If the file cannot be opened, the loop does not run and the next list is still tried.
  for (std::string name; active >> name;) {
    struct stat console {};
    std::string path = files.dev + "/" + name;
    if (::stat(path.c_str(), &console) == 0 && S_ISCHR(console.st_mode) && console.st_rdev == st.st_rdev) return true;
  }
  // The registered consoles with their device numbers: "ttyS0 -W- (EC p a) 4:64", E for enabled.
  std::ifstream consoles(files.consoles);
  for (std::string line; std::getline(consoles, line);) {
    auto open = line.find('('), close = line.find(')');
    auto colon = line.rfind(':');
    if (open == std::string::npos || close == std::string::npos || colon == std::string::npos || close < open) continue;
    // In the example above, the text from "(" up to ")" holds the E; looking only there keeps
    // letters of the name from counting.
    if (line.substr(open, close - open).find('E') == std::string::npos) continue;
    // The number starts after the last blank before the colon, so the example yields 4 and 64.
    auto space = line.rfind(' ', colon);
    unsigned major_number = 0, minor_number = 0;
    if (std::sscanf(line.c_str() + (space == std::string::npos ? 0 : space + 1), "%u:%u", &major_number,
                    &minor_number) == 2 &&
        makedev(major_number, minor_number) == st.st_rdev)
      return true;
  }
  return false;
}

}  // namespace host
