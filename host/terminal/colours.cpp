/*
 * Turns the environment's strings and the phosphor choice into a colour depth, then a text cell's
 * attribute into one complete SGR sequence. The depth goes through terminal_colours into the
 * colours cell_sgr reads; it builds on colour_parameters, which calls nearest_256 only at the
 * 256-colour depth. Nothing is kept between calls.
 */
#include "host/terminal/colours.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/common/text_look.hpp"

namespace host {

ColourDepth colour_depth(const char* colorterm, const char* term, bool kitty_terminal) {
  // A string_view cannot be built from null, so an unset variable becomes empty text and matches
  // nothing below.
  const std::string_view ct = colorterm ? colorterm : "", t = term ? term : "";
  // Tested first, so COLORTERM truecolor beside TERM xterm-256color gives direct colour.
  if (ct == "truecolor" || ct == "24bit" || kitty_terminal || t.find("direct") != std::string_view::npos)
    return ColourDepth::direct;
  if (t.find("256color") != std::string_view::npos) return ColourDepth::indexed_256;
  return ColourDepth::none;
}

TerminalColours terminal_colours(const PhosphorChoice& choice, ColourDepth depth) {
  // The default has depth none, so painted() is false and no colours are sent.
  if (choice.terminal_colours) return TerminalColours{};
  return TerminalColours{depth, choice.colours};
}

int nearest_256(uint32_t rgb) {
  static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
  auto nearest_level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
    return best;
  };
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const int ri = nearest_level(r), gi = nearest_level(g), bi = nearest_level(b);
  const int cube = 16 + 36 * ri + 6 * gi + bi;
  auto distance = [&](int cr, int cg, int cb) { return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b); };
  // The grey ramp (232-255: 8, 18, ..., 238) is nearer for greys between the cube's levels.
  const int grey_index = std::min(23, std::max(0, ((r + g + b) / 3 - 8 + 5) / 10));
  const int grey = 8 + 10 * grey_index;
  // For 808080h the cube offers level 135, squared distance 147, while the ramp has 128 exactly,
  // so 244 is returned; a tie stays with the cube.
  if (distance(grey, grey, grey) < distance(levels[ri], levels[gi], levels[bi])) return 232 + grey_index;
  return cube;
}

std::string colour_parameters(uint32_t rgb, bool background, ColourDepth depth) {
  const char* which = background ? ";48" : ";38";
  switch (depth) {
    case ColourDepth::direct:
      return std::string(which) + ";2;" + std::to_string((rgb >> 16) & 0xFF) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" +
             std::to_string(rgb & 0xFF);
    case ColourDepth::indexed_256:
      return std::string(which) + ";5;" + std::to_string(nearest_256(rgb));
    case ColourDepth::none:
      break;
  }
  return "";
}

std::string cell_sgr(uint8_t attr, bool blink_enabled, const TerminalColours& colours) {
  const CellLook look = look_of(attr, blink_enabled);
  // The leading 0 clears the previous cell's look, so the sequence holds whatever came before.
  std::string s = "\x1b[0";
  if (look.visible) {
    if (look.bright) s += ";1";
    if (look.underline) s += ";4";
    if (look.blink) s += ";5";
    if (look.reverse) s += ";7";
  }
  if (colours.painted()) {
    // A reverse cell keeps SGR 7: its lit colour becomes the background, as on the monitor.
    const uint32_t lit = colours.phosphor.rgb[look.bright ? 2 : 1];
    // Hidden text is painted black on black.
    s += colour_parameters(look.visible ? lit : 0x000000, false, colours.depth);
    s += colour_parameters(0x000000, true, colours.depth);
  }
  return s + "m";
}

}  // namespace host
