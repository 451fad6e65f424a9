// Painting the monitor into the window: the picture drawn again only when the card or a blink phase
// changed, and only the changed dots sent to the display.
#include <utility>

#include "host/window/frontend_sdl.hpp"

namespace host {

// The picture drawn again if it changed since it was last drawn.
void WindowFrontEnd::Impl::show_picture(uint64_t now_ms) {
  // What the picture depends on: the card's state and memory, and the two blink phases.
  const pc::DisplayState display = machine.card.display();
  const uint64_t writes = machine.card.shown_memory_writes();
  const bool cursor_on = cursor_phase_on(now_ms), blink_on = blink_phase_on(now_ms);
  const bool card_same = shown.valid && writes == shown.writes && display == shown.display &&
                         (!frame.text_blinks || blink_on == shown.blink_on);
  const bool cursor_same = !frame.cursor_blinks || cursor_on == shown.cursor_on;
  // The zoom box's outline, moved: the dots it left and takes are painted again.
  const Rect box_changed = box_change();
  if (!redraw && card_same && cursor_same) {
    if (box_changed.w > 0) draw(box_changed);
    return;
  }
  shown = Shown{true, writes, display, cursor_on, blink_on};
  Rect changed;
  // A blink of the cursor alone: its cell is all that changes.
  if (!redraw && card_same && redraw_cursor_cell(machine, cursor_on, blink_on, frame, changed)) {
    draw(changed);
    return;
  }
  render_monitor(machine, cursor_on, blink_on, next);
  const bool same_size = next.width == frame.width && next.height == frame.height;
  if (!same_size) redraw = true;
  changed = redraw ? Rect{0, 0, next.width, next.height} : changed_dots(frame, next);
  if (box_changed.w > 0 && !redraw) changed = united(changed, box_changed);
  std::swap(frame, next);
  // An unchanged picture is not drawn again: the window keeps showing it.
  if (redraw || changed.w > 0) draw(changed);
}

// Paints the dots `changed` of `frame` (all of the window after a change of size), and shows them.
void WindowFrontEnd::Impl::draw(Rect changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  if (!canvas || canvas->w != surface->w || canvas->h != surface->h) {
    if (canvas) SDL_FreeSurface(canvas);
    canvas = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    if (!canvas) return;
    redraw = true;
  }
  const Rect picture = picture_rect(canvas->w, canvas->h);
  if (!scaler.matches(frame.width, frame.height, picture)) {
    scaler.set(frame.width, frame.height, picture);
    redraw = true;
  }
  auto* pixels = static_cast<uint32_t*>(canvas->pixels);
  const int pitch = canvas->pitch / 4;
  Rect area;
  if (redraw) {
    SDL_FillRect(canvas, nullptr, 0);  // the bars beside or above the 4:3 picture
    area = Rect{0, 0, canvas->w, canvas->h};
    scaler.paint(frame, phosphor, picture, pixels, pitch);
  } else {
    area = scaler.pixels_of(changed);
    if (area.w <= 0) return;
    scaler.paint(frame, phosphor, area, pixels, pitch);
  }
  paint_box(area, pixels, pitch);
  redraw = false;
  SDL_Rect r{area.x, area.y, area.w, area.h};
  SDL_BlitSurface(canvas, &r, surface, &r);
  SDL_UpdateWindowSurfaceRects(window, &r, 1);
}

}  // namespace host
