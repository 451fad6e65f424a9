// Enough of a terminal for tests to see what output puts where: cursor moves, clears and text;
// other escape sequences and strings (titles, pictures) are skipped.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

struct ScreenModel {
  int columns, rows, row = 0, column = 0;
  std::vector<std::vector<std::string>> cells;
  ScreenModel(int c, int r) : columns(c), rows(r), cells(static_cast<std::size_t>(r), std::vector<std::string>(static_cast<std::size_t>(c), " ")) {}
  void apply(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x40) ++j;
        if (j >= s.size()) break;
        std::string params = s.substr(i + 2, j - i - 2);
        if (s[j] == 'H') {
          int r = 1, c = 1;
          std::sscanf(params.c_str(), "%d;%d", &r, &c);
          row = std::min(r, rows) - 1;
          column = std::min(c, columns) - 1;
        } else if (s[j] == 'K' && (params.empty() || params == "0")) {
          for (int c = column; c < columns; ++c) cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = " ";
        } else if (s[j] == 'J' && params == "2") {
          // One cell at a time: GCC 12's Release build warns (-Wrestrict) about std::fill of strings.
          for (auto& line : cells)
            for (std::string& cell : line) cell = ' ';
        }
        i = j + 1;
      } else if (s[i] == '\x1b' && i + 1 < s.size() && (s[i + 1] == ']' || s[i + 1] == '_' || s[i + 1] == 'P')) {
        // A string (title, picture): to its BEL or ST.
        std::size_t j = i + 2;
        while (j < s.size() && s[j] != '\a' && !(s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\')) ++j;
        i = j < s.size() && s[j] == '\a' ? j + 1 : j + 2;
      } else if (s[i] == '\x1b') {
        i += 2;  // other escapes: not used by what these tests look at
      } else {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        if (b >= 0x20 && row < rows && column < columns) cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column++)] = s.substr(i, len);
        i += len;
      }
    }
  }
  std::string line(int r) const {
    std::string s;
    for (const auto& c : cells[static_cast<std::size_t>(r)]) s += c;
    return s;
  }
};
