// The web page's front-end: the card's monitor drawn for the page's canvas from the card's registers
// and memory, and the page's keys fed to the PC keyboard. The page calls it on its own thread. The
// program runs either on that thread too, handing the page its turn while it waits for a key or
// computes (suspended where it waits), so that the page never freezes; or, in a build with threads,
// on a thread of its own, as beside the Linux build's front-ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/drawing_progress.hpp"
#include "host/pictures/monitor_render.hpp"
#include "host/pictures/monitor_scaler.hpp"
#include "host/pictures/phosphor.hpp"
#include "host/common/host_keys.hpp"
#include "pc/machine.hpp"

namespace host {

class WebFrontEnd {
 public:
  // An input of the page beside its keys that types keys of its own (VELDRIX's zoom box), called on
  // the page's thread: it looks at the machine with the caption, keeps the user's keys typed while its
  // own are still to come, hands its keys to the keyboard (at each caption, and where the program
  // on the page's thread starts to wait for a key), and adds a label to the caption.
  class TypingInput {
   public:
    virtual void look(pc::DisplayState::Kind shown, DrawingProgress::State progress, bool waiting_for_key) = 0;
    virtual bool user_key(pc::Key key) = 0;  // true: kept, to be typed after its own
    virtual void feed(pc::Keyboard& keyboard, bool waiting_for_key) = 0;
    virtual const std::string& label() const = 0;

   protected:
    ~TypingInput() = default;
  };

  // `title` starts the caption ("VELDRIX"); the drawings' times come from `drawing_timer` where
  // there is one. The front-end is the one the page's calls reach.
  WebFrontEnd(pc::Machine& machine, std::string title, const DrawingTimer* drawing_timer = nullptr);
  ~WebFrontEnd();
  WebFrontEnd(const WebFrontEnd&) = delete;
  WebFrontEnd& operator=(const WebFrontEnd&) = delete;
  static WebFrontEnd* current();

  // Wires the machine before the program starts: the PC's 15-key type-ahead and, on the page's one
  // thread, key waits that wait for the page and drawings that give it its turn every few
  // milliseconds.
  void start();

  // The canvas's size in device pixels: the monitor fills it, drawn at that size.
  void set_canvas(int width, int height);
  // The canvas's pixels (RGBA, canvas_width() x canvas_height()) once the monitor has been drawn into
  // them where it changed since the last frame (all of it with `again`), area-averaged from its dots;
  // nullptr when nothing changed. drawn() is the rectangle of pixels painted.
  const uint8_t* frame(uint64_t now_ms, bool again);
  int canvas_width() const { return canvas_w_; }
  int canvas_height() const { return canvas_h_; }
  Rect drawn() const { return drawn_; }
  // Milliseconds until the picture or the caption changes by itself (the cursor's or blinking text's
  // phase, a notice's end), or -1 when nothing will change until the program or the page does. The
  // blinking rests, shown steadily, ten seconds after the screen or a key last changed.
  int64_t next_change_ms(uint64_t now_ms) const;
  // For the page's checks: the dots of the last frame drawn, one RGBA pixel each, frame_width() x
  // frame_height().
  const uint8_t* frame_dots();
  int frame_width() const { return frame_.width; }
  int frame_height() const { return frame_.height; }
  void set_phosphor(const Phosphor& phosphor) { phosphor_ = phosphor; }

  // A key pressed on the page, as its keyboard event names it (dom_keys.hpp), with the modifiers it
  // was typed with (Ctrl-C, Alt-X); true when it is the PC's key (the page then keeps it from the
  // browser). A held key repeats as the browser repeats it. The shift flags are not touched: they
  // follow the modifier keys themselves (set_modifiers), never a key's event, which may carry a Shift
  // that is no longer held by the time the program reads the key.
  bool key_press(std::string_view code, std::string_view key, const Modifiers& typed_with, bool repeat);
  // The modifier keys held, and the lock keys' state, whenever they change.
  void set_modifiers(const Modifiers& mods);

  // The caption: the title, what the typing input typed, then a notice while it lasts (a failed
  // file), else the drawing's progress.
  const std::string& caption(uint64_t now_ms);
  // A notice for the caption, shown for ten seconds.
  void notice(std::string text, uint64_t now_ms);

  // The text screen as the monitor shows it, 25 lines of 80 characters in UTF-8 (code page 437's
  // characters), or "" when it shows no text screen; for the page's checks and for copying.
  std::string screen_text() const;
  // The graphics page the card shows (page 0 or 1), its 32,768 bytes; for the page's checks.
  void copy_graphics_page(uint8_t* page) const;
  // Whether the program waits for a key, and whether the monitor shows the graphics page.
  bool waiting_for_key() const { return machine_.dos.waiting_for_key(); }
  bool graphics_shown() const { return machine_.card.display().kind == pc::DisplayState::Kind::graphics; }

  // The page asks the program to end (to start again): its next wait or poll ends it.
  void request_quit();
  // The same for the program of this module, whether or not it has made its front-end yet (on a
  // thread of its own it may still be starting): one that has not ends as soon as it starts.
  static void quit();

  // The page's typing input, for the run; nullptr for none.
  void set_typing_input(TypingInput* input) { typing_input_.store(input); }

 private:
#ifndef __EMSCRIPTEN_PTHREADS__
  void changed();
  void shift_poll(uint64_t polls);
#endif
  void give_key(pc::Key key);
  // Asks the page for a frame (from the program's thread), once until the page has drawn it.
  void ask_for_frame();

  pc::Machine& machine_;
  std::string title_;
  Phosphor phosphor_ = phosphor_green;
  Modifiers mods_;
  bool insert_on_ = false;

  MonitorFrame frame_, next_;
  SharpScaler scaler_;
  int canvas_w_ = 0, canvas_h_ = 0;
  std::vector<uint32_t> pixels_;  // the canvas's, 4 bytes R, G, B, A each
  std::vector<uint8_t> dots_rgba_;
  Rect drawn_;
  bool repaint_ = true;       // the whole canvas at the next frame (new size, new phosphor)
  uint64_t active_ms_ = 0;    // when the screen last changed or a key was pressed: blinking goes on
  std::atomic<bool> frame_asked_{false};  // the page has been asked for a frame and has not drawn it
  struct Shown {
    bool valid = false;
    uint64_t writes = 0;
    pc::DisplayState display;
    bool cursor_on = false, blink_on = false;
    uint32_t normal = 0;  // the phosphor it was painted in, by its normal colour
  } shown_;

#ifndef __EMSCRIPTEN_PTHREADS__
  double last_turn_ms_ = 0;  // when the page last had its turn during a computation
#endif

  DrawingProgress progress_;  // on the drawing timer
  std::size_t file_errors_seen_ = 0;
  std::string notice_;
  uint64_t notice_until_ms_ = 0;
  std::string caption_;
  std::atomic<TypingInput*> typing_input_{nullptr};  // set on the program's thread, used on the page's
};

}  // namespace host
