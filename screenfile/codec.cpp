/*
 * Converts page bytes to file bytes and back. The decoder keeps a pending 0Dh and its counts
 * between calls, so pieces must be fed in file order, with finish after the last.
 */
#include "screenfile/codec.hpp"

namespace screenfile {

std::size_t encode(const uint8_t* page, std::size_t n, uint8_t* out) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (page[i] == 0x0A) out[k++] = 0x0D;
    out[k++] = page[i];
  }
  return k;
}

void Decoder::emit(uint8_t b, std::size_t file_bytes, uint8_t* out, std::size_t& produced) {
  // After a held 0Dh one input byte can emit twice, so the second may find the page full.
  if (full()) return;
  out[produced++] = b;
  ++stored_;
  used_ += file_bytes;
}

std::size_t Decoder::feed(const uint8_t* in, std::size_t n, uint8_t* out) {
  std::size_t produced = 0;
  for (std::size_t i = 0; i < n && !full(); ++i) {
    uint8_t b = in[i];
    if (held_cr_) {
      held_cr_ = false;
      if (b == 0x0A) {
        emit(0x0A, 2, out, produced);  // the line end that stands for one page byte 0Ah
        continue;
      }
      // The current byte is still handled below: 0Dh 0Dh 0Ah gives 0Dh, then 0Ah.
      emit(0x0D, 1, out, produced);  // a lone 0Dh is page data
    }
    if (b == 0x0D)
      held_cr_ = true;
    else
      emit(b, 1, out, produced);
  }
  return produced;
}

std::size_t Decoder::finish(uint8_t* out) {
  std::size_t produced = 0;
  if (held_cr_) emit(0x0D, 1, out, produced);
  held_cr_ = false;
  return produced;
}

uint32_t decode_file(const uint8_t* file, std::size_t n, uint8_t* page) {
  Decoder d;
  std::size_t k = d.feed(file, n, page);
  d.finish(page + k);
  return d.stored();
}

}  // namespace screenfile
