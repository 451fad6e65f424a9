#include "herc/herc.hpp"
#include "pc/pc.hpp"
#include "screenfile/screenfile.hpp"

namespace screenfile {

void save_screen(const char* name, uint16_t seg) {
  int32_t handle = pc::dos_create(name);
  if (handle < 0) return;  // nothing is written through a file that did not open
  // The page in memory order, each 0Ah byte written as the text-file line end 0Dh 0Ah.
  uint8_t out[2 * 512];
  for (uint32_t start = 0; start < herc::page_bytes; start += 512) {
    uint16_t n = 0;
    for (uint32_t i = start; i < start + 512; ++i) {
      uint8_t b = pc::read_byte(seg, static_cast<uint16_t>(i));
      if (b == 0x0A) out[n++] = 0x0D;
      out[n++] = b;
    }
    if (pc::dos_write(static_cast<uint16_t>(handle), out, n) != n) break;  // keep what was written
  }
  pc::dos_close(static_cast<uint16_t>(handle));
}

}  // namespace screenfile
