// The DRESK process: builds the emulated PC with the chosen serial port at COM1 and runs the
// diagnostic. Its screen is standard output: the messages and the echoed characters, in the order
// they come, so that `dresk > log` keeps the run byte for byte.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/common/command_line.hpp"
#include "host/serial/dresk_device.hpp"
#include "host/serial/dresk_screen.hpp"
#include "host/serial/host_serial_port.hpp"
#include "pc/machine.hpp"
#include "pc/printable_name.hpp"
#include "pc/uart8250.hpp"
#include "serialdiag/serialdiag.hpp"

namespace {

// Beyond the verdicts' 0, 1 and 2.
constexpr int exit_cannot_test = 3;  // the port could not be tested to the end
constexpr int exit_no_device = 4;    // the device could not be opened, or DRESK_DEVICE is wrong
constexpr int exit_usage = 5;

// Standard output, DRESK's screen, could not be written (a closed pipe, a full disk, a size limit):
// the run stops there, and the port is put back as the stack unwinds.
struct ScreenLost {
  int error;
};

// A list, wrapped at blanks and indented.
std::string indented_lines(const std::string& text) {
  const std::string lines = host::wrapped_lines(text, host::dresk_line_width - 2);
  std::string indented;
  for (std::size_t start = 0, end; (end = lines.find("\r\n", start)) != std::string::npos; start = end + 2)
    indented += "  " + lines.substr(start, end - start) + "\n";
  return indented;
}

std::string usage() {
  char text[1024];
  std::snprintf(text, sizeof text,
                "usage: dresk [--help | --version]\n"
                "COM1 serial port diagnostic: needs a loopback plug joining pins 2-3, 4-5 and\n"
                "6-20. It takes no arguments.\n"
                "DRESK_DEVICE names the port (default %s), or sim:plug, sim:none or\n"
                "sim:<fault>[@n],... for the simulated 8250; faults:\n"
                "%s"
                "Exit status: 0 port good, 1 UART good but fault outside it, 2 UART bad,\n"
                "3 could not test, 4 device not opened or the default port is the console,\n"
                "5 wrong command line. See dresk(1).\n",
                host::default_dresk_device, indented_lines(pc::sim_fault_names() + ".").c_str());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = host::check_no_arguments(argc, argv, "dresk", usage().c_str(), exit_usage, exit_cannot_test)) return *status;
  const char* setting = std::getenv("DRESK_DEVICE");
  host::DreskDevice choice;
  std::string error;
  if (!host::parse_dresk_device(setting, choice, error)) {
    std::fprintf(stderr, "dresk: DRESK_DEVICE=%s: %s\n", pc::printable_name(setting).c_str(),
                 pc::printable_name(error).c_str());
    return exit_no_device;
  }
  const std::string shown_path = pc::quoted_name(choice.path);
  // The kernel's console on the line: only when asked for by name, since the test takes the line over.
  if (!choice.simulated && host::is_system_console(choice.path)) {
    if (!setting || !*setting) {
      std::fprintf(stderr, "dresk: %s is the system console; to test it, name it in DRESK_DEVICE\n",
                   shown_path.c_str());
      return exit_no_device;
    }
    std::fprintf(stderr, "dresk: warning: testing the system console %s takes over its line\n",
                 shown_path.c_str());
  }

  pc::Uart8250 uart;
  std::unique_ptr<host::HostSerialPort> host_port;
  pc::SerialPort* port = &uart;
  if (choice.simulated) {
    uart.connector = choice.connector;
    uart.faults = choice.faults;
  } else {
    host_port = host::HostSerialPort::open(choice.path, error);
    if (!host_port) {
      std::fprintf(stderr, "dresk: cannot open the serial port %s: %s\n", shown_path.c_str(), error.c_str());
      return exit_no_device;
    }
    port = host_port.get();
  }

  std::fprintf(stderr, "dresk: %s\n", host::describe_dresk_device(choice).c_str());

  pc::Machine machine;
  machine.bus.attach(pc::com1_base, pc::com1_last, port);
  host::DreskScreen screen([](const char* data, std::size_t n) {
    if (std::fwrite(data, 1, n, stdout) != n || std::fflush(stdout) != 0) throw ScreenLost{errno ? errno : EIO};
  });
  machine.dos.on_stdout = [&screen](const char* data, std::size_t n) { screen.message(data, n); };
  machine.bios.on_teletype = [&screen](uint8_t c) { screen.echo(c); };

  try {
    try {
      return pc::run_program([] { serialdiag::main(); });
    } catch (const pc::SerialPortCannotTest& e) {
      if (e.reason == pc::SerialPortCannotTest::Reason::no_internal_loopback) {
        // The port's own words, wrapped to the screen below the line that says what they explain.
        std::string text = "\r\nThe internal loopback test is not possible on this port:\r\n" +
                           host::wrapped_lines(e.detail + ".") + "No verdict on the UART.\r\n";
        screen.message(text.data(), text.size());
      } else {
        screen.end_line();
        std::fprintf(stderr, "dresk: the test stopped: %s\n", e.detail.c_str());
      }
      return exit_cannot_test;
    }
  } catch (const ScreenLost& e) {
    std::fprintf(stderr, "dresk: cannot write to standard output: %s\n", std::strerror(e.error));
    return exit_cannot_test;
  }
}
