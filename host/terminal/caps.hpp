// What the host terminal can do, as it says when asked, and the graphics method picked from that.
#pragma once

#include <optional>
#include <string_view>

#include "host/terminal/key_parser.hpp"

namespace host {

struct TerminalCaps {
  bool answered = false;  // it answered the device attributes query: it answers queries
  bool sixel = false;
  bool kitty_graphics = false;
  bool kitty_keyboard = false;
  int cell_width = 0, cell_height = 0;  // pixels of one cell, 0 when not told
  // Takes in what a reply tells.
  void take(const TerminalReply& reply);
};

// Sent once at start: the kitty keyboard protocol's flags, a kitty graphics query, the cell size in
// pixels, then the primary device attributes. Every terminal answers the last one, and answers in
// order, so once its answer is in, every answer that is coming has come.
inline constexpr char probe_queries[] =
    "\x1b[?u"
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[16t"
    "\x1b[c";

// How the user may ask for pictures to be drawn (VELDRIX_GRAPHICS).
enum class GraphicsChoice { automatic, kitty, sixel, half_blocks, braille };
enum class GraphicsMethod { kitty, sixel, half_blocks, braille };

// "auto", "kitty", "sixel", "blocks" or "braille"; nothing for any other text.
std::optional<GraphicsChoice> parse_graphics_choice(std::string_view text);
// The method to use: the one asked for, else the best the terminal offers and this build can send.
// A protocol this build lacks falls back to half blocks.
GraphicsMethod pick_graphics(const TerminalCaps& caps, GraphicsChoice choice);

}  // namespace host
