// SPDX-License-Identifier: MIT
// The text of a console row as the cells hold it, for tests of the picture.
#pragma once

#include <string>

#include "run/console.h"

namespace quoxel::testing {

// Row row's code page 437 bytes, trailing spaces removed.
inline std::string row_text(const Console& console, int row) {
  std::string text;
  for (int column = 1; column <= console_columns; ++column) {
    text += static_cast<char>(cell_at(console, row, column).glyph);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace quoxel::testing
