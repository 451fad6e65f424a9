// The zoom box in the terminal: the mouse, where the terminal reports it, on a finished picture. The
// left button dragged draws the box and its release types the box's window, the right button zooms
// out, the back button goes back. (The right and back buttons act as they go down: the older report
// form does not name the button that went up.)
#include "host/terminal/frontend.hpp"
#include "host/terminal/mouse.hpp"

namespace host {

void TerminalFrontEnd::set_mouse_reporting(bool on) {
  if (on == mouse_on_) return;
  if (on) parser_.expect_mouse();
  out_ += on ? mouse_reports_enable : mouse_reports_disable;
  mouse_on_ = on;
  update_reset_text();  // given back on every way out
}

void TerminalFrontEnd::handle_mouse(const MouseReport& m) {
  if (!zoom_) return;
  using Button = MouseReport::Button;
  const auto dot = [&](bool beside_too) { return picture_.dot_at_cell(m.column, m.row, beside_too); };
  if (m.button == Button::left && m.motion) {
    if (const auto d = dot(true)) zoom_->move(d->x, d->y);
  } else if (m.release && (m.button == Button::left || m.button == Button::none)) {
    const auto d = dot(true);
    if (d) zoom_->release(d->x, d->y);
    else zoom_->cancel();
  } else if (!m.release && !m.motion) {
    if (m.button == Button::left) {
      if (const auto d = dot(false)) zoom_->press(d->x, d->y);
    } else if (m.button == Button::right) {
      zoom_->zoom_out();
    } else if (m.button == Button::back) {
      zoom_->back();
    }
  }
  look_at_zoom();
}

// After each look at the machine and each report: the zoom sees the screen and the drawing's
// progress, hands over the keys it types, and its box is drawn at the next frame.
void TerminalFrontEnd::look_at_zoom() {
  if (!zoom_) return;
  const bool waiting = machine_.dos.waiting_for_key();
  zoom_->look(machine_.card.display().kind, report_.state, waiting);
  zoom_keys_left_ = zoom_->feed(machine_.keyboard, waiting);
  if (picture_.set_box(zoom_->box())) dirty_ = true;
  if (zoom_->label() != shown_label_) {
    shown_label_ = zoom_->label();
    dirty_ = true;  // the title tells it
  }
}

}  // namespace host
