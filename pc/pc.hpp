// The platform interface: everything the programs take from the PC (ports, video memory, BIOS, DOS,
// the numeric coprocessor) goes through these calls. The emulated machine (machine.hpp) implements them;
// an implementation for a real PC would define the same functions with port instructions and far
// pointers. No host header belongs here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// I/O ports (byte access)
void out_byte(uint16_t port, uint8_t value);
uint8_t in_byte(uint16_t port);

// Memory by segment and offset (real-mode addressing: seg * 16 + offset, within 1 MB)
uint8_t read_byte(uint16_t seg, uint16_t offset);
void write_byte(uint16_t seg, uint16_t offset, uint8_t value);
// A word is stored low byte first; the offset of the high byte wraps within the segment.
void write_word(uint16_t seg, uint16_t offset, uint16_t value);

// BIOS
void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column);  // INT 10h, AH = 02h
void bios_teletype(uint8_t character, uint8_t page, uint8_t colour);  // INT 10h, AH = 0Eh
uint16_t bios_equipment();                                        // INT 11h
uint8_t bios_shift_flags();                                       // INT 16h, AH = 02h

// INT 14h, the serial service, for ports 0 (COM1) to 3. Each returns AX as the BIOS leaves it: AH the
// line status, with bit 7 set on a time-out; AL the modem status (00h, 03h), the character sent (01h)
// or the character received (02h, where AH keeps only the error bits 1Eh). A port without an adapter
// returns AX unchanged.
uint16_t bios_serial_init(uint16_t port, uint8_t parameters);  // AH = 00h
uint16_t bios_serial_send(uint16_t port, uint8_t character);   // AH = 01h
uint16_t bios_serial_receive(uint16_t port);                   // AH = 02h
uint16_t bios_serial_status(uint16_t port);                    // AH = 03h

// DOS
uint8_t dos_direct_input();  // INT 21h, AH = 07h: one key, no echo, no Ctrl-C test

struct DosTime {
  uint8_t hour, minute, second, hundredths;
};
DosTime dos_get_time();  // INT 21h, AH = 2Ch

inline constexpr uint16_t stdin_handle = 0;
inline constexpr uint16_t stdout_handle = 1;
inline constexpr uint16_t stderr_handle = 2;

// INT 21h, AH = 3Fh. On standard input: one line at most (from the console with echo and editing,
// ended by CR LF). On a file handle: up to count bytes. Returns the number of bytes read; 0 at the end.
// A failure gives -1 (the carry flag set).
int32_t dos_read(uint16_t handle, void* buffer, uint16_t count);
// INT 21h, AH = 40h. Returns the number of bytes written, or -1.
int32_t dos_write(uint16_t handle, const void* buffer, uint16_t count);
// INT 21h, AH = 3Ch (create or truncate) and 3Dh (open for reading). A handle, or -1 on failure.
int32_t dos_create(const char* name);
int32_t dos_open_read(const char* name);
void dos_close(uint16_t handle);  // INT 21h, AH = 3Eh

void dos_write_string(const char* text);  // INT 21h, AH = 09h: up to the "$", which is not written
[[noreturn]] void dos_exit(uint8_t status);  // INT 21h, AH = 4Ch

// No PC service: a notice the program has just put on the screen for the user to read. A real PC's
// screen shows it, and the call does nothing; the emulated PC hands it to the host, which tells it
// where no screen is seen.
void screen_notice(const char* text);

// Numeric coprocessor
// Exception flags of the status word; the control word masks them at the same bit positions.
inline constexpr uint8_t fpu_invalid = 0x01;
inline constexpr uint8_t fpu_zero_divide = 0x04;
inline constexpr uint8_t fpu_overflow = 0x08;

void fpu_load_control_word(uint16_t control_word);  // FLDCW
uint16_t fpu_control_word();                        // FSTCW
// The coprocessor raised these exceptions. One that the control word leaves unmasked interrupts the
// program, and the run-time's handler writes "Floating point error: " and the cause ("Domain.",
// "Singularity (or div by zero)." or "Overflow.") to the standard error handle, without a line end,
// and ends the program with status 3, leaving the screen as it is. Masked ones change nothing.
void fpu_signal(uint8_t exceptions);

}  // namespace pc
