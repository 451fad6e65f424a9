// The platform calls of pc/pc.hpp on a real PC under DOS: port instructions, video memory through
// the FS segment register, the BIOS and DOS through software interrupts and the coprocessor's own
// control and status words. Built as 16-bit real-mode code for a tiny-model (.COM) program, so every
// near pointer is an offset in the one segment that DS, ES and SS share.
#include "pc/pc.hpp"

namespace pc {

namespace {

inline uint16_t offset_of(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// Functions 3Fh and 40h: AX the count, or -1 when DOS sets the carry flag.
int32_t dos_transfer(uint8_t function, uint16_t handle, uint16_t buffer, uint16_t count) {
  uint16_t ax = static_cast<uint16_t>(function << 8);
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(handle), "c"(count), "d"(buffer) : "memory");
  return failed ? -1 : ax;
}

int32_t dos_open(uint8_t function, uint8_t mode, const char* name) {
  uint16_t ax = static_cast<uint16_t>(function << 8 | mode);
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "c"(0), "d"(offset_of(name)) : "memory");
  return failed ? -1 : ax;
}

// Whether standard input is redirected from a file rather than a device (IOCTL 4400h: bit 7 of DX
// set for a device).
bool stdin_is_file() {
  uint16_t ax = 0x4400, dx = 0;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=d"(dx), "=@ccc"(failed) : "b"(stdin_handle) : "memory");
  return !failed && !(dx & 0x80);
}

uint16_t bios_serial(uint8_t function, uint16_t port, uint8_t al) {
  uint16_t ax = static_cast<uint16_t>(function << 8 | al);
  asm volatile("int $0x14" : "+a"(ax) : "d"(port) : "memory");
  return ax;
}

}  // namespace

void out_byte(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" ::"a"(value), "Nd"(port)); }
uint8_t in_byte(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

uint8_t read_byte(uint16_t seg, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(seg), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}
void write_byte(uint16_t seg, uint16_t offset, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)" ::"r"(seg), "r"(static_cast<uint32_t>(offset)), "q"(value)
               : "memory");
}
void write_word(uint16_t seg, uint16_t offset, uint16_t value) {
  write_byte(seg, offset, static_cast<uint8_t>(value));
  write_byte(seg, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
  asm volatile("int $0x10" ::"a"(uint16_t{0x0200}), "b"(static_cast<uint16_t>(page << 8)),
               "d"(static_cast<uint16_t>(row << 8 | column))
               : "memory");
}
// Some BIOSes lose BP in the video service when the screen scrolls; the compiler may keep a value there.
void bios_teletype(uint8_t character, uint8_t page, uint8_t colour) {
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" ::"a"(static_cast<uint16_t>(0x0E00 | character)),
               "b"(static_cast<uint16_t>(page << 8 | colour))
               : "memory");
}
uint16_t bios_equipment() {
  uint16_t ax;
  asm volatile("int $0x11" : "=a"(ax)::"memory");
  return ax;
}
uint8_t bios_shift_flags() {
  uint16_t ax = 0x0200;
  asm volatile("int $0x16" : "+a"(ax)::"memory");
  return static_cast<uint8_t>(ax);
}

uint16_t bios_serial_init(uint16_t port, uint8_t parameters) { return bios_serial(0x00, port, parameters); }
uint16_t bios_serial_send(uint16_t port, uint8_t character) { return bios_serial(0x01, port, character); }
uint16_t bios_serial_receive(uint16_t port) { return bios_serial(0x02, port, 0); }
uint16_t bios_serial_status(uint16_t port) { return bios_serial(0x03, port, 0); }

// From a redirected file the key is the next byte, read as 07h would read it; where the file ends
// the program ends cleanly, as it does in the Linux build, instead of taking keys that are not there.
uint8_t dos_direct_input() {
  if (stdin_is_file()) {
    uint8_t key = 0;
    if (dos_transfer(0x3F, stdin_handle, offset_of(&key), 1) <= 0) dos_exit(0);
    return key;
  }
  uint16_t ax = 0x0700;
  asm volatile("int $0x21" : "+a"(ax)::"memory");
  return static_cast<uint8_t>(ax);
}

DosTime dos_get_time() {
  uint16_t ax = 0x2C00, cx, dx;
  asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx)::"memory");
  return DosTime{static_cast<uint8_t>(cx >> 8), static_cast<uint8_t>(cx), static_cast<uint8_t>(dx >> 8),
                 static_cast<uint8_t>(dx)};
}

// From the console DOS hands over one line, with its echo and editing, ended by CR LF. From a
// redirected file standard input is read a byte at a time up to the line feed, so that a read takes
// one line at most there too, and keys read one by one then take the bytes that follow that line.
int32_t dos_read(uint16_t handle, void* buffer, uint16_t count) {
  if (handle != stdin_handle || !stdin_is_file()) return dos_transfer(0x3F, handle, offset_of(buffer), count);
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint16_t n = 0;
  while (n < count) {
    int32_t got = dos_transfer(0x3F, handle, offset_of(bytes + n), 1);
    if (got < 0) return n ? n : -1;
    if (got == 0) break;
    if (bytes[n++] == 0x0A) break;
  }
  return n;
}

int32_t dos_write(uint16_t handle, const void* buffer, uint16_t count) {
  return dos_transfer(0x40, handle, offset_of(buffer), count);
}

int32_t dos_create(const char* name) { return dos_open(0x3C, 0, name); }
int32_t dos_open_read(const char* name) { return dos_open(0x3D, 0, name); }
void dos_close(uint16_t handle) { asm volatile("int $0x21" ::"a"(uint16_t{0x3E00}), "b"(handle) : "memory"); }

void dos_write_string(const char* text) {
  asm volatile("int $0x21" ::"a"(uint16_t{0x0900}), "d"(offset_of(text)) : "memory");
}

void screen_notice(const char*) {}  // the screen shows it

void dos_exit(uint8_t status) {
  asm volatile("int $0x21" ::"a"(static_cast<uint16_t>(0x4C00 | status)) : "memory");
  __builtin_unreachable();
}

void fpu_load_control_word(uint16_t control_word) { asm volatile("fldcw %0" ::"m"(control_word) : "memory"); }
uint16_t fpu_control_word() {
  uint16_t control_word;
  asm volatile("fnstcw %0" : "=m"(control_word)::"memory");
  return control_word;
}

void fpu_signal(uint8_t exceptions) {
  const uint8_t unmasked = exceptions & ~fpu_control_word() & (fpu_invalid | fpu_zero_divide | fpu_overflow);
  if (!unmasked) return;
  // Flags still pending under a control word that unmasks them would interrupt the next coprocessor
  // instruction; the program ends here, so they are cleared.
  asm volatile("fnclex" ::: "memory");
  const char* cause = (unmasked & fpu_invalid)       ? "Domain."
                      : (unmasked & fpu_zero_divide) ? "Singularity (or div by zero)."
                                                     : "Overflow.";
  const char prefix[] = "Floating point error: ";
  dos_write(stderr_handle, prefix, sizeof prefix - 1);
  uint16_t length = 0;
  while (cause[length]) ++length;
  dos_write(stderr_handle, cause, length);
  dos_exit(3);
}

}  // namespace pc
