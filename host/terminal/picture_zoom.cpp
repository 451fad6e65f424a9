// The zoom box in the terminal's picture: which dot of the page a cell shows, for the mouse's
// reports, and the box's outline, drawn into the picture sent and never into the card's memory.
#include <algorithm>
#include <cmath>

#include "host/terminal/picture.hpp"

namespace host {

std::optional<Dot> TerminalPicture::dot_at_cell(int column, int row, bool beside_too) const {
  int x = 0, y = 0;
  switch (kind_) {
    case Kind::cells:
    case Kind::kitty: {
      const CellLayout& l = kind_ == Kind::cells ? cells_->layout() : kitty_layout_;
      if (l.columns <= 0 || l.rows <= 0) return std::nullopt;
      const int cx = column - l.column, cy = row - l.row;
      if (!beside_too && (cx < 0 || cx >= l.columns || cy < 0 || cy >= l.rows)) return std::nullopt;
      x = (2 * std::clamp(cx, 0, l.columns - 1) + 1) * page_width / (2 * l.columns);
      y = (2 * std::clamp(cy, 0, l.rows - 1) + 1) * page_height / (2 * l.rows);
      break;
    }
    case Kind::sixel: {
      // One terminal pixel a dot from the top left of the picture's first cell.
      if (cell_width_ <= 0 || cell_height_ <= 0) return std::nullopt;
      x = (column - sixel_column_) * cell_width_ + cell_width_ / 2;
      y = (row - sixel_row_) * cell_height_ + cell_height_ / 2;
      if (!beside_too && (x < 0 || x >= page_width || y < 0 || y >= page_height)) return std::nullopt;
      break;
    }
    case Kind::none:
      return std::nullopt;
  }
  return Dot{std::clamp(x, 0, page_width - 1), std::clamp(y, 0, page_height - 1)};
}

bool TerminalPicture::set_box(const std::optional<DotBox>& box) {
  if (box == box_) return false;
  box_ = box;
  return true;
}

void TerminalPicture::outline_box(PageBytes& page) const {
  if (!box_) return;
  // A line of one dot is lost where the terminal shows several dots in one of its pixels: each edge
  // is made as thick as two of them, so that at least one shows it whole.
  int across = 1, down = 1;
  const auto thickness = [](int dots, int shown) { return shown > 0 ? std::max(1, (2 * dots + shown - 1) / shown) : 1; };
  if (kind_ == Kind::cells) {
    const CellLayout& l = cells_->layout();
    const bool braille = method_ == GraphicsMethod::braille;
    across = thickness(page_width, l.columns * (braille ? 2 : 1));
    down = thickness(page_height, l.rows * (braille ? 4 : 2));
  } else if (kind_ == Kind::kitty && cell_width_ > 0 && cell_height_ > 0) {
    across = std::max(1, thickness(page_width, kitty_layout_.columns * cell_width_) / 2);
    down = std::max(1, thickness(page_height, kitty_layout_.rows * cell_height_) / 2);
  }
  const DotBox& b = *box_;
  for (int y = b.top; y <= b.bottom; ++y) {
    const bool edge_row = y - b.top < down || b.bottom - y < down;
    for (int x = b.left; x <= b.right; ++x) {
      if (!edge_row && x - b.left >= across && b.right - x >= across) {
        x = b.right - across;  // on to the right edge
        continue;
      }
      set_page_pixel(page, x, y, !page_pixel(page, x, y));
    }
  }
}

}  // namespace host
