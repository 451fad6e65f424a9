// The windows of a zoom series. Along each axis the width (maximum minus minimum) changes by the
// same factor from one frame to the next, from the first window's width to the last's, and the
// centre moves in proportion to the change of width: the point that both windows put at the same
// place on the screen stays there throughout. With equal widths the centre moves in equal steps.
// Each frame's maximum and minimum are the centre plus and minus half the width, rounded to the
// nearest single as typing their exact value would round it; the first and last frames are the two
// windows exactly.
#pragma once

#include <string>

#include "host/batch/drawing.hpp"

namespace host {

// The last window's horizontal maximum and minimum, then its vertical ones.
struct ZoomTarget {
  float horizontal_max, horizontal_min, vertical_max, vertical_min;
};

// False, with the reason, when the windows cannot be joined: a width that is zero or not finite, or
// that changes sign (one window mirrored, the other not).
bool zoom_possible(const DrawingWindow& first, const ZoomTarget& last, std::string& error);

// Frame `index` (0 to frames - 1) of the series; the limits, the modulus and P, Q stay the first's.
DrawingWindow zoom_frame(const DrawingWindow& first, const ZoomTarget& last, int index, int frames);

}  // namespace host
