// VELDRIX's zoom box on the page: the page's pointer (a mouse, a finger) on a finished picture types
// the next drawing through the keyboard, as the window's mouse does (host/drawing/zoom_box.hpp), and
// the page's address may carry a drawing, typed after the title. It also tells the page, after each
// drawing, how to draw the same picture again: the veldrix-render command and the page's address.
#pragma once

#include <string>

#include "host/drawing/zoom_box.hpp"
#include "host/web/web_frontend.hpp"

namespace host {

// Made on the program's thread; every call but its making comes on the page's.
class PageZoom final : public WebFrontEnd::TypingInput {
 public:
  // The zoom of this module's page, which the page's calls reach.
  explicit PageZoom(const DrawingRecord& record);
  ~PageZoom();
  PageZoom(const PageZoom&) = delete;
  PageZoom& operator=(const PageZoom&) = delete;
  static PageZoom* current();

  ZoomBox& box() { return zoom_; }
  // The drawing shown last, as the page's address carries it ("M,21,4,1,-2,1.25,-1.25"), and the
  // command that draws it: from the moment it has ended until the next drawing begins; "" otherwise.
  const std::string& address() const { return address_; }
  const std::string& command() const { return command_; }

  void look(pc::DisplayState::Kind shown, DrawingProgress::State progress, bool waiting_for_key) override;
  bool user_key(pc::Key key) override { return zoom_.user_key(key); }
  void feed(pc::Keyboard& keyboard, bool waiting_for_key) override { zoom_.feed(keyboard, waiting_for_key); }
  const std::string& label() const override { return zoom_.label(); }

 private:
  const DrawingRecord& record_;
  ZoomBox zoom_;
  uint64_t told_drawing_ = 0;  // the drawing the address and command are of
  std::string address_, command_;
};

}  // namespace host
