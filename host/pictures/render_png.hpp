// PNG pictures of drawings with their values in text chunks, and those values read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/pictures/render_picture.hpp"

namespace host {

using TextChunks = std::vector<std::pair<std::string, std::string>>;  // keyword, text

// One pixel per dot gives a 1-bit PNG: black and white, or black and the lit colour, marked with the
// dots' aspect; the 4:3 picture an 8-bit one, grey when the lit colour is white, else RGB.
bool write_picture_png(std::FILE* file, const PagePicture& picture, const TextChunks& texts, std::string& error);
// The same PNG file in memory, to be written in one go; nothing, with the reason, when it cannot be made.
std::optional<std::vector<uint8_t>> picture_png(const PagePicture& picture, const TextChunks& texts, std::string& error);
// The same file for a page (32,768 bytes) at one pixel per dot, the picture_png of its dots at
// scale 1, made from the page's rows as they stand, with no picture in between.
std::optional<std::vector<uint8_t>> page_dots_png(const uint8_t* page, uint32_t lit, const TextChunks& texts,
                                                  std::string& error);

// The text chunks of the PNG file held in `data`, in file order, or nothing with the one line that
// tells why in `error`, which starts with `name` (the file's name as a message shows it).
std::optional<TextChunks> png_texts(const uint8_t* data, std::size_t size, const std::string& name,
                                    std::string& error);

}  // namespace host
