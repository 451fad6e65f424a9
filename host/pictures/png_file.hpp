// Saving what the monitor shows as a PNG image.
#pragma once

#include <cstdio>
#include <string>

#include "host/pictures/monitor_picture.hpp"
#include "host/pictures/monitor_render.hpp"
#include "host/pictures/phosphor.hpp"

namespace host {

// The frame in the phosphor's colours, one pixel per dot.
RgbPicture frame_picture(const MonitorFrame& frame, const Phosphor& phosphor);

// Writes the frame in the phosphor's colours to an open file: one image pixel per dot, marked with
// the monitor's dot aspect, or the 4:3 picture the monitor shows. False, with the reason in `error`,
// when the image cannot be written.
bool write_png(std::FILE* file, const MonitorFrame& frame, const Phosphor& phosphor, std::string& error,
               PictureShape shape = PictureShape::dots);

// Saves the frame as veldrix-NNN.png in the current directory, with the first number not taken.
// The file name, or empty with the reason in `error`.
std::string save_screenshot(const MonitorFrame& frame, const Phosphor& phosphor, PictureShape shape,
                            std::string& error);

}  // namespace host
