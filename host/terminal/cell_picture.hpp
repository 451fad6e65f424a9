// The graphics page drawn with character cells, for terminals without a graphics protocol: each cell
// shows 1 x 2 pixels as half blocks or 2 x 4 as braille dots, scaled to fit with the picture's aspect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pictures/page_image.hpp"

namespace host {

enum class CellStyle { half_blocks, braille };

// Where the picture goes in the terminal, in cells, zero-based.
struct CellLayout {
  int column = 0, row = 0, columns = 0, rows = 0;
};

// The largest picture of the screen's 4:3 aspect that fits in a terminal of this many cells, centred;
// `cell_aspect` is a cell's height over its width.
CellLayout fit_picture(int terminal_columns, int terminal_rows, double cell_aspect);

class CellPicture {
 public:
  CellPicture(CellStyle style, CellLayout layout);
  const CellLayout& layout() const { return layout_; }

  // The character that cell (column, row) of the picture shows for this page, as UTF-8.
  std::string glyph(const PageBytes& page, int column, int row) const;
  // Appends what brings the terminal from the cells it shows to this page: the cells over the
  // changed byte columns that differ, or every cell after the screen was cleared (`cleared`).
  void draw(const PageBytes& page, ColumnRange changed, bool cleared, std::string& out);
  // The picture as lines of text, the cells of its rectangle.
  std::vector<std::string> lines(const PageBytes& page) const;

 private:
  int code(const PageBytes& page, int column, int row) const;  // dot pattern of a cell
  bool dot(const PageBytes& page, int dx, int dy) const;        // one sub-cell pixel
  std::string glyph_for(int code) const;

  CellStyle style_;
  CellLayout layout_;
  int dots_x_, dots_y_;             // sub-cell pixels per cell
  std::vector<int> x_edge_, y_edge_;  // page pixels [edge[i], edge[i + 1]) make sub-cell pixel i
  std::vector<int> shown_;          // code each cell shows now, -1 unknown
};

}  // namespace host
