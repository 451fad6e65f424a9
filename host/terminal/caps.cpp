#include "host/terminal/caps.hpp"

#include <algorithm>

#include "host/terminal/kitty_picture.hpp"
#include "host/terminal/sixel_picture.hpp"

namespace host {

namespace {
constexpr int probe_image_id = 31;     // the id of the kitty graphics query
constexpr int sixel_attribute = 4;     // device attribute: sixel graphics
}  // namespace

void TerminalCaps::take(const TerminalReply& r) {
  switch (r.kind) {
    case TerminalReply::Kind::device_attributes:
      answered = true;
      // The first value is the terminal's class; from VT200 (62) on, the attributes follow it (a VT100
      // reports its options there instead, with 4 meaning something else).
      sixel = r.values.size() > 1 && r.values[0] >= 62 &&
              std::find(r.values.begin() + 1, r.values.end(), sixel_attribute) != r.values.end();
      break;
    case TerminalReply::Kind::kitty_keyboard:
      kitty_keyboard = true;
      break;
    case TerminalReply::Kind::kitty_graphics:
      if (r.ok && !r.values.empty() && r.values[0] == probe_image_id) kitty_graphics = true;
      break;
    case TerminalReply::Kind::cell_size:
      if (r.values.size() == 2) {
        cell_height = r.values[0];
        cell_width = r.values[1];
      }
      break;
    case TerminalReply::Kind::status_ok:
      break;
  }
}

std::optional<GraphicsChoice> parse_graphics_choice(std::string_view t) {
  if (t == "auto" || t.empty()) return GraphicsChoice::automatic;
  if (t == "kitty") return GraphicsChoice::kitty;
  if (t == "sixel") return GraphicsChoice::sixel;
  if (t == "blocks") return GraphicsChoice::half_blocks;
  if (t == "braille") return GraphicsChoice::braille;
  return std::nullopt;
}

GraphicsMethod pick_graphics(const TerminalCaps& caps, GraphicsChoice choice) {
  switch (choice) {
    case GraphicsChoice::kitty:
      return kitty_graphics_available() ? GraphicsMethod::kitty : GraphicsMethod::half_blocks;
    case GraphicsChoice::sixel:
      return sixel_available() ? GraphicsMethod::sixel : GraphicsMethod::half_blocks;
    case GraphicsChoice::half_blocks:
      return GraphicsMethod::half_blocks;
    case GraphicsChoice::braille:
      return GraphicsMethod::braille;
    case GraphicsChoice::automatic:
      break;
  }
  // The kitty protocol first: the terminal scales the picture to the screen's true aspect.
  if (caps.kitty_graphics && kitty_graphics_available()) return GraphicsMethod::kitty;
  if (caps.sixel && sixel_available()) return GraphicsMethod::sixel;
  return GraphicsMethod::half_blocks;
}

}  // namespace host
