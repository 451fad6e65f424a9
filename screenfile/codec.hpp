// The screen file format: one 32,768-byte graphics page, with every page byte 0Ah stored as the
// text-file line end 0Dh 0Ah and every other byte stored unchanged. Pure byte work, no platform calls,
// so the program and the host tools share it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/screen_geometry.hpp"

namespace screenfile {

inline constexpr uint32_t page_size = pc::graphics_page_bytes;  // bytes of page data a file holds
inline constexpr uint32_t max_file_size = 0x10000;  // a page made only of 0Ah bytes

// Encodes n page bytes into out, which must hold 2 * n bytes. Returns the number of file bytes.
std::size_t encode(const uint8_t* page, std::size_t n, uint8_t* out);

// Decodes a file, fed in pieces of any size, back into page bytes: 0Dh directly followed by 0Ah gives
// 0Ah; every other byte, a lone 0Dh and 1Ah included, is page data. At most page_size bytes come out;
// whatever follows them in the file is ignored.
class Decoder {
 public:
  // Decodes n file bytes into out and returns the number of page bytes produced: at most n + 1 (a 0Dh
  // held back from the previous piece may come out now) and never more than page_size - stored().
  std::size_t feed(const uint8_t* in, std::size_t n, uint8_t* out);
  // At the end of the file: a 0Dh still held back is page data. Returns 0 or 1 bytes put into out.
  std::size_t finish(uint8_t* out);

  uint32_t stored() const { return stored_; }
  bool full() const { return stored_ == page_size; }
  // The number of file bytes that the stored page bytes came from; a file longer than that has bytes
  // behind its page, which are not used.
  std::size_t used() const { return used_; }

 private:
  void emit(uint8_t b, std::size_t file_bytes, uint8_t* out, std::size_t& produced);
  uint32_t stored_ = 0;
  std::size_t used_ = 0;
  bool held_cr_ = false;  // the last byte seen was a 0Dh whose meaning depends on the next byte
};

// Decodes a whole file into a page of page_size bytes; page bytes behind the data keep their contents.
// Returns the number of page bytes stored.
uint32_t decode_file(const uint8_t* file, std::size_t n, uint8_t* page);

}  // namespace screenfile
