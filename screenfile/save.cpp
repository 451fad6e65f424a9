// Saving a graphics page as a screen file.
#include "herc/herc.hpp"
#include "pc/pc.hpp"
#include "screenfile/codec.hpp"
#include "screenfile/screenfile.hpp"

namespace screenfile {

void save_screen(const char* name, uint16_t seg) {
  int32_t handle = pc::dos_create(name);
  if (handle < 0) return;  // nothing is written through a file that did not open
  // The page in memory order, a piece at a time: 512 page bytes become at most 1,024 file bytes.
  constexpr uint16_t piece = 512;
  uint8_t page[piece];
  uint8_t out[2 * piece];
  for (uint32_t start = 0; start < herc::page_bytes; start += piece) {
    for (uint16_t i = 0; i < piece; ++i) page[i] = pc::read_byte(seg, static_cast<uint16_t>(start + i));
    auto n = static_cast<uint16_t>(encode(page, piece, out));
    if (pc::dos_write(static_cast<uint16_t>(handle), out, n) != n) break;  // keep what was written
  }
  pc::dos_close(static_cast<uint16_t>(handle));
}

}  // namespace screenfile
