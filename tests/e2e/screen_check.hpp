// What the screen checkers share: a screenshot read as RGB, and a script of keys run on an emulated PC
// so that its monitor can be compared with the screenshot.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "herc/herc.hpp"
#include "pc/machine.hpp"
#include "shell/shell.hpp"

namespace screen_check {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
};

// A screenshot (8 bits a sample, as the window and DOSBox write them); false, with a line from
// `tool`, when it cannot be read.
inline bool read_rgb_png(const char* path, RgbImage& image, const char* tool) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path)) {
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return true;
  }
  std::fprintf(stderr, "%s: %s: %s\n", tool, path, png.message);
  return false;
}

// Runs "title" (the title screen alone) or "keys:KEYS" (the program from its start, the keys typed
// ahead) on `machine`; false, with a line from `tool`, for any other script.
inline bool run_screen_script(const std::string& script, pc::Machine& machine, const char* tool) {
  herc::shown_page = herc::draw_page = 0;
  shell::menu_choice = 0;
  if (script == "title") {
    pc::run_program([] {
      herc::init_pages();
      shell::title_screen();
    });
  } else if (script.rfind("keys:", 0) == 0) {
    machine.keyboard.type(script.substr(5));
    pc::run_program(shell::main);
  } else {
    std::fprintf(stderr, "%s: unknown script \"%s\"\n", tool, script.c_str());
    return false;
  }
  return true;
}

}  // namespace screen_check
