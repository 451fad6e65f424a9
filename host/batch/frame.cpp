#include "host/batch/frame.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <cstdio>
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

// The PNG file the request asks for, in its shape and at its scale, in its phosphor or black and
// white (at one pixel per dot, a DotsPng makes it from the page's own rows).
std::optional<std::vector<uint8_t>> picture_file(const std::vector<uint8_t>& page, const RenderRequest& r,
                                                 const TextChunks& texts, std::string& error) {
  const uint32_t lit = r.phosphor ? r.phosphor->rgb[1] : plain_white;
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

// show_info takes a "Fractal" chunk as the sign of a drawing, so that key must stay the same in
// both places.
TextChunks drawing_texts(const RenderRequest& r, const DrawingWindow& w, int frame, int frames) {
  const std::string kind = w.julia ? "julia" : "mandelbrot";
  // Paired by index with values; P and Q stand last so that the loop below can leave them out for
  // a Mandelbrot window by stopping at 4.
  const char* const names[] = {w.julia ? "Xmax" : "Pmax", w.julia ? "Xmin" : "Pmin", w.julia ? "Ymax" : "Qmax",
                               w.julia ? "Ymin" : "Qmin", "P", "Q"};
  const float values[] = {w.horizontal_max, w.horizontal_min, w.vertical_max, w.vertical_min, w.p, w.q};
  TextChunks texts = {{"Software", std::string("veldrix-render ") + program_version()},
                      {"Fractal", kind},
                      {"Iteration limit", std::to_string(w.iteration_limit)},
                      {"Modulus", std::to_string(w.modulus)}};
  for (int k = 0; k < (w.julia ? 6 : 4); ++k) texts.emplace_back(names[k], real_text(values[k]));
  if (frames > 1) texts.emplace_back("Frame", std::to_string(frame) + " of " + std::to_string(frames));
  // Built from the request, not from w, so all frames of a series carry the same command.
  texts.emplace_back("Command", render_command(r));
  return texts;
}

int render_frame(const RenderRequest& r, const DrawingWindow& window, const FrameOutputs& out, int frame, int frames,
                 fractal::PixelEngine& engine, const std::atomic<int>& stop_signal,
                 const FrameThreads& threads) {
  const auto status_for_signal = [&] { return 128 + stop_signal.load(); };
  std::string error;
  FileReplacement png_file, scr_file;
  // Readied on the program thread while the engine is at the drawing: the files opened (a file that
  // cannot be stops the drawing at once, and is told before anything else), the names and values.
  bool opened = false;
  std::string label;
  TextChunks texts;
  const auto ready = [&] {
    opened = (out.png.empty() || png_file.open(out.png, error)) && (out.scr.empty() || scr_file.open(out.scr, error));
    if (!opened) return;
    label = (frames > 1 ? "frame " + std::to_string(frame) + " of " + std::to_string(frames) + " " : "") +
            pc::printable_name(out.png.empty() ? out.scr : out.png);
    if (!out.png.empty()) texts = drawing_texts(r, window, frame, frames);
  };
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
  const auto plotted = [&](int pixels, uint64_t iterations) {
    if (!opened) return false;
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
  };
  const DrawingOutcome outcome = draw_window(window, engine, plotted, ready);
  sample.stop();
  figures = {outcome.columns, outcome.iterations, seconds()};
  if (!opened) {
    std::fprintf(stderr, "veldrix-render: %s\n", error.c_str());  // the names in it escaped already
    return 1;
  }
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

  // The files are made and synced in parts that the frame's threads take side by side: the screen
  // file encoded, written and synced; the picture packed band by band, and the thread that packs its
  // last band writes and syncs it. The two go to the disk together, and only then take their names.
  const uint32_t lit = r.phosphor ? r.phosphor->rgb[1] : plain_white;
  std::optional<DotsPng> dots;
  if (!out.png.empty() && !r.four_three && r.scale == 1) dots.emplace(outcome.page.data(), lit, texts);
  const int png_parts = out.png.empty() ? 0 : dots ? DotsPng::parts : 1;
  const int scr_parts = out.scr.empty() ? 0 : 1;
  std::atomic<int> png_parts_left{png_parts};
  std::string scr_error, png_error;
  bool png_made = true;
  const auto write_png = [&] {
    std::string why;
    const auto png = dots ? dots->file(why) : picture_file(outcome.page, r, texts, why);
    if (!png) {
      png_made = false;
      png_error = "cannot make the picture for \"" + out.png + "\": " + why;
    } else if (!png_file.write(*png, why) || !png_file.sync(why)) {
      png_error = why;
    }
  };
  const std::function<void(int)> part = [&](int k) {
    if (k < scr_parts) {
      // Left as it comes, so that only the pages written are ever made.
      const std::unique_ptr<uint8_t[]> bytes(new uint8_t[screenfile::max_file_size]);
      const std::size_t size = screenfile::encode(outcome.page.data(), outcome.page.size(), bytes.get());
      std::string why;
      if (!scr_file.write(bytes.get(), size, why) || !scr_file.sync(why)) scr_error = why;
      return;
    }
    if (dots) dots->pack(k - scr_parts);
    if (png_parts_left.fetch_sub(1, std::memory_order_acq_rel) == 1) write_png();
  };
  // The old files of the frames before, let go beside this one's files.
  std::vector<int> old_files;
  if (threads.held) old_files.swap(*threads.held);
  const int file_parts = scr_parts + png_parts;
  const int parts = file_parts + static_cast<int>(old_files.size());
  const std::function<void(int)> part_or_old = [&](int k) {
    if (k < file_parts)
      part(k);
    else
      ::close(old_files[static_cast<std::size_t>(k - file_parts)]);
  };
  if (threads.share)
    threads.share(parts, part_or_old);
  else
    for (int k = 0; k < parts; ++k) part_or_old(k);
  if (!scr_error.empty() || !png_error.empty()) {
    if (scr_error.empty() && !png_made)
      render_complaint(png_error);
    else
      std::fprintf(stderr, "veldrix-render: %s\n", (scr_error.empty() ? png_error : scr_error).c_str());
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
  // The old files that the new ones replaced are let go, and the file system frees their storage:
  // beside the next frame's files in a series; after the last drawing by the workers, which have
  // nothing left to do and end, letting go of them side by side as they leave while the program ends.
  if (frame == frames && threads.retire) {
    threads.retire({scr_file.take_replaced(), png_file.take_replaced()});
  } else if (threads.held) {
    for (FileReplacement* file : {&scr_file, &png_file})
      if (const int old = file->take_replaced(); old >= 0) threads.held->push_back(old);
  } else {
    scr_file.let_go();
    png_file.let_go();
  }
  if (stop_signal) return stopped();
  if (!r.quiet) std::fprintf(stderr, "%s\n", summary_line(label, figures).c_str());
  return 0;
}

}  // namespace host
