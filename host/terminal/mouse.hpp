// The terminal's mouse reports: xterm's button presses and releases (1000) and moves with a button
// held (1002), in the SGR form (1006). A terminal without them ignores the request.
#pragma once

namespace host {

inline constexpr char mouse_reports_enable[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
inline constexpr char mouse_reports_disable[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

}  // namespace host
