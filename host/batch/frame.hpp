// One picture of veldrix-render: drawn, its files written whole or not at all, and what it tells on
// standard error (a bar that follows the columns on a terminal, the summary line, a failure).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "fractal/pixel_engine.hpp"
#include "host/batch/arguments.hpp"
#include "host/batch/drawing.hpp"
#include "host/pictures/render_png.hpp"

namespace host {

struct FrameOutputs {
  std::string png, scr;  // the files to write; either may be empty
};

// "veldrix-render: MESSAGE" on standard error, escaped so that no name in it can send control
// characters to the terminal.
void render_complaint(const std::string& message);

// The values of a drawing as its PNG picture's text chunks: the software, the fractal, the limits, the
// window (each value the shortest text that reads back as the same single), the frame of a series,
// and the command that writes the picture again (render_command).
TextChunks drawing_texts(const RenderRequest& request, const DrawingWindow& window, int frame, int frames);

// The threads that a frame's files may be made on besides the program's, between drawings: the
// engine's workers, say. Empty, the program thread makes them alone.
struct FrameThreads {
  SharedWork share;  // runs parts of the work side by side (see page_dots_png)
  // After the last drawing: lets them end, closing the descriptors given (-1 for none) as they leave.
  std::function<void(std::vector<int> descriptors)> retire;
  // Where the old files a frame replaced are held, to be let go beside the next frame's files.
  std::vector<int>* held = nullptr;
};

// Draws frame `frame` of `frames` and writes its files. 0 when done; 1 when a file cannot be written,
// 3 after an arithmetic exception, 128 + the signal once `stop_signal` (set by a signal handler) is
// set; nothing is then left half-written.
int render_frame(const RenderRequest& request, const DrawingWindow& window, const FrameOutputs& out, int frame,
                 int frames, fractal::PixelEngine& engine, const std::atomic<int>& stop_signal,
                 const FrameThreads& threads = {});

}  // namespace host
