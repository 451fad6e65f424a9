// The zoom box in the window: the left button dragged over a finished picture draws the box and its
// release types the box's window; the right button zooms out; the mouse's back button goes back.
// The outline is painted over the window's pixels only: the card's picture, and the screenshots
// taken of it, stay as they are.
#include <algorithm>

#include "host/window/frontend_sdl.hpp"

namespace host {

namespace {

Rect dots_rect(const std::optional<DotBox>& box) {
  if (!box) return Rect{};
  return Rect{box->left, box->top, box->right - box->left + 1, box->bottom - box->top + 1};
}

}  // namespace

// The dot under a point of the window (in the window's coordinates, which a high-density display
// scales to its pixels); none outside the picture unless `beside_too`.
std::optional<Dot> WindowFrontEnd::Impl::dot_under(int x, int y, bool beside_too) const {
  if (!canvas || frame.width <= 0 || frame.height <= 0) return std::nullopt;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (w <= 0 || h <= 0) return std::nullopt;
  const int px = static_cast<int>(static_cast<long>(x) * canvas->w / w);
  const int py = static_cast<int>(static_cast<long>(y) * canvas->h / h);
  const Rect picture = picture_rect(canvas->w, canvas->h);
  if (!beside_too && !inside(picture, px, py)) return std::nullopt;
  return dot_at(picture, frame.width, frame.height, px, py);
}

void WindowFrontEnd::Impl::mouse_button(const SDL_MouseButtonEvent& b, bool down) {
  if (!zoom) return;
  switch (b.button) {
    case SDL_BUTTON_LEFT:
      if (down) {
        if (const auto dot = dot_under(b.x, b.y, false)) zoom->press(dot->x, dot->y);
      } else if (const auto dot = dot_under(b.x, b.y, true)) {
        zoom->release(dot->x, dot->y);
      }
      break;
    case SDL_BUTTON_RIGHT:
      if (!down) zoom->zoom_out();
      break;
    case SDL_BUTTON_X1:
      if (!down) zoom->back();
      break;
    default:
      break;
  }
}

void WindowFrontEnd::Impl::mouse_motion(const SDL_MouseMotionEvent& m) {
  if (!zoom || !zoom->box()) return;
  if (const auto dot = dot_under(m.x, m.y, true)) zoom->move(dot->x, dot->y);
}

// A key of the user: straight to the keyboard (a full buffer drops it, as the BIOS does), or after
// the keys a zoom still types.
void WindowFrontEnd::Impl::give_key(pc::Key key) {
  if (!zoom || !zoom->user_key(key)) machine.keyboard.push(key);
}

void WindowFrontEnd::Impl::look_at_zoom(const DrawingProgress::Report& report) {
  if (!zoom) return;
  const bool waiting = machine.dos.waiting_for_key();
  zoom->look(machine.card.display().kind, report.state, waiting);
  zoom_keys_left = zoom->feed(machine.keyboard, waiting);
}

// The dots whose pixels the box's outline took or takes now, since the last call.
Rect WindowFrontEnd::Impl::box_change() {
  const std::optional<DotBox> box = zoom ? zoom->box() : std::nullopt;
  if (box == shown_box) return Rect{};
  const Rect changed = united(dots_rect(shown_box), dots_rect(box));
  shown_box = box;
  return changed;
}

// The outline along the box's edge, within `area`: a ring of the phosphor's bright colour with a
// black ring inside it, so that it shows on lit and dark dots alike.
void WindowFrontEnd::Impl::paint_box(Rect area, uint32_t* pixels, int pitch) const {
  if (!shown_box) return;
  const Rect r = scaler.pixels_of(dots_rect(shown_box));
  if (r.w <= 0 || r.h <= 0) return;
  const int x0 = std::max(area.x, r.x), x1 = std::min(area.x + area.w, r.x + r.w);
  const int y0 = std::max(area.y, r.y), y1 = std::min(area.y + area.h, r.y + r.h);
  const auto put = [&](int x, int y) {
    if (x < x0 || x >= x1) return;
    const int from_edge = std::min({y - r.y, r.y + r.h - 1 - y, x - r.x, r.x + r.w - 1 - x});
    if (from_edge <= 1) pixels[y * pitch + x] = from_edge == 0 ? phosphor.rgb[dot_bright] : 0;
  };
  for (int y = y0; y < y1; ++y) {
    if (std::min(y - r.y, r.y + r.h - 1 - y) <= 1) {
      for (int x = x0; x < x1; ++x) put(x, y);
    } else {
      for (int x : {r.x, r.x + 1, r.x + r.w - 2, r.x + r.w - 1}) put(x, y);
    }
  }
}

}  // namespace host
