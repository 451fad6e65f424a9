// The window front-end: the card's monitor in a desktop window, and the PC keyboard from the
// window's keys. Built with SDL2 when it is found; otherwise start() always fails.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "pc/machine.hpp"

namespace host {

class DrawingTimer;
class DrawingRecord;

class WindowFrontEnd {
 public:
  // `drawing_timer`, when given, times the drawings whose progress the title tells; with
  // `drawing_record`, the mouse zooms into a finished drawing (host/drawing/zoom_box.hpp).
  explicit WindowFrontEnd(pc::Machine& machine, const DrawingTimer* drawing_timer = nullptr,
                          const DrawingRecord* drawing_record = nullptr);
  ~WindowFrontEnd();
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  // Opens the window, on the main thread; false, and nothing shown, when no display is reachable.
  bool start();
  // Shows the machine as it changes (at most at the display's refresh rate) and feeds its keyboard
  // until `done` becomes true (call wake() after setting it), the window is closed, SIGINT or SIGTERM
  // arrives, or the display is lost; in the last three cases it asks the machine to quit.
  void run(const std::atomic<bool>& done);
  // Wakes run() to look at `done`; safe from any thread.
  void wake();
  // What ends the process when the display goes away while the window runs (it must not return):
  // the display library's blocking calls cannot be left once the connection is dead. Set on the
  // main thread, after the program thread starts.
  void set_display_lost_action(std::function<void()> action);
  // Why run() ended: the display went away; the signal that ended it (0 for none).
  bool display_lost() const;
  int quit_signal() const;
  // Closes the window.
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
