// The Linux console's keyboard shift state, read with its TIOCLINUX ioctl.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

// The console's shift state (subcode 6), or nothing when `fd` is not a Linux virtual console.
std::optional<uint8_t> linux_console_shift_state(int fd);

// The console's shift state as the PC's INT 16h 02h flags (right Shift, left Shift, Ctrl, Alt).
uint8_t pc_flags_from_console(uint8_t state);

}  // namespace host
