// The platform calls of pc/pc.hpp, carried out by the current emulated machine.
#include <cstring>

#include "pc/machine.hpp"
#include "pc/pc.hpp"

namespace pc {

namespace {
uint32_t linear(uint16_t seg, uint16_t offset) { return (static_cast<uint32_t>(seg) << 4) + offset; }

// The machine for a call that may wait or take a while (input, the clock, a port read, the serial
// port, files): what the program has drawn so far is published to the front-ends first, so that none
// is left without the last pixels of a batch meanwhile.
Machine& settled() {
  Machine& m = Machine::current();
  m.changes.publish();
  return m;
}
}  // namespace

void out_byte(uint16_t port, uint8_t value) { Machine::current().port_out(port, value); }
uint8_t in_byte(uint16_t port) { return settled().port_in(port); }

uint8_t read_byte(uint16_t seg, uint16_t offset) { return Machine::current().read_linear(linear(seg, offset)); }
void write_byte(uint16_t seg, uint16_t offset, uint8_t value) {
  Machine::current().write_linear(linear(seg, offset), value);
}
void write_word(uint16_t seg, uint16_t offset, uint16_t value) {
  Machine& m = Machine::current();
  // Masked here because the pair write below goes to the card directly, past the mask in
  // write_linear. In the test that follows, an address below video_base wraps to a huge unsigned
  // number and fails; the "- 1" turns away BFFFFh, whose high byte would fall outside the card's
  // memory.
  const uint32_t low = linear(seg, offset) & 0xFFFFF;
  // Both bytes in video memory, next to each other (a text screen is cleared a word at a time).
  if (offset != 0xFFFF && low - Machine::video_base < Machine::video_size - 1) {
    m.card.write_memory_pair(low - Machine::video_base, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8));
    return;
  }
  m.write_linear(low, static_cast<uint8_t>(value));
  // The cast wraps the offset before the address is formed: a word at B000:FFFF puts its low byte
  // at BFFFFh and its high byte at B0000h.
  m.write_linear(linear(seg, static_cast<uint16_t>(offset + 1)), static_cast<uint8_t>(value >> 8));
}

void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
  if (page == 0) Machine::current().bios.set_cursor(row, column);  // only page 0 exists on this card
}
void bios_teletype(uint8_t character, uint8_t, uint8_t) { Machine::current().bios.teletype(character); }
uint16_t bios_equipment() { return Machine::current().bios.equipment_word; }
uint8_t bios_shift_flags() {
  Machine& m = Machine::current();
  m.dos.check_quit();
  return m.bios.shift_flags();
}

uint16_t bios_serial_init(uint16_t port, uint8_t parameters) { return settled().bios.serial_init(port, parameters); }
uint16_t bios_serial_send(uint16_t port, uint8_t character) { return settled().bios.serial_send(port, character); }
uint16_t bios_serial_receive(uint16_t port) { return settled().bios.serial_receive(port); }
uint16_t bios_serial_status(uint16_t port) { return settled().bios.serial_status(port); }

uint8_t dos_direct_input() { return settled().dos.direct_input(); }
DosTime dos_get_time() { return settled().dos.time_of_day(); }

int32_t dos_read(uint16_t handle, void* buffer, uint16_t count) {
  Dos& dos = settled().dos;
  auto* bytes = static_cast<uint8_t*>(buffer);
  return handle == stdin_handle ? dos.read_stdin(bytes, count) : dos.read_file(handle, bytes, count);
}

int32_t dos_write(uint16_t handle, const void* buffer, uint16_t count) {
  Dos& dos = settled().dos;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (handle == stdout_handle) {
    dos.write_stdout(reinterpret_cast<const char*>(bytes), count);
    return count;
  }
  if (handle == stderr_handle) {
    dos.write_stderr(reinterpret_cast<const char*>(bytes), count);
    return count;
  }
  return dos.write_file(handle, bytes, count);
}

int32_t dos_create(const char* name) { return settled().dos.create_file(name); }
int32_t dos_open_read(const char* name) { return settled().dos.open_file(name); }
void dos_close(uint16_t handle) { settled().dos.close_file(handle); }

void dos_write_string(const char* text) {
  const char* end = std::strchr(text, '$');
  settled().dos.write_stdout(text, end ? static_cast<std::size_t>(end - text) : std::strlen(text));
}

void screen_notice(const char* text) {
  Dos& dos = settled().dos;
  if (dos.on_notice) dos.on_notice(text);
}

// The exception unwinds the program's frames, so their destructors run, until run_program catches
// it and returns the status. A catch-all handler in between would swallow the exit.
void dos_exit(uint8_t status) { throw ProgramExit{status}; }

void fpu_load_control_word(uint16_t control_word) { Machine::current().fpu_control_word = control_word; }
uint16_t fpu_control_word() { return Machine::current().fpu_control_word; }

void fpu_signal(uint8_t exceptions) {
  // A set control bit masks its exception, so the power-on 037Fh leaves nothing unmasked. With
  // 0372h, exceptions 0Ch stay 0Ch, and the zero divide is reported because it is tested before
  // the overflow.
  const uint8_t unmasked = exceptions & ~Machine::current().fpu_control_word & (fpu_invalid | fpu_zero_divide | fpu_overflow);
  if (!unmasked) return;
  const char* cause = (unmasked & fpu_invalid)       ? "Domain."
                      : (unmasked & fpu_zero_divide) ? "Singularity (or div by zero)."
                                                     : "Overflow.";
  const char prefix[] = "Floating point error: ";
  // The size less one leaves out the terminating zero: 22 characters.
  dos_write(stderr_handle, prefix, sizeof prefix - 1);
  dos_write(stderr_handle, cause, static_cast<uint16_t>(std::strlen(cause)));
  // This throws, so an unmasked exception never returns to the caller.
  dos_exit(3);
}

}  // namespace pc
