// Pictures of the monitor for files: one pixel per dot, or the 4:3 picture the monitor shows.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

// How a saved picture is shaped: "dots" (one pixel per dot, the dots' aspect in the file's pixel
// size) or "monitor" (the 4:3 screen, 540 lines high for a 720-dot width, square pixels).
enum class PictureShape { dots, monitor };
constexpr std::optional<PictureShape> picture_shape_named(std::string_view name) {
  if (name == "dots") return PictureShape::dots;
  if (name == "monitor") return PictureShape::monitor;
  return std::nullopt;
}
inline constexpr const char* picture_shape_names = "dots, monitor";

// The shape VELDRIX_SCREENSHOT asks for the window's screenshots: dots when it is unset, empty or
// unknown (the process entry refuses an unknown name before any front-end starts).
inline PictureShape screenshot_shape_from_environment() {
  const char* v = std::getenv("VELDRIX_SCREENSHOT");
  return v && *v ? picture_shape_named(v).value_or(PictureShape::dots) : PictureShape::dots;
}

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes, row by row from the top left
};

// Dots as a picture: `pixels` holds width x height bytes, 1 lit, 0 dark; lit dots in `lit`
// (0xRRGGBB) on black, each dot `scale` pixels wide.
RgbPicture dots_picture(const uint8_t* pixels, int width, int height, uint32_t lit, int scale = 1);

// The picture stretched to the height that makes it 4:3 at the same width: each line of the result
// averages the dot lines it covers, weighted by how much of each it covers. Every 4:3 picture of a
// page (screenshots, scr2png, veldrix-render) is made here, so they agree to the pixel.
RgbPicture monitor_shaped(const RgbPicture& dots);

}  // namespace host
