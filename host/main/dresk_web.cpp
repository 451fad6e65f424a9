// DRESK in a web page, on the simulated 8250 with the plug and faults the page chose (as
// DRESK_DEVICE gives them). Its screen is the PC's text screen: the characters echoed by the BIOS
// and its messages, in the order and with the line ends of the Linux build's output.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "host/serial/dresk_device.hpp"
#include "host/serial/dresk_screen.hpp"
#include "host/web/page_calls.hpp"
#include "host/web/web_frontend.hpp"
#include "pc/machine.hpp"
#include "pc/printable_name.hpp"
#include "pc/uart8250.hpp"
#include "serialdiag/serialdiag.hpp"

namespace {
constexpr int exit_no_device = 4;  // as the Linux build: the device setting is wrong
}

// For the page's choice of fault: the names DRESK_DEVICE takes, separated by ", ".
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_fault_names() {
  static const std::string names = pc::sim_fault_names();
  return names.c_str();
}

int main() {
  const std::string setting = host::page::setting("DRESK_DEVICE");
  host::DreskDevice choice;
  std::string error;
  if (!host::parse_dresk_device(setting.c_str(), choice, error) || !choice.simulated) {
    if (error.empty()) error = "a page can test only the simulated 8250 (sim:...)";
    host::page::program_ended(
        exit_no_device, "dresk: DRESK_DEVICE=" + pc::printable_name(setting) + ": " + pc::printable_name(error) + "\n", "");
    return exit_no_device;
  }

  // The machine and the front-end outlive main, so that the page still shows the last screen.
  static pc::Machine machine;
  static pc::Uart8250 uart;
  uart.connector = choice.connector;
  uart.faults = choice.faults;
  machine.bus.attach(pc::com1_base, pc::com1_last, &uart);

  // DOS writes the messages through the BIOS teletype, as on the PC; the echoed characters are on
  // the screen already. The page gets the whole stream too.
  static bool in_message = false;
  static std::string output;
  static host::DreskScreen screen([](const char* data, std::size_t n) {
    output.append(data, n);
    if (in_message)
      for (std::size_t i = 0; i < n; ++i) machine.bios.teletype(static_cast<uint8_t>(data[i]));
  });
  machine.dos.on_stdout = [](const char* data, std::size_t n) {
    in_message = true;
    screen.message(data, n);
    in_message = false;
  };
  machine.bios.on_teletype = [](uint8_t c) {
    if (!in_message) screen.echo(c);
  };

  static host::WebFrontEnd front_end(machine, "DRESK");
  front_end.start();
  const std::string line = "dresk: " + host::describe_dresk_device(choice) + "\n";
  const int status = pc::run_program([] { serialdiag::main(); });
  host::page::program_ended(status, line, output);
  return status;
}
