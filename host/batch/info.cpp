#include "host/batch/info.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/files/whole_file.hpp"
#include "pc/printable_name.hpp"

namespace host {

namespace {

// Far more than any picture veldrix-render writes, at any shape and scale.
constexpr std::size_t picture_limit = std::size_t{64} << 20;

}  // namespace

std::optional<TextChunks> read_png_texts(const std::string& path, std::string& error) {
  bool more = false;
  const std::optional<std::vector<uint8_t>> data =
      read_whole_file(path.c_str(), picture_limit, input_wait_ms, more, error);
  if (!data) return std::nullopt;
  const std::string name = pc::quoted_name(path);
  if (more) {
    error = name + ": more than " + std::to_string(picture_limit >> 20) + " MB, too large for a picture";
    return std::nullopt;
  }
  return png_texts(data->data(), data->size(), name, error);
}

int show_info(const std::string& path) {
  std::string error;
  const auto texts = read_png_texts(path, error);
  if (!texts) {
    std::fprintf(stderr, "veldrix-render: %s\n", error.c_str());  // the name in it escaped already
    return 1;
  }
  // The chunks are the picture's, whoever made it: shown escaped.
  bool drawing = false;
  for (const auto& [key, text] : *texts) {
    std::printf("%s: %s\n", pc::printable_name(key).c_str(), pc::printable_name(text).c_str());
    drawing = drawing || key == "Fractal";
  }
  if (!drawing) {
    std::fprintf(stderr, "veldrix-render: %s: no drawing values in this picture\n", pc::quoted_name(path).c_str());
    return 1;
  }
  return 0;
}

}  // namespace host
