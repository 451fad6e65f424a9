// VELDRIX in a web page: the emulated PC with the page's files and the user's clock, shown and typed
// at through the page's front-end. When the program ends the page is told its status and what it
// had to say.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN_PTHREADS__
#include <pthread.h>
#endif

#include "engine/observed_pixel_engine.hpp"
#include "engine/threaded_pixel_engine.hpp"
#include "fractal/pixel_engine.hpp"
#include "host/common/drawing_timer.hpp"
#include "host/drawing/drawing_record.hpp"
#include "host/common/run_report.hpp"
#include "host/web/page_calls.hpp"
#include "host/web/page_clock.hpp"
#include "host/web/page_files.hpp"
#include "host/web/page_zoom.hpp"
#include "host/web/web_frontend.hpp"
#include "pc/machine.hpp"
#include "shell/shell.hpp"

int main() {
#ifdef __EMSCRIPTEN_PTHREADS__
  // On its own thread the program waits for keys in one wait, not in slices that look for a cancel.
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
#endif
  // On the page's one thread, the engine computes each run of pixels there, with the kernel's lanes,
  // when the drawing reaches it. A build with threads has the workers the page asks for (the page's
  // address can set their number, as VELDRIX_THREADS does on Linux), computing beside the program's
  // thread. Timed for the caption and recorded for the zoom box.
#ifdef __EMSCRIPTEN_PTHREADS__
  std::string error;
  const int workers = std::max(0, engine::worker_count(host::page::setting("VELDRIX_THREADS").c_str(), error));
#else
  const int workers = 0;
#endif
  static engine::ThreadedPixelEngine pixel_engine(workers);
  static host::DrawingTimer drawing_timer;
  static host::DrawingRecord drawing_record;
  static engine::ObservedPixelEngine timed_engine(pixel_engine, [](const fractal::EscapeParameters* begins) {
    const auto now = host::DrawingTimer::Clock::now();
    if (begins) {
      drawing_record.begin(*begins);
      drawing_timer.begin(now);
    } else {
      drawing_timer.end(now);
    }
  });
  fractal::install_pixel_engine(&timed_engine);

  // The machine and the front-end outlive main, so that the page still shows the last screen.
  static pc::Machine machine;
  // What a drawing has plotted is shown before its thread computes or waits for more pixels.
  pixel_engine.set_before_wait([] { machine.changes.publish(); });
  static host::PageTimeOfDay time_of_day;
  machine.clock.host = &time_of_day;
  static host::PageFiles files([](const std::string& name, const std::vector<uint8_t>& contents) {
    host::page::file_saved(name, contents.data(), contents.size());
  });
  machine.dos.host_files = &files;
  host::page::load_stored_files();

  static host::WebFrontEnd front_end(machine, "VELDRIX", &drawing_timer);
  static host::PageZoom zoom(drawing_record);
  front_end.set_typing_input(&zoom);
  front_end.start();
  const int status = pc::run_program(shell::main);
  host::page::program_ended(status, host::end_of_run_report(machine.dos.stderr_text, machine.dos.file_errors),
                            machine.dos.stdout_text);
  return status;
}
