// veldrix-render: VELDRIX's drawings from the command line. The values are read as VELDRIX reads
// typed answers, the pixels come from the same kernel and engine, and the page is plotted as the
// drawing plots it, so the screen file is the one VELDRIX saves; PNG pictures carry the values.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/threaded_pixel_engine.hpp"
#include "fractal/kernel_choice.hpp"
#include "fractal/pixel_engine.hpp"
#include "host/files/replacing_file.hpp"
#include "host/batch/arguments.hpp"
#include "host/batch/frame.hpp"
#include "host/batch/info.hpp"
#include "host/batch/zoom_series.hpp"
#include "host/common/command_line.hpp"
#include "host/common/stopped_time.hpp"
#include "pc/machine.hpp"

namespace {

// An atomic, not a volatile sig_atomic_t: the handler runs on whichever thread the signal finds,
// often one of the engine's workers, while the program thread reads it.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");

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

// The kernel the engine computes with, from VELDRIX_KERNEL as VELDRIX reads it.
bool choose_kernel(std::string& error) { return fractal::choose_kernel(std::getenv("VELDRIX_KERNEL"), error); }

int status_for_signal() { return 128 + stop_signal.load(); }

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
    host::render_complaint(error);
    std::fputs(host::render_usage, stderr);
    return 2;
  }
  const host::RenderRequest& r = *request;
  switch (r.command) {
    case host::RenderCommand::help:
      std::fputs(host::render_usage, stdout);
      return host::flushed_standard_output("veldrix-render", 1);
    case host::RenderCommand::version:
      host::print_version("veldrix-render");
      return host::flushed_standard_output("veldrix-render", 1);
    case host::RenderCommand::info: {
      const int status = host::show_info(r.info_path);
      const int written = host::flushed_standard_output("veldrix-render", 1);
      return status != 0 ? status : written;
    }
    case host::RenderCommand::render: break;
  }

  const int workers = engine::worker_count(std::getenv("VELDRIX_THREADS"), error);
  if (workers < 0) {
    host::render_complaint(error);
    return 2;
  }
  if (!choose_kernel(error)) {
    host::render_complaint(error);
    return 2;
  }
  catch_stop_signals();
  host::count_stops_by_job_control();  // a drawing's time leaves out the time stopped by Ctrl-Z
  // Past a file size limit, or with the reader of a FIFO gone, a write fails and is told, and the
  // unfinished file is taken away; the process is not ended with the file half written.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // Any other signal that ends the process takes the unfinished files away first.
  host::remove_unfinished_files_on_fatal_signals();

  // The engine lasts as long as the process and is never taken down: its workers, parked between
  // drawings, end with the process, sooner than when each is woken and joined one after another.
  static engine::ThreadedPixelEngine* const threaded = workers > 0 ? new engine::ThreadedPixelEngine(workers) : nullptr;
  if (threaded) threaded->start();  // they come up while the machine is made
  fractal::PixelEngine& engine = threaded ? *threaded : fractal::pixel_engine();
  host::FrameThreads threads;
  std::vector<int> held;  // a frame's old files, let go beside the next frame's
  if (threaded) {
    threads.held = &held;
    threads.share = [](int count, const std::function<void(int)>& part) { threaded->share(count, part); };
    threads.retire = [](std::vector<int> descriptors) {
      const auto count = static_cast<int>(descriptors.size());
      threaded->retire(
          [descriptors = std::move(descriptors)](int k) {
            if (descriptors[static_cast<std::size_t>(k)] >= 0) ::close(descriptors[static_cast<std::size_t>(k)]);
          },
          count);
    };
  }
  pc::Machine machine;  // its page 0 is where the pictures are plotted

  if (!r.zoom)
    return end_for(
        host::render_frame(r, r.window, host::FrameOutputs{r.png_path, r.scr_path}, 1, 1, engine, stop_signal, threads));
  std::optional<host::FramePattern> png_names, scr_names;
  if (!r.png_path.empty()) png_names = host::parse_frame_pattern(r.png_path, error);
  if (!r.scr_path.empty()) scr_names = host::parse_frame_pattern(r.scr_path, error);
  for (int k = 0; k < r.frames; ++k) {
    host::FrameOutputs out;
    if (png_names) out.png = host::frame_file_name(*png_names, k + 1);
    if (scr_names) out.scr = host::frame_file_name(*scr_names, k + 1);
    const int status = host::render_frame(r, host::zoom_frame(r.window, r.zoom_to, k, r.frames), out, k + 1, r.frames,
                                          engine, stop_signal, threads);
    if (status != 0) return end_for(status);
  }
  return 0;
}
