// veldrix-render --info: the values a picture keeps in its text chunks.
#pragma once

#include <optional>
#include <string>

#include "host/pictures/render_png.hpp"

namespace host {

// The text chunks of the PNG file `path`, read as scr2png reads its input: a FIFO or device that
// gives nothing for a while fails instead of waiting for good. Nothing, with the one line that tells
// why in `error` (the name in it quoted and escaped), when the file cannot be read or is no PNG.
std::optional<TextChunks> read_png_texts(const std::string& path, std::string& error);

// Prints the chunks of `path` one a line ("Fractal: mandelbrot"), escaped: 0, or 1 with one line on
// standard error when the file cannot be read or holds no drawing's values.
int show_info(const std::string& path);

}  // namespace host
