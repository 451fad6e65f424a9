#include "host/terminal/linux_console.hpp"

#include <sys/ioctl.h>

#include "pc/keyboard.hpp"

namespace host {

namespace {
// Bits of the console's shift state: one per modifier of its keymap.
constexpr uint8_t kg_shift = 1 << 0, kg_altgr = 1 << 1, kg_ctrl = 1 << 2, kg_alt = 1 << 3,
                  kg_shiftl = 1 << 4, kg_shiftr = 1 << 5, kg_ctrll = 1 << 6, kg_ctrlr = 1 << 7;
constexpr char tioclinux_shift_state = 6;
}  // namespace

std::optional<uint8_t> linux_console_shift_state(int fd) {
  char arg = tioclinux_shift_state;
  if (ioctl(fd, TIOCLINUX, &arg) != 0) return std::nullopt;
  return static_cast<uint8_t>(arg);
}

uint8_t pc_flags_from_console(uint8_t s) {
  uint8_t f = 0;
  if (s & kg_shiftr) f |= pc::shift_right;
  if (s & kg_shiftl) f |= pc::shift_left;
  // The usual keymaps give both Shift keys the one Shift modifier: it stands for the left one.
  if ((s & kg_shift) && !(s & (kg_shiftl | kg_shiftr))) f |= pc::shift_left;
  if (s & (kg_ctrl | kg_ctrll | kg_ctrlr)) f |= pc::shift_ctrl;
  if (s & (kg_alt | kg_altgr)) f |= pc::shift_alt;
  return f;
}

}  // namespace host
