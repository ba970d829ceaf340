// SPDX-License-Identifier: MIT
#include "run/console_render.h"

#include <array>

#include "base/cp437_glyphs.h"

namespace quoxel {
namespace {

// PC colour order (blue first) to ANSI colour order (red first).
constexpr std::array<int, 8> ansi_of_pc{0, 4, 2, 6, 1, 5, 3, 7};

// CUP - ECMA-48 8.3.21.
std::string cursor_to(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Bytes 0 and 0xFF also draw as spaces, so render_plain trims them like a typed space.
bool shows_blank(unsigned char glyph) { return glyph == ' ' || glyph == 0 || glyph == 0xFF; }

}  // namespace

std::string sgr_for_pc_colors(int foreground, int background) {
  // Foreground 28 blinks in colour 12, whose code is 90 + ansi_of_pc[4] = 91; on background 0 the
  // sequence is ESC[0;5;91;40m.
  const bool blink = foreground >= 16;
  const int color = foreground % 16;
  const int code = color < 8 ? 30 + ansi_of_pc[color] : 90 + ansi_of_pc[color - 8];
  std::string sgr = "\x1b[0;";
  if (blink) sgr += "5;";
  sgr += std::to_string(code) + ";" + std::to_string(40 + ansi_of_pc[background % 8]) + "m";
  return sgr;
}

// The caller keeps one paint per terminal from call to call, since colours are sent only where
// they differ from it.
std::string render_changes(Console& console, PaintState& paint) {
  std::string out;
  if (console.cleared) {
    // The colours go out before the erase, because many terminals fill the erased screen with the
    // current background.
    const Cell& blank = cell_at(console, 1, 1);
    out += sgr_for_pc_colors(blank.foreground, blank.background);
    paint = {blank.foreground, blank.background};
    out += "\x1b[2J";  // ED 2 - erase in display; it does not move the cursor
    out += cursor_to(1, 1);
  }
  // A scroll moves the rows, so the cells' own changed marks no longer tell what the terminal
  // lacks.
  const bool everything = console.scrolled;
  for (int row = 1; row <= console_rows; ++row) {
    bool in_run = false;
    for (int column = 1; column <= console_columns; ++column) {
      Cell& cell = cell_at(console, row, column);
      if (!cell.changed && !everything) {
        in_run = false;
        continue;
      }
      if (!in_run) out += cursor_to(row, column);
      in_run = true;
      // A fresh PaintState holds -1, which matches no PC colour, so the first cell shown sends its
      // colours.
      if (cell.foreground != paint.foreground || cell.background != paint.background) {
        out += sgr_for_pc_colors(cell.foreground, cell.background);
        paint = {cell.foreground, cell.background};
      }
      append_utf8(out, cp437_glyph(cell.glyph));
      cell.changed = false;
    }
  }
  console.cleared = false;
  console.scrolled = false;
  return out;
}

// Resets the terminal's colours without updating any PaintState, so it belongs after the last
// render_changes.
std::string render_finish(const Console& console) { return "\x1b[0m" + cursor_to(console.row, console.column); }

std::string render_plain(const Console& console) {
  std::string out;
  // Stays 0 when every row is blank, and the result is then empty.
  int last = 0;
  for (int row = 1; row <= console_rows; ++row) {
    for (int column = 1; column <= console_columns; ++column) {
      if (!shows_blank(cell_at(console, row, column).glyph)) last = row;
    }
  }
  for (int row = 1; row <= last; ++row) {
    // A blank row above the last one brings end down to 0 and gives just its newline.
    int end = console_columns;
    while (end >= 1 && shows_blank(cell_at(console, row, end).glyph)) --end;
    for (int column = 1; column <= end; ++column) append_utf8(out, cp437_glyph(cell_at(console, row, column).glyph));
    out += '\n';
  }
  return out;
}

// With 120 columns, a window at column 40 leaves 80 and is kept; at 41 only 79 remain, so the
// column becomes 0.
BufferCell picture_corner(int buffer_columns, int buffer_rows, BufferCell window) {
  return {buffer_columns - window.column >= console_columns ? window.column : 0,
          buffer_rows - window.row >= console_rows ? window.row : 0};
}

}  // namespace quoxel
