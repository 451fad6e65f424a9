// veldrix-render: VELDRIX's drawings from the command line. The values are read as VELDRIX reads
// typed answers, the pixels come from the same kernel and engine, and the page is plotted as the
// drawing plots it, so the screen file is the one VELDRIX saves; PNG pictures carry the values.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/threaded_pixel_engine.hpp"
#include "fractal/kernel_choice.hpp"
#include "fractal/pixel_engine.hpp"
#include "host/batch/drawing.hpp"
#include "host/files/file_replacement.hpp"
#include "host/files/replacing_file.hpp"
#include "host/batch/arguments.hpp"
#include "host/pictures/render_png.hpp"
#include "host/batch/progress.hpp"
#include "host/batch/zoom_series.hpp"
#include "pc/machine.hpp"
#include "pc/printable_name.hpp"
#include "screenfile/codec.hpp"
#include "shell/number_text.hpp"

#ifndef VELDRIX_VERSION
#define VELDRIX_VERSION "unknown"
#endif

namespace {

volatile std::sig_atomic_t stop_signal = 0;

// A message on standard error, its names and arguments escaped so that none can send control
// characters to the terminal.
void complain(const std::string& message) {
  std::fprintf(stderr, "veldrix-render: %s\n", pc::printable_name(message).c_str());
}

extern "C" void on_stop_signal(int signal) { stop_signal = signal; }

// A signal that the process was started with ignored (by nohup, say) stays ignored.
void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

// The shortest text that reads back, as a typed answer, as the same single.
std::string real_text(float v) {
  if (v != v) return "nan";
  if (v == HUGE_VALF) return "1e39";
  if (v == -HUGE_VALF) return "-1e39";
  char s[40];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(s, sizeof s, "%.*g", digits, static_cast<double>(v));
    if (shell::real_from_text(s, static_cast<int>(std::string(s).size())) == v) break;
  }
  return s;
}

host::TextChunks drawing_texts(const host::DrawingWindow& w, int frame, int frames) {
  const std::string kind = w.julia ? "julia" : "mandelbrot";
  const char* const names[] = {w.julia ? "Xmax" : "Pmax", w.julia ? "Xmin" : "Pmin", w.julia ? "Ymax" : "Qmax",
                               w.julia ? "Ymin" : "Qmin", "P", "Q"};
  const float values[] = {w.horizontal_max, w.horizontal_min, w.vertical_max, w.vertical_min, w.p, w.q};
  host::TextChunks texts = {{"Software", std::string("veldrix-render ") + VELDRIX_VERSION},
                            {"Fractal", kind},
                            {"Iteration limit", std::to_string(w.iteration_limit)},
                            {"Modulus", std::to_string(w.modulus)}};
  std::string command = "veldrix-render " + kind + " " + std::to_string(w.iteration_limit) + " " +
                        std::to_string(w.modulus);
  for (int k = 0; k < (w.julia ? 6 : 4); ++k) {
    texts.emplace_back(names[k], real_text(values[k]));
    command += ' ';
    command += real_text(values[k]);
  }
  if (frames > 1) texts.emplace_back("Frame", std::to_string(frame) + " of " + std::to_string(frames));
  texts.emplace_back("Command", command);
  return texts;
}

int show_info(const std::string& path) {
  std::string error;
  auto texts = host::read_png_texts(path.c_str(), error);
  if (!texts) {
    complain(error);
    return 1;
  }
  // The chunks are the picture's, whoever made it: shown escaped.
  bool drawing = false;
  for (const auto& [key, text] : *texts) {
    std::printf("%s: %s\n", pc::printable_name(key).c_str(), pc::printable_name(text).c_str());
    drawing = drawing || key == "Fractal";
  }
  if (!drawing) {
    complain(path + ": no drawing values in this picture");
    return 1;
  }
  return 0;
}

// The kernel the engine computes with. VELDRIX_KERNEL, once there is a choice of kernels, is read
// here as VELDRIX reads it; until then every drawing uses the kernels the engine has.
bool choose_kernel(std::string& error) { return fractal::choose_kernel(std::getenv("VELDRIX_KERNEL"), error); }

struct Outputs {
  std::string png, scr;
};

// The PNG picture the request asks for: its shape, its scale, its phosphor or black and white.
host::PagePicture page_picture(const std::vector<uint8_t>& page, const host::RenderRequest& r) {
  return host::picture_of_page(page.data(), r.four_three ? host::PictureShape::monitor : host::PictureShape::dots,
                               r.scale, r.phosphor ? r.phosphor->rgb[1] : host::plain_white);
}

int status_for_signal() { return 128 + static_cast<int>(stop_signal); }

// Draws one picture and writes its files. 0, or the program's exit status.
int render_one(const host::RenderRequest& r, const host::DrawingWindow& window, const Outputs& out, int frame,
               int frames, fractal::PixelEngine& engine) {
  std::string error;
  host::FileReplacement png_file, scr_file;
  if ((!out.png.empty() && !png_file.open(out.png, error)) || (!out.scr.empty() && !scr_file.open(out.scr, error))) {
    std::fprintf(stderr, "veldrix-render: %s\n", error.c_str());  // the names in it escaped already
    return 1;
  }
  const std::string label = (frames > 1 ? "frame " + std::to_string(frame) + " of " + std::to_string(frames) + " " : "") +
                            pc::printable_name(out.png.empty() ? out.scr : out.png);
  const bool bar = !r.quiet && isatty(STDERR_FILENO);
  const auto start = std::chrono::steady_clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  double shown = -1.0;
  host::ProgressFigures figures;
  const host::DrawingOutcome outcome = host::draw_window(window, engine, [&](int columns, uint64_t iterations) {
    if (bar) {
      const double now = seconds();
      if (now - shown >= 0.1 || columns == 720) {
        shown = now;
        figures = {columns, iterations, now};
        std::fprintf(stderr, "\r%s\033[K", host::progress_line(label, figures).c_str());
      }
    }
    return stop_signal == 0;
  });
  figures = {outcome.columns, outcome.iterations, seconds()};
  if (bar) std::fputs("\r\033[K", stderr);

  if (outcome.end == host::DrawingEnd::exception) {
    std::fprintf(stderr, "Floating point error: %s\n", host::exception_cause(outcome.exception));
    return 3;
  }
  if (outcome.end == host::DrawingEnd::stopped || stop_signal) {
    std::fprintf(stderr, "veldrix-render: stopped after %d of 720 columns; %s not written\n", outcome.columns,
                 label.c_str());
    return status_for_signal();
  }

  if (!out.scr.empty()) {
    std::vector<uint8_t> bytes(screenfile::max_file_size);
    bytes.resize(screenfile::encode(outcome.page.data(), outcome.page.size(), bytes.data()));
    if (!scr_file.write(bytes, error)) {
      std::fprintf(stderr, "veldrix-render: %s\n", error.c_str());
      return 1;
    }
  }
  if (!out.png.empty()) {
    const auto png = host::picture_png(page_picture(outcome.page, r), drawing_texts(window, frame, frames), error);
    if (!png) {
      complain("cannot make the picture for " + out.png + ": " + error);
      return 1;
    }
    if (!png_file.write(*png, error)) {
      std::fprintf(stderr, "veldrix-render: %s\n", error.c_str());
      return 1;
    }
  }
  if (stop_signal) {
    std::fprintf(stderr, "veldrix-render: stopped; %s not written\n", label.c_str());
    return status_for_signal();
  }
  if ((!out.scr.empty() && !scr_file.commit(error)) || (!out.png.empty() && !png_file.commit(error))) {
    std::fprintf(stderr, "veldrix-render: %s\n", error.c_str());
    return 1;
  }
  if (!r.quiet) std::fprintf(stderr, "%s\n", host::summary_line(label, figures).c_str());
  return 0;
}

// A drawing stopped by a signal ends the process by that signal, once nothing is left half-written,
// so that a calling shell sees the interruption and stops too.
int end_for(int status) {
  if (stop_signal && status == status_for_signal()) {
    std::signal(stop_signal, SIG_DFL);
    std::raise(stop_signal);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto request = host::parse_render_arguments(argc, argv, error);
  if (!request) {
    complain(error);
    std::fputs(host::render_usage, stderr);
    return 2;
  }
  const host::RenderRequest& r = *request;
  switch (r.command) {
    case host::RenderCommand::help: std::fputs(host::render_usage, stdout); return 0;
    case host::RenderCommand::version: std::printf("veldrix-render %s\n", VELDRIX_VERSION); return 0;
    case host::RenderCommand::info: return show_info(r.info_path);
    case host::RenderCommand::render: break;
  }

  const int workers = engine::worker_count(std::getenv("VELDRIX_THREADS"), error);
  if (workers < 0) {
    complain(error);
    return 2;
  }
  if (!choose_kernel(error)) {
    complain(error);
    return 2;
  }
  catch_stop_signals();
  // Past a file size limit, or with the reader of a FIFO gone, a write fails and is told, and the
  // unfinished file is taken away; the process is not ended with the file half written.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // Any other signal that ends the process takes the unfinished files away first.
  host::remove_unfinished_files_on_fatal_signals();

  std::unique_ptr<engine::ThreadedPixelEngine> threaded;
  if (workers > 0) threaded = std::make_unique<engine::ThreadedPixelEngine>(workers);
  fractal::PixelEngine& engine = threaded ? *threaded : fractal::pixel_engine();
  pc::Machine machine;  // its page 0 is where the pictures are plotted

  if (!r.zoom) return end_for(render_one(r, r.window, Outputs{r.png_path, r.scr_path}, 1, 1, engine));
  std::optional<host::FramePattern> png_names, scr_names;
  if (!r.png_path.empty()) png_names = host::parse_frame_pattern(r.png_path, error);
  if (!r.scr_path.empty()) scr_names = host::parse_frame_pattern(r.scr_path, error);
  for (int k = 0; k < r.frames; ++k) {
    Outputs out;
    if (png_names) out.png = host::frame_file_name(*png_names, k + 1);
    if (scr_names) out.scr = host::frame_file_name(*scr_names, k + 1);
    const int status = render_one(r, host::zoom_frame(r.window, r.zoom_to, k, r.frames), out, k + 1, r.frames, engine);
    if (status != 0) return end_for(status);
  }
  return 0;
}
