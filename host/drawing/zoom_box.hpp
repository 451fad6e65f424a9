// The zoom box: gestures on a finished picture become the keys a user would type for the next
// drawing, typed through the keyboard as keys are (the program never learns there was a pointer).
// A box dragged over the picture types its window; zooming out types the window twice as large;
// going back types the window before the last zoom. Each front-end turns its own pointer into
// these calls, in the picture's dots, and shows the box and the label.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fractal/drawing_parameters.hpp"
#include "host/common/drawing_progress.hpp"
#include "host/drawing/drawing_record.hpp"
#include "host/drawing/zoom_window.hpp"
#include "pc/hercules_card.hpp"
#include "pc/keyboard.hpp"

namespace host {

// The keys that type a drawing: Space to end the wait for a key after a picture (when
// `after_picture`), "M" or "J" at the menu, the limit and the modulus on one line, the window on
// one line (then P and Q on another, for Julia), and "N" at the save question.
std::vector<pc::Key> drawing_keys(const fractal::DrawingWindow& window, bool after_picture);

class ZoomBox {
 public:
  explicit ZoomBox(const DrawingRecord& record) : record_(record) {}

  // A look at the machine, at every frame of the front-end: what the monitor shows, the drawing's
  // progress, and whether the program waits for a key.
  void look(pc::DisplayState::Kind shown, DrawingProgress::State progress, bool waiting_for_key);
  // A drawing has ended on the screen, the program waits for its key, and nothing is being typed.
  bool takes_gestures() const { return ready_ && !typed_since_picture_ && keys_.empty(); }
  // And there is a window before the last zoom to go back to.
  bool can_go_back() const { return takes_gestures() && !history_.empty(); }

  // The pointer on the picture, in its dots (beyond its edges taken to the nearest one). A press
  // starts a box, moves draw it, the release types its window: nothing for a box thinner than
  // least_box_dots (a click).
  void press(int column, int row);
  void move(int column, int row);
  void release(int column, int row);
  void cancel() { pressed_ = false; }
  void zoom_out();
  void back();
  // A whole drawing typed from the menu (a page's address): its first key waits until the program
  // waits for a key.
  void type_drawing(const fractal::DrawingWindow& window);

  // A key the user typed: it ends a box being drawn. True when keys of a zoom are still to be
  // typed: the key is kept and typed after them, in its turn.
  bool user_key(pc::Key key);
  // Hands the keys still to type to the keyboard as it takes them; true while some are left (the
  // front-end comes back soon to hand over more).
  bool feed(pc::Keyboard& keyboard, bool waiting_for_key);

  // The box being drawn, none when there is none.
  std::optional<DotBox> box() const;
  // "zoom: 21 4 -0.5 -0.75 0.3 0.1": the answers typed by the last zoom, while they are typed and
  // their picture is drawn and shown; "" before the first zoom and once that picture has gone.
  const std::string& label() const { return label_; }
  // The window of the drawing that has ended on the screen (the one typed, when it was), while
  // gestures are taken.
  std::optional<fractal::DrawingWindow> shown_window() const;

 private:
  void type(const fractal::DrawingWindow& window, bool after_picture, bool labelled);

  const DrawingRecord& record_;
  DrawingRecord::Reading drawing_;  // as the last look found it
  bool ready_ = false;
  bool typed_since_picture_ = false;  // keys were typed at this picture: it is no longer for gestures
  bool pressed_ = false;
  DotBox box_;
  std::deque<pc::Key> keys_;
  bool first_key_given_ = true;
  std::vector<fractal::DrawingWindow> history_;  // the windows before each zoom, the last on top
  std::optional<fractal::DrawingWindow> typed_;  // the window typed last
  std::optional<fractal::DrawingWindow> current_;  // the window of the last drawing begun
  // The label's life: typed, then its drawing begun (after the drawings counted at the typing),
  // then shown; it goes when the screen leaves that picture.
  enum class LabelStage { none, typed, begun, shown } label_stage_ = LabelStage::none;
  uint64_t begun_at_typing_ = 0;
  std::string label_;
};

}  // namespace host
