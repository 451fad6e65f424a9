// The calls the page makes: the monitor's picture and caption, the keys, and the request to end the
// program. Each reaches the front-end of this module.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "host/web/web_frontend.hpp"

namespace {

// Modifier bits as the page sends them.
host::Modifiers modifiers_from(int bits) {
  host::Modifiers m;
  m.left_shift = bits & 1;
  m.right_shift = bits & 2;
  m.ctrl = bits & 4;
  m.alt = bits & 8;
  m.caps_lock = bits & 16;
  m.num_lock = bits & 32;
  m.scroll_lock = bits & 64;
  return m;
}

}  // namespace

extern "C" {

// The canvas's size in device pixels.
EMSCRIPTEN_KEEPALIVE void web_set_canvas(int width, int height) {
  if (host::WebFrontEnd* f = host::WebFrontEnd::current()) f->set_canvas(width, height);
}
// The canvas's pixels when something was drawn into them, else null; web_drawn() the rectangle
// painted: x, y, width, height.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_frame(double now_ms, int again) {
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  return f ? f->frame(static_cast<uint64_t>(now_ms), again != 0) : nullptr;
}
EMSCRIPTEN_KEEPALIVE const int32_t* web_drawn() {
  static int32_t rect[4];
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  const host::Rect r = f ? f->drawn() : host::Rect{};
  rect[0] = r.x;
  rect[1] = r.y;
  rect[2] = r.w;
  rect[3] = r.h;
  return rect;
}
// Milliseconds until the monitor or the caption changes by itself, or -1.
EMSCRIPTEN_KEEPALIVE double web_next_change(double now_ms) {
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  return f ? static_cast<double>(f->next_change_ms(static_cast<uint64_t>(now_ms))) : -1;
}
// For the page's checks: the dots of the last frame drawn, one RGBA pixel each.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_frame_dots() {
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  return f ? f->frame_dots() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int web_frame_width() {
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  return f ? f->frame_width() : 0;
}
EMSCRIPTEN_KEEPALIVE int web_frame_height() {
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  return f ? f->frame_height() : 0;
}
// 0 green, 1 amber, 2 white.
EMSCRIPTEN_KEEPALIVE void web_set_phosphor(int which) {
  if (host::WebFrontEnd* f = host::WebFrontEnd::current())
    f->set_phosphor(which == 1 ? host::phosphor_amber : which == 2 ? host::phosphor_white : host::phosphor_green);
}
EMSCRIPTEN_KEEPALIVE const char* web_caption(double now_ms) {
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  return f ? f->caption(static_cast<uint64_t>(now_ms)).c_str() : "";
}

// A keyboard event's `code` and `key` (UTF-8). 1 when the PC took the key.
EMSCRIPTEN_KEEPALIVE int web_key(const char* code, const char* key, int modifiers, int repeat) {
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  return f && f->key_press(code, key, modifiers_from(modifiers), repeat != 0);
}
EMSCRIPTEN_KEEPALIVE void web_modifiers(int modifiers) {
  if (host::WebFrontEnd* f = host::WebFrontEnd::current()) f->set_modifiers(modifiers_from(modifiers));
}
EMSCRIPTEN_KEEPALIVE const char* web_screen_text() {
  static std::string text;
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  text = f ? f->screen_text() : "";
  return text.c_str();
}
// Bit 0: the program waits for a key; bit 1: the monitor shows the graphics page.
EMSCRIPTEN_KEEPALIVE int web_state() {
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  return f ? (f->waiting_for_key() ? 1 : 0) | (f->graphics_shown() ? 2 : 0) : 0;
}
// For the page's checks: the 32,768 bytes of the graphics page the monitor shows (or would show), as
// a screen file saved now would hold them.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_graphics_page() {
  static uint8_t page[0x8000];
  host::WebFrontEnd* f = host::WebFrontEnd::current();
  if (f) f->copy_graphics_page(page);
  return page;
}
EMSCRIPTEN_KEEPALIVE void web_quit() { host::WebFrontEnd::quit(); }

}  // extern "C"
