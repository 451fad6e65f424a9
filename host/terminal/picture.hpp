// The card's graphics page in the terminal, drawn the best way the terminal offers: kitty or sixel
// pictures, else character cells. Each frame sends what changed where the method allows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/drawing/zoom_window.hpp"
#include "host/terminal/cell_picture.hpp"
#include "host/pictures/monitor_geometry.hpp"
#include "host/pictures/page_image.hpp"
#include "host/terminal/caps.hpp"
#include "host/terminal/colours.hpp"
#include "pc/machine.hpp"

namespace host {

// The terminal as the picture is fitted to it.
struct PictureSpace {
  int columns = 80, rows = 25;          // cells
  int cell_width = 0, cell_height = 0;  // pixels of a cell, 0 when not known
};

class TerminalPicture {
 public:
  // The terminal's screen was cleared: the next frame places the picture afresh.
  void forget() { kind_ = Kind::none; }
  // Kitty pictures are on the screen (to delete when it is cleared).
  bool images_placed() const { return images_placed_; }
  void images_deleted() { images_placed_ = false; }
  // Every frame carries the whole picture; drawn as sixels.
  bool whole_frames() const { return whole_frames_; }
  bool sixel() const { return kind_ == Kind::sixel; }

  // Appends what brings the terminal to the page shown by `d`; `full` after the screen was cleared.
  void draw(const pc::Machine& machine, const pc::DisplayState& d, bool full, GraphicsMethod method,
            const PictureSpace& space, const TerminalColours& colours, std::string& out);

  // The zoom box (picture_zoom.cpp). The page's dot at the middle of a cell of the terminal
  // (zero-based); none off the picture unless `beside_too`, which takes it to the nearest dot of
  // the picture's edge, and none before the picture is placed.
  std::optional<Dot> dot_at_cell(int column, int row, bool beside_too) const;
  // The box outlined in the picture sent to the terminal (never in the card's memory), from the next
  // frame on; true when that changes the picture.
  bool set_box(const std::optional<DotBox>& box);

 private:
  enum class Kind { none, kitty, sixel, cells };
  void begin(GraphicsMethod method, const PictureSpace& space);
  // Inverts the page's dots along the box's edge, as thick as the terminal's picture needs to show a
  // line.
  void outline_box(PageBytes& page) const;

  Kind kind_ = Kind::none;
  bool images_placed_ = false;
  PageBytes page_{}, shown_page_{};
  uint64_t seen_writes_ = 0;
  uint16_t shown_offset_ = 0;
  std::optional<CellPicture> cells_;
  CellLayout kitty_layout_;
  int cell_width_ = 0, cell_height_ = 0;
  int sixel_column_ = 0, sixel_row_ = 0;  // the cell where the sixel picture starts
  bool whole_frames_ = false;
  std::optional<DotBox> box_, shown_box_;
  GraphicsMethod method_ = GraphicsMethod::half_blocks;
};

}  // namespace host
