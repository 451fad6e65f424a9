#include "host/batch/frame.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <tuple>
#include <utility>

#include "host/batch/progress.hpp"
#include "host/batch/work_sample.hpp"
#include "host/common/command_line.hpp"
#include "host/common/stopped_time.hpp"
#include "host/files/file_replacement.hpp"
#include "pc/printable_name.hpp"
#include "screenfile/codec.hpp"

namespace host {

namespace {

// The PNG file the request asks for: its shape, its scale, its phosphor or black and white. At one
// pixel per dot the page's own rows make it.
std::optional<std::vector<uint8_t>> picture_file(const std::vector<uint8_t>& page, const RenderRequest& r,
                                                 const TextChunks& texts, std::string& error) {
  const uint32_t lit = r.phosphor ? r.phosphor->rgb[1] : plain_white;
  if (!r.four_three && r.scale == 1) return page_dots_png(page.data(), lit, texts, error);
  const PictureShape shape = r.four_three ? PictureShape::monitor : PictureShape::dots;
  return picture_png(picture_of_page(page.data(), shape, r.scale, lit), texts, error);
}

// What a stop leaves: the files of this picture written whole before it, those not written, and
// the frames after it in a series, never written.
std::string stop_outcome(const FrameOutputs& out, bool scr_written, bool png_written, int frame, int frames) {
  std::string written, unwritten;
  for (const auto& [name, done] : {std::pair{&out.png, png_written}, std::pair{&out.scr, scr_written}}) {
    if (name->empty()) continue;
    std::string& list = done ? written : unwritten;
    list += (list.empty() ? "" : " and ") + pc::quoted_name(*name);
  }
  const char* rest = frame >= frames ? "" : frame + 1 == frames ? "the last frame" : "the frames after it";
  std::string said = written.empty() ? "" : written + " written";
  if (!unwritten.empty()) {
    said += (said.empty() ? "" : ", ") + unwritten + " not written";
    if (*rest) said += std::string(", nor ") + rest;
  } else if (*rest) {
    said += std::string("; ") + rest + " not written";
  }
  return said;
}

}  // namespace

void render_complaint(const std::string& message) {
  std::fprintf(stderr, "veldrix-render: %s\n", pc::printable_name(message).c_str());
}

TextChunks drawing_texts(const RenderRequest& r, const DrawingWindow& w, int frame, int frames) {
  const std::string kind = w.julia ? "julia" : "mandelbrot";
  const char* const names[] = {w.julia ? "Xmax" : "Pmax", w.julia ? "Xmin" : "Pmin", w.julia ? "Ymax" : "Qmax",
                               w.julia ? "Ymin" : "Qmin", "P", "Q"};
  const float values[] = {w.horizontal_max, w.horizontal_min, w.vertical_max, w.vertical_min, w.p, w.q};
  TextChunks texts = {{"Software", std::string("veldrix-render ") + program_version()},
                      {"Fractal", kind},
                      {"Iteration limit", std::to_string(w.iteration_limit)},
                      {"Modulus", std::to_string(w.modulus)}};
  for (int k = 0; k < (w.julia ? 6 : 4); ++k) texts.emplace_back(names[k], real_text(values[k]));
  if (frames > 1) texts.emplace_back("Frame", std::to_string(frame) + " of " + std::to_string(frames));
  texts.emplace_back("Command", render_command(r));
  return texts;
}

int render_frame(const RenderRequest& r, const DrawingWindow& window, const FrameOutputs& out, int frame, int frames,
                 fractal::PixelEngine& engine, const volatile std::sig_atomic_t& stop_signal) {
  const auto status_for_signal = [&] { return 128 + static_cast<int>(stop_signal); };
  std::string error;
  FileReplacement png_file, scr_file;
  if ((!out.png.empty() && !png_file.open(out.png, error)) || (!out.scr.empty() && !scr_file.open(out.scr, error))) {
    std::fprintf(stderr, "veldrix-render: %s\n", error.c_str());  // the names in it escaped already
    return 1;
  }
  const std::string label = (frames > 1 ? "frame " + std::to_string(frame) + " of " + std::to_string(frames) + " " : "") +
                            pc::printable_name(out.png.empty() ? out.scr : out.png);
  const bool bar = !r.quiet && isatty(STDERR_FILENO);
  // The drawing's time, less what the process spends stopped by Ctrl-Z meanwhile.
  const auto start = StoppedClock::now();
  const auto stopped_before = time_stopped();
  const auto seconds = [&] {
    return std::chrono::duration<double>(StoppedClock::now() - start - (time_stopped() - stopped_before)).count();
  };
  double shown = -1.0;
  ProgressFigures figures;
  TimeLeft time_left;
  // The time left is told from a sample of the whole picture's work, computed beside the drawing.
  WorkSample sample;
  if (bar) sample.start(fractal::drawing_parameters(window, 0).parameters);
  const DrawingOutcome outcome = draw_window(window, engine, [&](int pixels, uint64_t iterations) {
    if (bar) {
      const double now = seconds();
      const double left = time_left.update(pixels, iterations, now, sample.work());
      const int columns = pixels / 348;
      if (now - shown >= 0.1 || columns == 720) {
        shown = now;
        figures = {columns, iterations, now, left};
        std::fprintf(stderr, "\r%s\033[K", progress_line(label, figures).c_str());
      }
    }
    return stop_signal == 0;
  });
  sample.stop();
  figures = {outcome.columns, outcome.iterations, seconds()};
  if (bar) std::fputs("\r\033[K", stderr);

  if (outcome.end == DrawingEnd::exception) {
    std::fprintf(stderr, "Floating point error: %s\n", exception_cause(outcome.exception));
    return 3;
  }
  const std::string in_frame = frames > 1 ? " in frame " + std::to_string(frame) + " of " + std::to_string(frames) : "";
  if (outcome.end == DrawingEnd::stopped || stop_signal) {
    std::fprintf(stderr, "veldrix-render: stopped%s after %d of 720 columns; %s\n", in_frame.c_str(), outcome.columns,
                 stop_outcome(out, false, false, frame, frames).c_str());
    return status_for_signal();
  }
  // A signal from here on ends the run at the next file: those renamed already stay, whole; the
  // others keep their old files.
  bool scr_written = false, png_written = false;
  const auto stopped = [&] {
    std::fprintf(stderr, "veldrix-render: stopped%s; %s\n", in_frame.c_str(),
                 stop_outcome(out, scr_written, png_written, frame, frames).c_str());
    return status_for_signal();
  };

  // The screen file goes to the disk on a thread of its own while the picture is made and written:
  // the two are then synced side by side, and the file system commits them together.
  std::string scr_sync_error;
  bool scr_synced = true;
  std::jthread scr_sync;
  if (!out.scr.empty()) {
    std::vector<uint8_t> bytes(screenfile::max_file_size);
    bytes.resize(screenfile::encode(outcome.page.data(), outcome.page.size(), bytes.data()));
    if (!scr_file.write(bytes, error)) {
      std::fprintf(stderr, "veldrix-render: %s\n", error.c_str());
      return 1;
    }
    scr_sync = std::jthread([&] { scr_synced = scr_file.sync(scr_sync_error); });
  }
  if (!out.png.empty()) {
    const auto png = picture_file(outcome.page, r, drawing_texts(r, window, frame, frames), error);
    if (!png) {
      render_complaint("cannot make the picture for \"" + out.png + "\": " + error);
      return 1;
    }
    if (!png_file.write(*png, error) || !png_file.sync(error)) {
      std::fprintf(stderr, "veldrix-render: %s\n", error.c_str());
      return 1;
    }
  }
  if (scr_sync.joinable()) scr_sync.join();
  if (!scr_synced) {
    std::fprintf(stderr, "veldrix-render: %s\n", scr_sync_error.c_str());
    return 1;
  }
  for (auto [file, name, written] :
       {std::tuple{&scr_file, &out.scr, &scr_written}, std::tuple{&png_file, &out.png, &png_written}}) {
    if (name->empty()) continue;
    if (stop_signal) return stopped();
    if (!file->commit(error)) {
      std::fprintf(stderr, "veldrix-render: %s\n", error.c_str());
      return 1;
    }
    *written = true;
  }
  if (stop_signal) return stopped();
  if (!r.quiet) std::fprintf(stderr, "%s\n", summary_line(label, figures).c_str());
  return 0;
}

}  // namespace host
