// PNG pictures of drawings with their values in text chunks, and those values read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/phosphor.hpp"

namespace host {

using TextChunks = std::vector<std::pair<std::string, std::string>>;  // keyword, text

// A picture of palette indices. Two levels give a 1-bit PNG: black and white, or black and the
// phosphor's colour. More levels give an 8-bit one: grey from black to white, or black to the colour.
struct IndexedPicture {
  int width = 0, height = 0;
  int levels = 2;               // 2 or 256
  std::vector<uint8_t> pixels;  // width * height indices, row by row
  bool tall_dots = false;       // marked so that viewers show each dot 540/348 times as tall as wide
};

bool write_picture_png(std::FILE* file, const IndexedPicture& picture, const std::optional<Phosphor>& phosphor,
                       const TextChunks& texts, std::string& error);

// The text chunks of a PNG file in file order, or nothing with the reason in `error`.
std::optional<TextChunks> read_png_texts(const char* path, std::string& error);

}  // namespace host
