#include "host/terminal/cell_picture.hpp"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// The screen's proportions on its 4:3 monitor.
constexpr double picture_aspect = 4.0 / 3.0;  // width over height

// Splits `pixels` into `parts` runs: run i starts at edge i and ends at edge i + 1, or one pixel on
// when there are more parts than pixels.
std::vector<int> edges(int pixels, int parts) {
  std::vector<int> e(static_cast<std::size_t>(parts) + 1);
  for (int i = 0; i <= parts; ++i) e[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<long>(i) * pixels / parts);
  return e;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Braille dot bits by position: column 0 holds dots 1, 2, 3, 7 and column 1 dots 4, 5, 6, 8.
constexpr uint8_t braille_bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

}  // namespace

CellLayout fit_picture(int terminal_columns, int terminal_rows, double cell_aspect) {
  CellLayout l;
  if (terminal_columns < 1 || terminal_rows < 1) return l;
  if (!(cell_aspect > 0)) cell_aspect = 2.0;
  int columns = static_cast<int>(std::floor(terminal_rows * cell_aspect * picture_aspect + 1e-9));
  if (columns <= terminal_columns) {
    l.columns = std::max(columns, 1);
    l.rows = terminal_rows;
  } else {
    l.columns = terminal_columns;
    l.rows = std::clamp(static_cast<int>(std::lround(terminal_columns / (cell_aspect * picture_aspect))), 1, terminal_rows);
  }
  l.column = (terminal_columns - l.columns) / 2;
  l.row = (terminal_rows - l.rows) / 2;
  return l;
}

CellPicture::CellPicture(CellStyle style, CellLayout layout)
    : style_(style),
      layout_(layout),
      dots_x_(style == CellStyle::braille ? 2 : 1),
      dots_y_(style == CellStyle::braille ? 4 : 2),
      x_edge_(edges(page_width, std::max(layout.columns, 1) * dots_x_)),
      y_edge_(edges(page_height, std::max(layout.rows, 1) * dots_y_)),
      shown_(static_cast<std::size_t>(layout.columns * layout.rows), -1) {}

// A sub-cell pixel is lit when at least half of the page pixels under it are.
bool CellPicture::dot(const PageBytes& page, int dx, int dy) const {
  const int x0 = x_edge_[static_cast<std::size_t>(dx)], y0 = y_edge_[static_cast<std::size_t>(dy)];
  const int x1 = std::max(x_edge_[static_cast<std::size_t>(dx) + 1], x0 + 1);
  const int y1 = std::max(y_edge_[static_cast<std::size_t>(dy) + 1], y0 + 1);
  int lit = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) lit += page_pixel(page, x, y);
  return 2 * lit >= (x1 - x0) * (y1 - y0);
}

int CellPicture::code(const PageBytes& page, int column, int row) const {
  int c = 0;
  for (int j = 0; j < dots_y_; ++j)
    for (int i = 0; i < dots_x_; ++i)
      if (dot(page, column * dots_x_ + i, row * dots_y_ + j))
        c |= style_ == CellStyle::braille ? braille_bit[j][i] : (1 << j);
  return c;
}

std::string CellPicture::glyph(const PageBytes& page, int column, int row) const {
  return glyph_for(code(page, column, row));
}

std::string CellPicture::glyph_for(int c) const {
  std::string s;
  if (c == 0) return " ";  // a blank cell, not an empty braille pattern: fonts draw that as dots
  if (style_ == CellStyle::braille) {
    append_utf8(s, 0x2800 + static_cast<char32_t>(c));
  } else {
    append_utf8(s, c == 1 ? 0x2580 : c == 2 ? 0x2584 : 0x2588);  // upper half, lower half, full block
  }
  return s;
}

void CellPicture::draw(const PageBytes& page, ColumnRange changed, bool cleared, std::string& out) {
  if (cleared) {
    std::fill(shown_.begin(), shown_.end(), 0);  // a cleared screen shows blanks
    changed = ColumnRange::all();
  }
  if (changed.empty()) return;
  // Cells whose pixels reach into the changed columns.
  const int px0 = changed.first * 8, px1 = changed.last * 8 + 8;
  int c0 = 0, c1 = layout_.columns;
  auto cell_x = [&](int column) { return x_edge_[static_cast<std::size_t>(column * dots_x_)]; };
  while (c0 < layout_.columns && std::max(cell_x(c0 + 1), cell_x(c0) + 1) <= px0) ++c0;
  while (c1 > c0 && cell_x(c1 - 1) >= px1) --c1;
  for (int row = 0; row < layout_.rows; ++row) {
    bool at = false;  // the terminal's cursor stands right after the last cell written
    for (int column = c0; column < c1; ++column) {
      int& shown = shown_[static_cast<std::size_t>(row * layout_.columns + column)];
      const int c = code(page, column, row);
      if (c == shown) {
        at = false;
        continue;
      }
      shown = c;
      if (!at) {
        out += "\x1b[" + std::to_string(layout_.row + row + 1) + ";" + std::to_string(layout_.column + column + 1) + "H";
        at = true;
      }
      out += glyph_for(c);
    }
  }
}

std::vector<std::string> CellPicture::lines(const PageBytes& page) const {
  std::vector<std::string> l;
  for (int row = 0; row < layout_.rows; ++row) {
    std::string s;
    for (int column = 0; column < layout_.columns; ++column) s += glyph(page, column, row);
    l.push_back(s);
  }
  return l;
}

}  // namespace host
