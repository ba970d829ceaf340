// SPDX-License-Identifier: MIT
// The 80 x 25 text console as a picture of cells: what the program shows the
// operator, kept as a plain value. Rows and columns count from 1. Text goes
// in by the PC placement rule; the terminal edge only shows the picture.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quoxel {

inline constexpr int console_rows = 25;
inline constexpr int console_columns = 80;

// Foregrounds 0-15 are the PC text colours, 16-31 the same blinking;
// backgrounds are 0-7.
namespace pc_color {
inline constexpr int black = 0;
inline constexpr int cyan = 3;
inline constexpr int light_grey = 7;
inline constexpr int light_blue = 9;
inline constexpr int light_green = 10;
inline constexpr int light_cyan = 11;
inline constexpr int light_red = 12;
inline constexpr int bright_white = 15;
inline constexpr int blinking = 16;  // added to a foreground
}  // namespace pc_color

struct Cell {
  unsigned char glyph = ' ';  // code page 437 byte
  std::uint8_t foreground = pc_color::light_grey;
  std::uint8_t background = pc_color::black;
  bool changed = false;  // written since the terminal last showed it
};

struct Console {
  std::array<Cell, console_rows * console_columns> cells{};
  int row = 1;
  int column = 1;
  int foreground = pc_color::light_grey;
  int background = pc_color::black;
  bool cleared = false;  // cleared since the terminal last showed it
  bool scrolled = false; // scrolled since then: every cell must be shown again
};

// The cell at row, column (both from 1).
Cell& cell_at(Console& console, int row, int column);
const Cell& cell_at(const Console& console, int row, int column);

// Fills the screen with spaces in the current colours; cursor to 1, 1.
void console_clear(Console& console);

// Colours for text printed from now on: foreground 0..31, background 0..7.
void console_color(Console& console, int foreground, int background);

// Moves the cursor: row 1..25, column 1..80.
void console_locate(Console& console, int row, int column);

// Writes text from the cursor in the current colours. A text longer than the
// columns left, with the cursor not in column 1, starts in column 1 of the
// next row; text reaching column 80 goes on in column 1 of the next row; past
// row 25 the picture scrolls up. An empty text writes nothing.
void console_print(Console& console, std::string_view text);

// console_print, then the cursor to column 1 of the next row.
void console_print_line(Console& console, std::string_view text);

}  // namespace quoxel
