// Helper of the DOSBox screenshot test: runs VELDRIX on an emulated PC with the keys the test types
// into DOSBox and compares the monitor's picture at that moment with DOSBox's capture.
//
//   dosbox_screen_check SCRIPT SHOT.png
//
// SCRIPT is "title" (the title screen while it pauses), "keys:TEXT" (the program run from its start
// with TEXT typed, up to the moment it waits for a key that is not there) or "file:NAME" (the screen
// file NAME shown as the graphics page). A graphics page must match
// dot for dot (lit or dark). DOSBox draws text in cells of its own font, 8 or 9 dots wide, so text is
// compared by character shapes: every cell must show the same glyph as every other cell that holds
// the same character and attribute, a glyph of its own otherwise, and blank cells must be dark. The
// cell under the blinking cursor is left out.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "herc/herc.hpp"
#include "host/pictures/monitor_render.hpp"
#include "pc/machine.hpp"
#include "pc/pc.hpp"
#include "screenfile/codec.hpp"
#include "pc/screen_geometry.hpp"
#include "screen_check.hpp"
#include "shell/shell.hpp"

namespace {

using Shot = screen_check::RgbImage;

bool expected_frame(const std::string& script, pc::Machine& machine, host::MonitorFrame& frame) {
  if (!screen_check::run_screen_script(script, machine, "dosbox_screen_check")) return false;
  host::render_monitor(machine, false, true, frame);
  return true;
}

// The graphics page that a screen file holds, as the card shows it: four banks of 90-byte rows.
bool file_frame(const std::string& name, host::MonitorFrame& frame) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "dosbox_screen_check: cannot read %s\n", name.c_str());
    return false;
  }
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> page(screenfile::page_size, 0);
  screenfile::decode_file(file.data(), file.size(), page.data());
  frame.width = pc::graphics_width;
  frame.height = pc::graphics_height;
  frame.dots.assign(pc::graphics_pixels, host::dot_dark);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (page[pc::graphics_byte_offset(x, y)] & pc::graphics_pixel_mask(x))
        frame.dots[static_cast<std::size_t>(y * frame.width + x)] = host::dot_normal;
  return true;
}

long graphics_mismatches(const host::MonitorFrame& frame, const Shot& shot) {
  long bad = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) bad += (frame.at(x, y) != host::dot_dark) != (shot.at(x, y) != 0);
  return bad;
}

// The cells whose glyphs break the correspondence between the two pictures' cells.
long text_mismatches(const host::MonitorFrame& frame, const Shot& shot, const pc::Machine& machine) {
  constexpr int columns = 80, rows = 25, cell_height = 14;
  const int shot_cell = shot.width / columns;
  std::map<std::string, std::string> seen_for_expected, expected_for_seen;
  long bad = 0;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      if (row == machine.bios.cursor_row() && column == machine.bios.cursor_column()) continue;
      std::string expected, seen;
      bool expected_dark = true, seen_dark = true;
      for (int y = 0; y < cell_height; ++y) {
        for (int x = 0; x < host::cell_width; ++x) {
          const uint8_t dot = frame.at(column * host::cell_width + x, row * cell_height + y);
          expected += static_cast<char>('0' + dot);
          expected_dark = expected_dark && dot == host::dot_dark;
        }
        for (int x = 0; x < shot_cell; ++x) {
          const uint32_t c = shot.at(column * shot_cell + x, row * cell_height + y);
          seen += std::to_string(c) + ",";
          seen_dark = seen_dark && c == 0;
        }
      }
      const auto a = seen_for_expected.emplace(expected, seen).first;
      const auto b = expected_for_seen.emplace(seen, expected).first;
      if (expected_dark != seen_dark || a->second != seen || b->second != expected) {
        if (bad < 5) std::fprintf(stderr, "dosbox_screen_check: the cell at column %d, row %d differs\n", column, row);
        ++bad;
      }
    }
  return bad;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dosbox_screen_check SCRIPT SHOT.png\n");
    return 2;
  }
  Shot shot;
  if (!screen_check::read_rgb_png(argv[2], shot, "dosbox_screen_check")) {
    return 2;
  }
  pc::Machine machine;
  host::MonitorFrame frame;
  const std::string script = argv[1];
  if (script.rfind("file:", 0) == 0 ? !file_frame(script.substr(5), frame) : !expected_frame(script, machine, frame))
    return 2;
  long bad;
  if (frame.height == 348) {
    if (shot.width != frame.width || shot.height != frame.height) {
      std::fprintf(stderr, "dosbox_screen_check: %s is %d x %d, not the graphics page\n", argv[2], shot.width, shot.height);
      return 1;
    }
    bad = graphics_mismatches(frame, shot);
  } else {
    if (shot.height != frame.height || (shot.width != 640 && shot.width != 720)) {
      std::fprintf(stderr, "dosbox_screen_check: %s is %d x %d, not the text screen\n", argv[2], shot.width, shot.height);
      return 1;
    }
    bad = text_mismatches(frame, shot, machine);
  }
  std::printf("%s: %ld %s differ\n", argv[2], bad, frame.height == 348 ? "dots" : "cells");
  return bad == 0 ? 0 : 1;
}
