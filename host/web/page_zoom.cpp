#include "host/web/page_zoom.hpp"

#include <emscripten.h>

#include <atomic>

#include "host/drawing/answers.hpp"

namespace host {

namespace {
// Set on the program's thread, read by the page's calls on the page's.
std::atomic<PageZoom*> the_zoom{nullptr};
}  // namespace

PageZoom::PageZoom(const DrawingRecord& record) : record_(record), zoom_(record) { the_zoom = this; }

PageZoom::~PageZoom() {
  PageZoom* self = this;
  the_zoom.compare_exchange_strong(self, nullptr);
}

PageZoom* PageZoom::current() { return the_zoom; }

void PageZoom::look(pc::DisplayState::Kind shown, DrawingProgress::State progress, bool waiting_for_key) {
  zoom_.look(shown, progress, waiting_for_key);
  const uint64_t begun = record_.read().begun;
  if (const auto window = zoom_.shown_window()) {
    if (told_drawing_ != begun || address_.empty()) {
      told_drawing_ = begun;
      address_ = drawing_address(*window);
      command_ = render_command_for(*window) + " -o veldrix.png";
    }
  } else if (begun != told_drawing_) {
    address_.clear();
    command_.clear();
  }
}

}  // namespace host

// The page's pointer, in the picture's dots (host::ZoomBox), and what it is told back.
extern "C" {
EMSCRIPTEN_KEEPALIVE void web_zoom_press(int x, int y) {
  if (host::PageZoom* z = host::PageZoom::current()) z->box().press(x, y);
}
EMSCRIPTEN_KEEPALIVE void web_zoom_move(int x, int y) {
  if (host::PageZoom* z = host::PageZoom::current()) z->box().move(x, y);
}
EMSCRIPTEN_KEEPALIVE void web_zoom_release(int x, int y) {
  if (host::PageZoom* z = host::PageZoom::current()) z->box().release(x, y);
}
EMSCRIPTEN_KEEPALIVE void web_zoom_cancel() {
  if (host::PageZoom* z = host::PageZoom::current()) z->box().cancel();
}
EMSCRIPTEN_KEEPALIVE void web_zoom_out() {
  if (host::PageZoom* z = host::PageZoom::current()) z->box().zoom_out();
}
EMSCRIPTEN_KEEPALIVE void web_zoom_back() {
  if (host::PageZoom* z = host::PageZoom::current()) z->box().back();
}
// Bit 0: gestures are taken now; bit 1: there is a window to go back to.
EMSCRIPTEN_KEEPALIVE int web_zoom_state() {
  host::PageZoom* z = host::PageZoom::current();
  return z ? (z->box().takes_gestures() ? 1 : 0) | (z->box().can_go_back() ? 2 : 0) : 0;
}
// The box being drawn as left, top, right, bottom; all -1 when there is none.
EMSCRIPTEN_KEEPALIVE const int* web_zoom_box() {
  static int edges[4];
  host::PageZoom* z = host::PageZoom::current();
  const auto box = z ? z->box().box() : std::nullopt;
  edges[0] = box ? box->left : -1;
  edges[1] = box ? box->top : -1;
  edges[2] = box ? box->right : -1;
  edges[3] = box ? box->bottom : -1;
  return edges;
}
EMSCRIPTEN_KEEPALIVE const char* web_zoom_address() {
  host::PageZoom* z = host::PageZoom::current();
  return z ? z->address().c_str() : "";
}
EMSCRIPTEN_KEEPALIVE const char* web_zoom_command() {
  host::PageZoom* z = host::PageZoom::current();
  return z ? z->command().c_str() : "";
}
// A drawing as the page's address carries it, typed from the menu once the program waits there:
// 1; 0 when the text is not one; -1 before the program has started.
EMSCRIPTEN_KEEPALIVE int web_type_drawing(const char* address) {
  host::PageZoom* z = host::PageZoom::current();
  const auto window = host::drawing_from_address(address);
  if (!window) return 0;
  if (!z) return -1;
  z->box().type_drawing(*window);
  return 1;
}
}
