// PNG pictures of drawings with their values in text chunks, and those values read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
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
// The file of picture_png for a page (32,768 bytes) at one pixel per dot, made from the page's rows as
// they stand with no picture in between: the same chunks and dots, the image packed in bands that
// may be packed side by side on any threads (each of its own deflate stream, the streams joined into
// the file's one), into the same bytes however they are.
class DotsPng {
 public:
  static constexpr int parts = 6;
  DotsPng(const uint8_t* page, uint32_t lit, const TextChunks& texts);  // both read until file()
  ~DotsPng();
  DotsPng(const DotsPng&) = delete;
  DotsPng& operator=(const DotsPng&) = delete;
  void pack(int part);  // each part once, from 0 to parts - 1
  // The file, once every part is packed; nothing, with the reason, when one could not be.
  std::optional<std::vector<uint8_t>> file(std::string& error) const;

 private:
  struct Band;
  const uint8_t* page_;
  uint32_t lit_;
  const TextChunks& texts_;
  std::vector<Band> bands_;
};

// Runs part(0) to part(count - 1), each once, in any order and on any threads, and returns when all
// are done.
using SharedWork = std::function<void(int count, const std::function<void(int part)>& part)>;
// The DotsPng file, its parts packed by `share` (one after another when it is empty).
std::optional<std::vector<uint8_t>> page_dots_png(const uint8_t* page, uint32_t lit, const TextChunks& texts,
                                                  std::string& error, const SharedWork& share = {});

// The text chunks of the PNG file held in `data`, in file order, or nothing with the one line that
// tells why in `error`, which starts with `name` (the file's name as a message shows it).
std::optional<TextChunks> png_texts(const uint8_t* data, std::size_t size, const std::string& name,
                                    std::string& error);

}  // namespace host
