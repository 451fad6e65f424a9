// The command line of veldrix-render: the drawing's values, read exactly as VELDRIX reads typed
// answers, and the outputs and their look.
#pragma once

#include <optional>
#include <string>

#include "host/batch/drawing.hpp"
#include "host/drawing/answers.hpp"
#include "host/pictures/phosphor.hpp"
#include "host/batch/zoom_series.hpp"

namespace host {

// A file name with one frame-number conversion: "%d", "%4d" or "%04d" (width at most 9); "%%" is a
// percent sign. The number is put in by the program, never by handing the name to printf.
struct FramePattern {
  std::string before, after;
  int width = 0;
  bool zero_padded = false;
};
std::optional<FramePattern> parse_frame_pattern(const std::string& name, std::string& error);
std::string frame_file_name(const FramePattern& pattern, int number);

enum class RenderCommand { render, info, help, version };

struct RenderRequest {
  RenderCommand command = RenderCommand::render;
  DrawingWindow window;
  std::string png_path;  // -o; empty: no PNG
  std::string scr_path;  // --scr; empty: no screen file
  std::optional<Phosphor> phosphor;  // none: black and white
  std::string phosphor_name;
  bool four_three = false;  // --aspect 4:3
  int scale = 1;
  bool zoom = false;
  ZoomTarget zoom_to{0, 0, 0, 0};  // the last frame's window
  int frames = 0;
  bool quiet = false;
  std::string info_path;  // --info FILE.png
};

inline constexpr int max_scale = 8;
inline constexpr int max_frames = 100000;

// The request, or nothing with the reason in `error` (naming the argument at fault).
std::optional<RenderRequest> parse_render_arguments(int argc, const char* const* argv, std::string& error);

// The command line, for a POSIX shell, that run in the same folder writes the request's PNG
// pictures again, byte for byte: the values (the first window's, and the zoom's), -o and the look
// options. A series gives the series' command, which writes each of its frames again.
std::string render_command(const RenderRequest& request);

extern const char render_usage[];

}  // namespace host
