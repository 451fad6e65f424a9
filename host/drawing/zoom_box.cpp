/*
 * Turns a gesture into a window, the window into keys, and the keys into a queue that feed empties
 * into the keyboard. The front-end's regular call of look keeps the rest going: it reads the
 * drawing record, works out the window on the screen and decides whether gestures are taken.
 * Typing makes takes_gestures false at once, so one picture gives one zoom until look finds that
 * picture gone. The count of drawings begun, noted at the typing, tells the new drawing from the
 * old in later looks.
 */
#include "host/drawing/zoom_box.hpp"

#include <algorithm>

#include "host/drawing/answers.hpp"
#include "pc/screen_geometry.hpp"

namespace host {

namespace {

constexpr std::size_t history_limit = 100;

// The end may lie past the last word: the label asks for eight and gets six for a Mandelbrot
// drawing.
std::string joined(const std::vector<std::string>& words, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t k = first; k < last && k < words.size(); ++k) text.append(k == first ? "" : " ").append(words[k]);
  return text;
}

}  // namespace

// A Mandelbrot drawing after a picture becomes " M21 4", Return, "1 -2 1.25 -1.25", Return, "N".
// The menu letter and the save answer need no Return of their own.
std::vector<pc::Key> drawing_keys(const fractal::DrawingWindow& window, bool after_picture) {
  const std::vector<std::string> answers = drawing_answers(window);
  std::string text = after_picture ? " " : "";
  text += window.julia ? 'J' : 'M';
  text += joined(answers, 0, 2) + '\r' + joined(answers, 2, 6) + '\r';
  if (window.julia) text += joined(answers, 6, 8) + '\r';
  text += 'N';
  std::vector<pc::Key> keys;
  for (char c : text) keys.push_back(pc::Key{static_cast<uint8_t>(c), pc::scan_code_for(static_cast<uint8_t>(c))});
  return keys;
}

void ZoomBox::look(pc::DisplayState::Kind shown, DrawingProgress::State progress, bool waiting_for_key) {
  const uint64_t begun_before = drawing_.begun;
  drawing_ = record_.read();
  if (drawing_.begun != begun_before || !current_) {
    // The typed window is preferred when it draws the same parameters, as window_of may find
    // another maximum with the same step. Before any drawing has begun this works on default
    // parameters, which is why ready_ also asks for a count above 0.
    current_ = typed_ && draws_with(*typed_, drawing_.parameters) ? *typed_ : window_of(drawing_.parameters);
  }
  const bool graphics = shown == pc::DisplayState::Kind::graphics;
  // The picture typed at is gone once the screen leaves it, or once the drawing the keys started
  // has begun: a front-end that looks seldom may never see the screens between the two pictures.
  // The count of the look before is taken, which was read before this look's key wait and
  // progress: those are then the new drawing's, not the old picture's.
  if (!graphics || begun_before > begun_at_typing_) typed_since_picture_ = false;
  ready_ = graphics && progress == DrawingProgress::State::finished && waiting_for_key && drawing_.begun > 0;
  // Must follow the updates of typed_since_picture_ and ready_, which takes_gestures reads. A box
  // half drawn is dropped when its picture goes.
  if (!takes_gestures()) pressed_ = false;
  // One look passes at most one stage, so the look that finds the drawing begun does not yet take
  // the graphics screen for its picture.
  switch (label_stage_) {
    case LabelStage::typed:
      if (drawing_.begun > begun_at_typing_) label_stage_ = LabelStage::begun;
      break;
    case LabelStage::begun:
      if (graphics) {
        label_stage_ = LabelStage::shown;
      } else if (shown == pc::DisplayState::Kind::text && waiting_for_key) {
        // Its drawing begun and over before any look saw it (a key stopped it at once): the
        // program waits at the menu, the picture gone.
        label_stage_ = LabelStage::none;
        label_.clear();
      }
      break;
    case LabelStage::shown:
      if (shown == pc::DisplayState::Kind::text) {
        label_stage_ = LabelStage::none;
        label_.clear();
      }
      break;
    case LabelStage::none:
      break;
  }
}

void ZoomBox::press(int column, int row) {
  if (!takes_gestures()) return;
  pressed_ = true;
  // The pressed corner is stored as it comes; the call of move brings both corners inside the
  // picture.
  box_ = DotBox{column, row, column, row};
  move(column, row);
}

void ZoomBox::move(int column, int row) {
  if (!pressed_) return;
  box_.right = std::clamp(column, 0, pc::graphics_width - 1);
  box_.bottom = std::clamp(row, 0, pc::graphics_height - 1);
  box_.left = std::clamp(box_.left, 0, pc::graphics_width - 1);
  box_.top = std::clamp(box_.top, 0, pc::graphics_height - 1);
}

void ZoomBox::release(int column, int row) {
  if (!pressed_) return;
  move(column, row);
  pressed_ = false;
  if (!takes_gestures()) return;
  // A click or a point out of range gives no window, and then neither the history nor the keys
  // change.
  if (const auto window = box_window(drawing_.parameters, box_)) {
    if (history_.size() == history_limit) history_.erase(history_.begin());
    // Gestures are taken only after a look has set current_, so it holds a window here.
    history_.push_back(*current_);
    type(*window, true, true);
  }
}

void ZoomBox::zoom_out() {
  pressed_ = false;
  if (!takes_gestures()) return;
  if (const auto window = zoomed_out(*current_)) {
    if (history_.size() == history_limit) history_.erase(history_.begin());
    history_.push_back(*current_);
    type(*window, true, true);
  }
}

void ZoomBox::back() {
  pressed_ = false;
  if (!takes_gestures() || history_.empty()) return;
  // Copied, since pop_back destroys the entry. The window left behind is not stored, so going back
  // cannot be undone.
  const fractal::DrawingWindow window = history_.back();
  history_.pop_back();
  type(window, true, true);
}

void ZoomBox::type_drawing(const fractal::DrawingWindow& window) { type(window, false, false); }

void ZoomBox::type(const fractal::DrawingWindow& window, bool after_picture, bool labelled) {
  const std::vector<pc::Key> keys = drawing_keys(window, after_picture);
  // Added behind keys still waiting, never in place of them.
  keys_.insert(keys_.end(), keys.begin(), keys.end());
  first_key_given_ = false;
  typed_ = window;
  typed_since_picture_ = after_picture;
  // The count as the last look read it; only a higher one means that the typed drawing has begun.
  begun_at_typing_ = drawing_.begun;
  if (labelled) {
    label_ = "zoom: " + joined(drawing_answers(window), 0, 8);
    label_stage_ = LabelStage::typed;
  }
}

// Keys queued for a zoom must reach the program unbroken, or a user's key would land in the middle
// of a number.
bool ZoomBox::user_key(pc::Key key) {
  pressed_ = false;
  if (keys_.empty()) return false;
  keys_.push_back(key);
  return true;
}

bool ZoomBox::feed(pc::Keyboard& keyboard, bool waiting_for_key) {
  // Only the first key waits for the program; the later ones go in as fast as the keyboard takes
  // them.
  if (!first_key_given_ && !waiting_for_key) return !keys_.empty();
  // A key leaves the queue only after push has accepted it, so a refused one is offered again at
  // the next call.
  while (!keys_.empty() && keyboard.push(keys_.front())) {
    keys_.pop_front();
    first_key_given_ = true;
  }
  return !keys_.empty();
}

std::optional<DotBox> ZoomBox::box() const {
  // left and top hold the point of the press, right and bottom the pointer, so a drag up or to the
  // left has them reversed until they are sorted here.
  if (!pressed_) return std::nullopt;
  return DotBox{std::min(box_.left, box_.right), std::min(box_.top, box_.bottom), std::max(box_.left, box_.right),
                std::max(box_.top, box_.bottom)};
}

std::optional<fractal::DrawingWindow> ZoomBox::shown_window() const {
  if (!ready_ || !current_) return std::nullopt;
  return *current_;
}

}  // namespace host
