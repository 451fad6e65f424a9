// The SDL window front-end's own state, shared by the files that each do one of its jobs: the life
// and loop of the window (frontend_sdl.cpp), its wait, events and keys, full screen, painting,
// title and screenshots.
#pragma once

#include <SDL.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/common/drawing_progress.hpp"
#include "host/drawing/zoom_box.hpp"
#include "host/pictures/monitor_geometry.hpp"
#include "host/pictures/monitor_picture.hpp"
#include "host/pictures/monitor_render.hpp"
#include "host/pictures/monitor_scaler.hpp"
#include "host/pictures/phosphor.hpp"
#include "host/window/frontend.hpp"

namespace host {

inline constexpr const char* window_title = "VELDRIX";

struct WindowFrontEnd::Impl {
  Impl(pc::Machine& m, const DrawingTimer* drawing_timer, const DrawingRecord* drawing_record)
      : machine(m), progress(drawing_timer) {
    if (drawing_record) zoom.emplace(*drawing_record);
  }
  bool open();
  void close();
  void handle(const SDL_Event& e);
  void key_down(const SDL_KeyboardEvent& k);
  void wait(int timeout_ms);
  void look(uint64_t now_ms);
  void show_picture(uint64_t now_ms);
  void draw(Rect changed);
  // The BIOS shift flags follow the keys held now, at every key event and every look.
  void update_shift_flags();
  void screenshot();
  void update_status(uint64_t now_ms);
  void set_notice(std::string text, uint64_t now_ms, uint64_t duration_ms);
  void update_title(uint64_t now_ms);
  int next_timed_change(uint64_t now_ms) const;
  void toggle_fullscreen();
  bool window_manager_runs() const;
  // The zoom box (zoom.cpp): the mouse's buttons and moves on the picture, the keys typed meanwhile,
  // and the box's outline painted over the picture's pixels (never into the card's memory).
  void mouse_button(const SDL_MouseButtonEvent& b, bool down);
  void mouse_motion(const SDL_MouseMotionEvent& m);
  std::optional<Dot> dot_under(int x, int y, bool beside_too) const;
  void give_key(pc::Key key);
  void look_at_zoom(const DrawingProgress::Report& report);
  Rect box_change();
  void paint_box(Rect area, uint32_t* pixels, int pitch) const;

  pc::Machine& machine;
  Phosphor phosphor = phosphor_green;
  PictureShape shot_shape = PictureShape::dots;
  SDL_Window* window = nullptr;
  // The window's pixels are painted here and sent to the display only where they changed: the
  // library's renderer would repaint the whole window for a blink of the cursor.
  SDL_Surface* canvas = nullptr;  // 0xRRGGBB, the window's size
  SharpScaler scaler;
  MonitorFrame frame;  // what the window shows
  MonitorFrame next;
  // What `frame` was drawn from: a look that finds the same draws nothing.
  struct Shown {
    bool valid = false;
    uint64_t writes = 0;
    pc::DisplayState display;
    bool cursor_on = false, blink_on = false;
  } shown;
  bool redraw = true;  // the window needs drawing whatever the picture
  bool sdl_started = false;
  bool closed = false;
  bool suppress_text = false;  // the last key press gave its own key: drop the text it also types
  bool insert_on = false;
  bool signals_set = false;
  struct sigaction old_int {}, old_term {};
  int x11_fd = -1;  // the X connection, waited on directly; -1: SDL's own wait serves
  Rect windowed{0, 0, 0, 0};    // the window's place before full screen
  bool own_fullscreen = false;  // the window covers the screen itself, for want of a window manager
  // The title: "VELDRIX", then a notice (a screenshot, a failed file) while it lasts, else the
  // drawing's progress.
  std::string title = window_title;
  std::string notice;
  uint64_t notice_until_ms = 0;
  std::size_t file_errors_seen = 0;
  DrawingProgress progress;
  std::string progress_text;
  std::optional<ZoomBox> zoom;       // with a record of the drawings
  std::optional<DotBox> shown_box;   // the box outlined in the window now
  bool zoom_keys_left = false;       // the zoom has keys to type still: look again soon
  uint64_t frame_ms = 16;
};

}  // namespace host
