// SPDX-License-Identifier: MIT
// An independent terminal emulator (libvterm) that takes the bytes a program
// wrote and gives back the picture a 25 x 80 terminal would show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quoxel::testing {

struct VtCell {
  char32_t glyph = 0;  // 0 for a cell never written
  int foreground = -1; // palette index, -1 for the default colour
  int background = -1;
  bool blink = false;
  bool bold = false;
};

struct VtPicture {
  std::vector<VtCell> cells;  // 25 rows of 80
  int cursor_row = 0;         // from 1
  int cursor_column = 0;
};

VtPicture render_in_vterm(std::string_view bytes);

const VtCell& vt_cell(const VtPicture& picture, int row, int column);

// Row row (from 1), columns from..to, as UTF-8, never-written cells as spaces.
std::string vt_text(const VtPicture& picture, int row, int from = 1, int to = 80);

// vt_text of the whole row with trailing spaces trimmed.
std::string vt_row(const VtPicture& picture, int row);

}  // namespace quoxel::testing
