#include "host/web/web_frontend.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "host/common/cp437.hpp"
#include "host/web/dom_keys.hpp"
#include "host/web/page_calls.hpp"

namespace host {

namespace {

// Set on the program's thread, read by the page's calls on the page's.
std::atomic<WebFrontEnd*> the_front_end{nullptr};
// The page asked the program to end, maybe before the program on its own thread made its front-end.
std::atomic<bool> quit_asked{false};

#ifndef __EMSCRIPTEN_PTHREADS__
// A drawing hands the page its turn this often, so that the picture grows and keys are taken at the
// page's frame rate; the clock is looked at every few pixels only.
constexpr double turn_every_ms = 12;
constexpr uint64_t polls_between_looks = 8;
#endif
constexpr uint64_t notice_ms = 10000;
// The cursor and blinking text stop blinking, shown steadily, once neither the screen nor a key has
// changed for this long, as desktops stop a text cursor's blink: a page at rest draws nothing.
constexpr uint64_t blink_rest_ms = 10000;

}  // namespace

WebFrontEnd::WebFrontEnd(pc::Machine& machine, std::string title, const DrawingTimer* drawing_timer)
    : machine_(machine), title_(std::move(title)), progress_(drawing_timer) {
  the_front_end = this;
}

WebFrontEnd::~WebFrontEnd() {
  WebFrontEnd* self = this;
  the_front_end.compare_exchange_strong(self, nullptr);
}

WebFrontEnd* WebFrontEnd::current() { return the_front_end; }

void WebFrontEnd::start() {
  machine_.dos.wait_for_keys = true;
  machine_.keyboard.set_capacity(15);
#ifndef __EMSCRIPTEN_PTHREADS__
  // On the page's one thread: where the program starts to wait for a key, it waits for the page.
  // (On a thread of its own, it waits for the keyboard as on Linux, and computes without a pause.)
  machine_.changes.set_listener([this] { changed(); });
  machine_.bios.on_shift_poll = [this](uint64_t polls) { shift_poll(polls); };
  last_turn_ms_ = page::now_ms();
#else
  // The first change after each frame asks the page's thread for the next (frame() arms the signal).
  machine_.changes.set_listener([this] { ask_for_frame(); });
#endif
  machine_.changes.arm();
  if (quit_asked.load()) request_quit();
}

void WebFrontEnd::quit() {
  quit_asked.store(true);
  if (WebFrontEnd* f = the_front_end.load()) f->request_quit();
}

void WebFrontEnd::ask_for_frame() {
  if (!frame_asked_.exchange(true)) page::screen_changed();
}

#ifndef __EMSCRIPTEN_PTHREADS__
// Every change of the machine comes here (the signal armed again each time): the page is asked for a
// frame, once until it draws it; and where a key wait starts, the program waits for the page.
void WebFrontEnd::changed() {
  machine_.changes.arm();
  ask_for_frame();
  if (!machine_.dos.waiting_for_key()) return;
  for (;;) {
    if (TypingInput* input = typing_input_.load()) input->feed(machine_.keyboard, true);
    if (machine_.keyboard.size() != 0 || machine_.dos.quit_requested.load()) break;
    page::wait_for_input();
  }
  last_turn_ms_ = page::now_ms();
}

// Before each pixel's shift-state read: the page's turn when the drawing has computed long enough.
void WebFrontEnd::shift_poll(uint64_t polls) {
  if (polls % polls_between_looks != 0) return;
  const double now = page::now_ms();
  if (now - last_turn_ms_ < turn_every_ms) return;
  page::yield();
  last_turn_ms_ = page::now_ms();
}
#endif

void WebFrontEnd::set_canvas(int width, int height) {
  width = std::clamp(width, 0, 8192);
  height = std::clamp(height, 0, 8192);
  if (width == canvas_w_ && height == canvas_h_) return;
  canvas_w_ = width;
  canvas_h_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
  repaint_ = true;
}

const uint8_t* WebFrontEnd::frame(uint64_t now_ms, bool again) {
  // Armed before the machine is looked at: a change from now on asks for the next frame.
  frame_asked_.store(false);
  machine_.changes.arm();
  drawn_ = Rect{};
  if (canvas_w_ <= 0 || canvas_h_ <= 0) return nullptr;
  // What the picture depends on: the card's state and memory, the two blink phases, the phosphor.
  const pc::DisplayState display = machine_.card.display();
  const uint64_t writes = machine_.card.shown_memory_writes();
  if (!shown_.valid || writes != shown_.writes || !(display == shown_.display)) active_ms_ = now_ms;
  const bool resting = now_ms >= active_ms_ + blink_rest_ms;
  const bool cursor_on = resting || cursor_phase_on(now_ms), blink_on = resting || blink_phase_on(now_ms);
  bool repaint = again || repaint_ || !shown_.valid || phosphor_.rgb[dot_normal] != shown_.normal;
  const bool card_same = shown_.valid && writes == shown_.writes && display == shown_.display &&
                         (!frame_.text_blinks || blink_on == shown_.blink_on);
  const bool cursor_same = !frame_.cursor_blinks || cursor_on == shown_.cursor_on;
  if (!repaint && card_same && cursor_same) return nullptr;
  shown_ = Shown{true, writes, display, cursor_on, blink_on, phosphor_.rgb[dot_normal]};
  Rect changed;
  // A blink of the cursor alone: its cell is all that changes.
  if (repaint || !card_same || !redraw_cursor_cell(machine_, cursor_on, blink_on, frame_, changed)) {
    render_monitor(machine_, cursor_on, blink_on, next_);
    if (next_.width != frame_.width || next_.height != frame_.height) repaint = true;
    changed = repaint ? Rect{0, 0, next_.width, next_.height} : changed_dots(frame_, next_);
    std::swap(frame_, next_);
  }
  const Rect canvas{0, 0, canvas_w_, canvas_h_};
  if (!scaler_.matches(frame_.width, frame_.height, canvas, ScaleFilter::box)) {
    scaler_.set(frame_.width, frame_.height, canvas, ScaleFilter::box);
    repaint = true;
  }
  repaint_ = false;
  const Rect area = repaint ? canvas : scaler_.pixels_of(changed);
  if (area.w <= 0 || area.h <= 0) return nullptr;
  scaler_.paint(frame_, phosphor_, area, pixels_.data(), canvas_w_, true);
  drawn_ = area;
  return reinterpret_cast<const uint8_t*>(pixels_.data());
}

const uint8_t* WebFrontEnd::frame_dots() {
  dots_rgba_.resize(frame_.dots.size() * 4);
  uint8_t* out = dots_rgba_.data();
  for (uint8_t dot : frame_.dots) {
    const uint32_t rgb = phosphor_.rgb[dot < 3 ? dot : 0];
    *out++ = static_cast<uint8_t>(rgb >> 16);
    *out++ = static_cast<uint8_t>(rgb >> 8);
    *out++ = static_cast<uint8_t>(rgb);
    *out++ = 0xFF;
  }
  return dots_rgba_.data();
}

int64_t WebFrontEnd::next_change_ms(uint64_t now_ms) const {
  int64_t soonest = -1;
  auto consider = [&](uint64_t at) {
    if (at <= now_ms) return;
    const auto wait = static_cast<int64_t>(at - now_ms);
    if (soonest < 0 || wait < soonest) soonest = wait;
  };
  const uint64_t rest_at = active_ms_ + blink_rest_ms;
  if (now_ms < rest_at) {
    if (frame_.cursor_blinks) consider(std::min(rest_at, (now_ms / cursor_phase_ms + 1) * cursor_phase_ms));
    if (frame_.text_blinks) consider(std::min(rest_at, (now_ms / blink_phase_ms + 1) * blink_phase_ms));
  }
  if (notice_until_ms_ != 0) consider(notice_until_ms_);
  return soonest;
}

// A key of the user: to the keyboard (a full buffer drops it, as the BIOS does), or kept by the
// typing input until its own keys are typed.
void WebFrontEnd::give_key(pc::Key key) {
  TypingInput* input = typing_input_.load();
  if (!input || !input->user_key(key)) machine_.keyboard.push(key);
}

bool WebFrontEnd::key_press(std::string_view code, std::string_view key, const Modifiers& typed_with, bool repeat) {
  active_ms_ = static_cast<uint64_t>(page::now_ms());
  const DomKey pressed = dom_key(code);
  const PressResult r = key_for_press(pressed.key, pressed.symbol, typed_with);
  if (r.kind == PressResult::Kind::text) {
    if (dom_key_text(key) == 0) return false;  // a key that types nothing here (Shift, a dead key)
    const std::vector<pc::Key> keys = keys_for_text(key);
    for (const pc::Key& k : keys) give_key(k);
    return !keys.empty();
  }
  if (r.kind != PressResult::Kind::key) return false;
  if (r.key.ascii == 0 && r.key.scan == pc::scan::insert && !repeat) {
    insert_on_ = !insert_on_;
    set_modifiers(mods_);
  }
  give_key(r.key);
  return true;
}

void WebFrontEnd::set_modifiers(const Modifiers& mods) {
  mods_ = mods;
  machine_.keyboard.shift_flags.store(shift_flags_for(mods_, insert_on_));
}

const std::string& WebFrontEnd::caption(uint64_t now_ms) {
  if (const std::size_t count = machine_.dos.file_error_count(); count > file_errors_seen_) {
    const std::vector<std::string> errors = machine_.dos.file_errors_from(file_errors_seen_);
    file_errors_seen_ = count;
    if (!errors.empty()) notice(errors.back(), now_ms);
  }
  if (notice_until_ms_ != 0 && now_ms >= notice_until_ms_) {
    notice_.clear();
    notice_until_ms_ = 0;
  }
  const pc::DisplayState display = machine_.card.display();
  const bool waiting = machine_.dos.waiting_for_key();  // before the polls, published before a wait
  const DrawingProgress::Report report =
      progress_.update(display, machine_.bios.shown_shift_polls(), waiting, DrawingProgress::Clock::now());
  TypingInput* input = typing_input_.load();
  if (input) {
    input->look(display.kind, report.state, waiting);
    input->feed(machine_.keyboard, waiting);
  }
  const std::string progress = DrawingProgress::describe(report);
  const std::string& shown = !notice_.empty() ? notice_ : progress;
  caption_ = title_;
  // What the typing input typed stays beside the progress while its picture is drawn and shown.
  for (const std::string* part : {input ? &input->label() : nullptr, &shown})
    if (part && !part->empty()) caption_ += " - " + *part;
  return caption_;
}

void WebFrontEnd::notice(std::string text, uint64_t now_ms) {
  notice_ = std::move(text);
  notice_until_ms_ = now_ms + notice_ms;
}

std::string WebFrontEnd::screen_text() const {
  const pc::DisplayState d = machine_.card.display();
  if (d.kind != pc::DisplayState::Kind::text) return "";
  std::string text;
  for (int row = 0; row < d.rows; ++row) {
    for (int column = 0; column < d.columns; ++column)
      text += cp437_utf8[machine_.card.memory(static_cast<uint32_t>((d.start_address + row * d.columns + column) * 2) & 0x7FFF)];
    text += '\n';
  }
  return text;
}

void WebFrontEnd::copy_graphics_page(uint8_t* page) const {
  const uint16_t offset = machine_.card.display().page_offset;
  for (uint32_t i = 0; i < 0x8000; ++i) page[i] = machine_.card.memory(offset + i);
}

void WebFrontEnd::request_quit() {
  machine_.dos.request_quit(0);
  machine_.keyboard.wake_waiters();
}

}  // namespace host
