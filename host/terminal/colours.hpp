// The emulated screen's colours in a terminal: the monitor's phosphor on black where the terminal
// can show chosen colours, else the terminal's own (which may be dark on light).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/pictures/phosphor.hpp"

namespace host {

enum class ColourDepth { none, indexed_256, direct };

// What the terminal can show, from COLORTERM and TERM (either may be null) and whether it answered
// as a kitty terminal does (which has direct colour).
ColourDepth colour_depth(const char* colorterm, const char* term, bool kitty_terminal);

// The colours cells are painted in; none: the terminal's own.
struct TerminalColours {
  ColourDepth depth = ColourDepth::none;
  Phosphor phosphor = phosphor_green;
  bool painted() const { return depth != ColourDepth::none; }
};
TerminalColours terminal_colours(const PhosphorChoice& choice, ColourDepth depth);

// The xterm 256-colour palette entry nearest to 0xRRGGBB.
int nearest_256(uint32_t rgb);
// The SGR parameters (";38;2;r;g;b" or ";48;5;n"...) that set the foreground or background.
std::string colour_parameters(uint32_t rgb, bool background, ColourDepth depth);

// The SGR sequence that shows a text cell of attribute `attr` as the monochrome monitor does: its
// look (bright, underline, blink, reverse) and, when painted, the phosphor on black.
std::string cell_sgr(uint8_t attr, bool blink_enabled, const TerminalColours& colours);

}  // namespace host
