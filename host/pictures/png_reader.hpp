// Reads a PNG picture of any kind (grey, grey with alpha, palette, RGB, RGBA; 1 to 16 bits a
// sample; interlaced or not) as lit and dark pixels: lit where the pixel, put on black where it is
// transparent, is brighter than mid-grey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class PngRead { ok, not_png, wrong_size, damaged };

// Whether every chunk of the PNG file in `data` fits in what follows it, from the signature to IEND
// or the end. libpng makes room for a chunk, and clears it, before it reads the chunk: a file of a
// few bytes that claims a 2 GB chunk would cost 2 GB and a second. Such a file is damaged; false,
// with the reason in `error`.
bool png_chunks_fit(const uint8_t* data, std::size_t size, std::string& error);

// The picture in `data` must be `width` x `height`; `lit` gets one byte a pixel, 1 lit and 0 dark,
// row by row. Anything but ok comes with the reason in `error`.
PngRead read_png_lit(const uint8_t* data, std::size_t size, unsigned width, unsigned height, std::vector<uint8_t>& lit,
                     std::string& error);

}  // namespace host
