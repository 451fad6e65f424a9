// PNG pictures of drawings with their values in text chunks, and those values read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/phosphor.hpp"
#include "host/render_picture.hpp"

namespace host {

using TextChunks = std::vector<std::pair<std::string, std::string>>;  // keyword, text


// Two levels give a 1-bit PNG: black and white, or black and the phosphor's colour; 256 give an
// 8-bit one, from black to white or to the colour.
bool write_picture_png(std::FILE* file, const IndexedPicture& picture, const std::optional<Phosphor>& phosphor,
                       const TextChunks& texts, std::string& error);

// The text chunks of a PNG file in file order, or nothing with the reason in `error`.
std::optional<TextChunks> read_png_texts(const char* path, std::string& error);

}  // namespace host
