// How the monochrome monitor shows a text cell's attribute.
#pragma once

#include <cstdint>

namespace host {

struct CellLook {
  bool visible = true;     // false for the non-display attributes (00h, 08h, 80h, 88h)
  bool reverse = false;    // dark on lit (70h)
  bool underline = false;  // foreground 1 (01h, 09h, 81h, 89h)
  bool bright = false;     // intensity bit 3 (and bit 7 of a reverse cell while blinking is off)
  bool blink = false;      // bit 7 while blinking is enabled
};

constexpr CellLook look_of(uint8_t attr, bool blink_enabled) {
  CellLook look;
  const uint8_t colours = attr & 0x77;
  look.blink = blink_enabled && (attr & 0x80);
  if (colours == 0x00) {
    look.visible = false;
  } else if (colours == 0x70) {
    look.reverse = true;
    look.bright = !blink_enabled && (attr & 0x80);
  } else {
    look.underline = (attr & 0x07) == 0x01;
    look.bright = (attr & 0x08) != 0;
  }
  return look;
}

}  // namespace host
