#include "host/terminal/picture.hpp"

#include <algorithm>

#include "host/terminal/kitty_picture.hpp"
#include "host/terminal/sixel_picture.hpp"
#include "host/terminal/text.hpp"

namespace host {

namespace {
constexpr int kitty_image_id = 1;
}

// Picks how the picture is drawn in the terminal as it is now, and where.
void TerminalPicture::begin(GraphicsMethod method, const PictureSpace& space) {
  const int cw = space.cell_width, ch = space.cell_height;
  const double aspect = cw > 0 && ch > 0 ? static_cast<double>(ch) / cw : 2.0;
  cell_width_ = cw;
  cell_height_ = ch;
  method_ = method;
  kind_ = Kind::cells;
  whole_frames_ = false;
  if (method == GraphicsMethod::kitty) {
    whole_frames_ = true;
    kind_ = Kind::kitty;
    kitty_layout_ = fit_picture(space.columns, space.rows, aspect);
  } else if (method == GraphicsMethod::sixel) {
    // One terminal pixel a page pixel, centred when the cell size is known; a terminal too small to
    // hold it (and a line below, so that nothing scrolls) gets the cell picture.
    if (cw > 0 && ch > 0) {
      const int picture_rows = (page_height + ch - 1) / ch;
      if (space.columns * cw >= page_width && space.rows > picture_rows) {
        kind_ = Kind::sixel;
        sixel_column_ = (space.columns * cw - page_width) / 2 / cw;
        sixel_row_ = (space.rows - 1 - picture_rows) / 2;
      }
    } else {
      kind_ = Kind::sixel;
      sixel_column_ = sixel_row_ = 0;
      whole_frames_ = true;  // without the cell width, no part of the picture can be placed alone
    }
  }
  if (kind_ == Kind::cells) {
    const CellStyle style = method == GraphicsMethod::braille ? CellStyle::braille : CellStyle::half_blocks;
    cells_.emplace(style, fit_picture(space.columns, space.rows, aspect));
  }
}

void TerminalPicture::draw(const pc::Machine& machine, const pc::DisplayState& d, bool full, GraphicsMethod method,
                           const PictureSpace& space, const TerminalColours& colours, std::string& out) {
  if (kind_ == Kind::none) {
    begin(method, space);
    full = true;
  }
  const uint64_t writes = machine.card.shown_memory_writes();
  if (!full && writes == seen_writes_ && d.page_offset == shown_offset_ && box_ == shown_box_) return;
  seen_writes_ = writes;
  shown_offset_ = d.page_offset;
  read_page(machine, d.page_offset, page_);
  outline_box(page_);
  shown_box_ = box_;
  const ColumnRange changed = full ? ColumnRange::all() : changed_columns(shown_page_, page_);
  if (changed.empty()) return;
  const uint32_t lit = colours.painted() ? colours.phosphor.rgb[1] : lit_rgb;
  switch (kind_) {
    case Kind::cells: {
      std::string cells;
      cells_->draw(page_, changed, full, cells);
      if (colours.painted()) {
        // The picture's rectangle on black, its lit cells in the phosphor's colour.
        const std::string sgr = "\x1b[0" + colour_parameters(lit, false, colours.depth) +
                                colour_parameters(0x000000, true, colours.depth) + "m";
        out += sgr;
        if (full) {
          const CellLayout& l = cells_->layout();
          for (int row = 0; row < l.rows; ++row) {
            move_to(out, l.row + row, l.column);
            out += std::string(static_cast<std::size_t>(l.columns), ' ');
          }
        }
        out += cells;
        out += "\x1b[0m";
      } else {
        out += cells;
      }
      break;
    }
    case Kind::kitty: {
      std::string image = kitty_image(page_, kitty_image_id, kitty_layout_.columns, kitty_layout_.rows, lit);
      if (image.empty()) break;
      move_to(out, kitty_layout_.row, kitty_layout_.column);
      out += image;
      images_placed_ = true;
      break;
    }
    case Kind::sixel: {
      // Only the cell columns over the changed pixels, when the cell width is known.
      const int cw = cell_width_;
      int x0 = 0, x1 = page_width, column = sixel_column_;
      if (cw > 0 && !full) {
        const int c0 = changed.first * 8 / cw, c1 = (changed.last * 8 + 8 + cw - 1) / cw;
        x0 = c0 * cw;
        x1 = std::min(page_width, c1 * cw);
        column = sixel_column_ + c0;
      }
      std::string image = sixel_image(page_, x0, x1, lit);
      if (image.empty()) break;
      move_to(out, sixel_row_, column);
      out += image;
      break;
    }
    case Kind::none:
      break;
  }
  shown_page_ = page_;
}

}  // namespace host
