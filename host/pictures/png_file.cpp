/*
 * Turns a monitor frame into RGB bytes and writes them as a PNG, either to a file the caller holds
 * open or to a new numbered one. The data goes through frame_picture for the colours, through
 * monitor_shaped when the 4:3 shape is asked for, and then to write_png_image. Failures travel up
 * as text in `error`, and save_screenshot puts the quoted file name in front.
 */
#include "host/pictures/png_file.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/pictures/png_writer.hpp"
#include "pc/printable_name.hpp"

namespace host {

RgbPicture frame_picture(const MonitorFrame& frame, const Phosphor& phosphor) {
  RgbPicture p;
  p.width = frame.width;
  p.height = frame.height;
  p.rgb.resize(frame.dots.size() * 3);
  for (std::size_t i = 0; i < frame.dots.size(); ++i) {
    // Dot values 0 to 2 pick a phosphor colour; larger ones fall back to entry 0. A colour is
    // 0xRRGGBB, so 0x33FF66 gives the bytes 0x33, 0xFF, 0x66.
    const uint32_t c = phosphor.rgb[frame.dots[i] < 3 ? frame.dots[i] : 0];
    p.rgb[i * 3] = static_cast<png_byte>(c >> 16);
    p.rgb[i * 3 + 1] = static_cast<png_byte>(c >> 8);
    p.rgb[i * 3 + 2] = static_cast<png_byte>(c);
  }
  return p;
}

bool write_png(std::FILE* file, const MonitorFrame& frame, const Phosphor& phosphor, std::string& error,
               PictureShape shape) {
  if (frame.width <= 0 || frame.height <= 0) {
    error = "the monitor shows nothing yet";
    return false;
  }
  RgbPicture picture = frame_picture(frame, phosphor);
  if (shape == PictureShape::monitor) picture = monitor_shaped(picture);
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y)
    rows[static_cast<std::size_t>(y)] = &picture.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) * 3];

  PngLayout layout;
  layout.width = picture.width;
  layout.height = picture.height;
  layout.dot_aspect = shape == PictureShape::dots;
  if (!write_png_image(file, layout, rows.data(), error)) return false;
  // Bytes may still sit in stdio's buffer, so a full disk can show up only here.
  if (std::fflush(file) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

std::string save_screenshot(const MonitorFrame& frame, const Phosphor& phosphor, PictureShape shape,
                            std::string& error) {
  error.clear();
  if (frame.width <= 0 || frame.height <= 0) {
    error = "the monitor shows nothing yet";
    return {};
  }
  for (int n = 1; n <= 999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "veldrix-%03d.png", n);
    std::FILE* file = std::fopen(name, "wbx");  // never overwrites an earlier picture
    if (!file) {
      // Kept at once, since building the message could change errno.
      const int why = errno;
      if (why == EEXIST) continue;
      error = pc::quoted_name(name) + ": " + std::strerror(why);
      return {};
    }
    const bool written = write_png(file, frame, phosphor, error, shape);
    // A failed close is reported only after a good write, so that it does not replace the earlier
    // reason. The test below relies on `error` having been cleared at the start.
    if (std::fclose(file) != 0 && written) error = std::strerror(errno);
    if (!written || !error.empty()) {
      std::remove(name);
      error = pc::quoted_name(name) + ": " + error;
      return {};
    }
    return name;
  }
  error = "veldrix-001.png to veldrix-999.png all exist";
  return {};
}

}  // namespace host
