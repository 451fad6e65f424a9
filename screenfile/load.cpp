// Loading a screen file into a graphics page and showing it.
#include "herc/herc.hpp"
#include "pc/pc.hpp"
#include "screenfile/codec.hpp"
#include "screenfile/screenfile.hpp"

namespace screenfile {

void load_screen(const char* name, uint16_t seg) {
  int32_t handle = pc::dos_open_read(name);
  if (handle < 0) return;  // nothing is read; the page on the screen stays as it was
  herc::blank_display();   // nothing of the page shows while it fills
  constexpr uint16_t piece = 512;
  uint8_t in[piece];
  uint8_t out[piece + 1];
  Decoder decoder;
  uint16_t offset = 0;
  // Stops at the end of the file, on a read error, or once the page is full (the rest is ignored).
  while (!decoder.full()) {
    int32_t n = pc::dos_read(static_cast<uint16_t>(handle), in, piece);
    if (n <= 0) break;
    std::size_t k = decoder.feed(in, static_cast<std::size_t>(n), out);
    for (std::size_t i = 0; i < k; ++i) pc::write_byte(seg, offset++, out[i]);
  }
  std::size_t k = decoder.finish(out);
  for (std::size_t i = 0; i < k; ++i) pc::write_byte(seg, offset++, out[i]);
  herc::show_page(seg);
  pc::dos_close(static_cast<uint16_t>(handle));
}

}  // namespace screenfile
