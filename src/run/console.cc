// SPDX-License-Identifier: MIT
#include "run/console.h"

#include <algorithm>

namespace quoxel {
namespace {

// Row-major, from zero: (1, 1) is 0, (2, 1) is 80 and (25, 80) is 1999. Nothing is checked here,
// so row and column must already be in range.
std::size_t index_of(int row, int column) {
  return static_cast<std::size_t>((row - 1) * console_columns + (column - 1));
}

// Moves every row up by one and blanks the last, as a PC screen scrolls.
void scroll_up(Console& console) {
  std::copy(console.cells.begin() + console_columns, console.cells.end(), console.cells.begin());
  std::fill(console.cells.end() - console_columns, console.cells.end(),
            Cell{' ', static_cast<std::uint8_t>(console.foreground), static_cast<std::uint8_t>(console.background),
                 true});
  // The copied cells bring their changed flags along, so the flags no longer tell which places on
  // the screen differ; this one asks for a full redraw.
  console.scrolled = true;
}

void next_row(Console& console) {
  console.column = 1;
  if (console.row == console_rows) {
    scroll_up(console);
  } else {
    ++console.row;
  }
}

}  // namespace

Cell& cell_at(Console& console, int row, int column) { return console.cells[index_of(row, column)]; }

const Cell& cell_at(const Console& console, int row, int column) { return console.cells[index_of(row, column)]; }

void console_clear(Console& console) {
  // The cells count as unchanged because the cleared flag already has the terminal erased, which
  // also makes an earlier scroll irrelevant.
  console.cells.fill(Cell{' ', static_cast<std::uint8_t>(console.foreground),
                          static_cast<std::uint8_t>(console.background), false});
  console.row = 1;
  console.column = 1;
  console.cleared = true;
  console.scrolled = false;
}

void console_color(Console& console, int foreground, int background) {
  console.foreground = std::clamp(foreground, 0, 31);
  console.background = std::clamp(background, 0, 7);
}

void console_locate(Console& console, int row, int column) {
  console.row = std::clamp(row, 1, console_rows);
  console.column = std::clamp(column, 1, console_columns);
}

void console_print(Console& console, std::string_view text) {
  if (text.empty()) return;
  // The cursor's own column counts: at column 79 there is room for 2, so "xyz" starts on the next
  // row. From column 1 a long text just wraps.
  const std::size_t room = static_cast<std::size_t>(console_columns - console.column + 1);
  if (text.size() > room && console.column != 1) next_row(console);
  for (const char byte : text) {
    cell_at(console, console.row, console.column) =
        Cell{static_cast<unsigned char>(byte), static_cast<std::uint8_t>(console.foreground),
             static_cast<std::uint8_t>(console.background), true};
    // The cursor moves on as soon as column 80 is written, not at the next byte. A text that ends
    // there leaves it on the next row, console_print_line then goes one row further, and on row 25
    // the picture scrolls at once.
    if (console.column == console_columns) {
      next_row(console);
    } else {
      ++console.column;
    }
  }
}

void console_print_line(Console& console, std::string_view text) {
  console_print(console, text);
  next_row(console);
}

}  // namespace quoxel
