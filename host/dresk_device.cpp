/*
 * Parses the device setting into a DreskDevice. Without the sim: prefix the value is taken whole
 * as a path; with it, each item between commas goes to parse_item(), which sets the connector or
 * appends a fault. Parsing stops at the first bad item, and out then still holds what was read
 * before it, so it is meaningful only after true.
 */
#include "host/dresk_device.hpp"

#include <charconv>
#include <string_view>

namespace host {

namespace {

constexpr std::string_view sim_prefix = "sim:";

bool parse_item(std::string_view item, DreskDevice& out, bool& connector_given, std::string& error) {
  using C = pc::Uart8250::Connector;
  if (item == "plug" || item == "none") {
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
    error = "unknown item \"" + std::string(item) + "\"; use plug, none or a fault: " + pc::sim_fault_names();
    return false;
  }
  pc::SimFault fault{*kind, 0};
  // The sizes differ whenever there was an @, so framing@ with nothing after it is refused instead
  // of passing as 0.
  if (!count.empty() || item.size() != name.size()) {
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), fault.after);
    // The number must use up the whole text: 5x leaves the x over and fails.
    if (count.empty() || ec != std::errc() || end != count.data() + count.size()) {
      error = "\"" + std::string(item) + "\": after @ give the number of characters that get through first";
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
    std::string_view item = list.substr(0, comma);
    if (item.empty()) {
      error = "an empty item; use plug, none or a fault: " + pc::sim_fault_names();
      return false;
    }
    if (!parse_item(item, out, connector_given, error)) return false;
    if (comma == std::string_view::npos) return true;
    // After a trailing comma the list is empty, so the next round reports an empty item.
    list.remove_prefix(comma + 1);
  }
}

}  // namespace host
