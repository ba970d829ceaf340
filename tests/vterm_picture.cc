// SPDX-License-Identifier: MIT
#include "vterm_picture.h"

#include <vterm.h>

#include <memory>

#include "base/cp437_glyphs.h"

namespace quoxel::testing {
namespace {

// Feeds a program's output to a libvterm terminal of this fixed size and copies the final screen
// into a VtPicture, which the vt_ functions then read. Cells are stored row by row, from 0, while
// callers count from 1. Rows that scrolled off the top are not kept.
constexpr int rows = 25;
constexpr int columns = 80;

// The default test comes first because libvterm marks a default colour with a flag beside its
// ordinary colour type, so the later tests alone would misreport it.
int palette_index(const VTermColor& color, bool is_foreground) {
  if (is_foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return -2;  // a direct RGB colour: never sent by the program
}

}  // namespace

VtPicture render_in_vterm(std::string_view bytes) {
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt(vterm_new(rows, columns), vterm_free);
  vterm_set_utf8(vt.get(), 1);
  // The screen layer records cells only from the time it is attached, so it is obtained and reset
  // before the input is written.
  VTermScreen* screen = vterm_obtain_screen(vt.get());
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt.get(), bytes.data(), bytes.size());

  VtPicture picture;
  picture.cells.resize(rows * columns);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell {};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      VtCell& out = picture.cells[static_cast<std::size_t>(row * columns + column)];
      out.glyph = cell.chars[0];
      out.foreground = palette_index(cell.fg, true);
      out.background = palette_index(cell.bg, false);
      out.blink = cell.attrs.blink;
      out.bold = cell.attrs.bold;
    }
  }
  VTermPos cursor {};
  vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &cursor);
  picture.cursor_row = cursor.row + 1;
  picture.cursor_column = cursor.col + 1;
  return picture;
}

// Row must be 1 to 25 and column 1 to 80: row 14, column 77 is index 13 * 80 + 76 = 1116. The
// reference lives only as long as picture.
const VtCell& vt_cell(const VtPicture& picture, int row, int column) {
  return picture.cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

std::string vt_text(const VtPicture& picture, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    const char32_t glyph = vt_cell(picture, row, column).glyph;
    quoxel::append_utf8(text, glyph == 0 ? U' ' : glyph);
  }
  return text;
}

std::string vt_row(const VtPicture& picture, int row) {
  std::string text = vt_text(picture, row);
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace quoxel::testing
