// SPDX-License-Identifier: MIT
// A screen file as a DOS ANSI driver shows it: code page 437 glyphs on an
// 80 x 25 screen, with the ECMA-48 sequences such drivers interpret.
// Pure: bytes in, a picture of cells out.
//
// Bounds, whatever the bytes: the cursor never leaves the screen (a move
// past an edge stops there), rows that scroll off the top are kept up to
// view_history_rows (older ones are only counted), a control sequence takes
// no memory however long it is, and the picture rendered from all this is
// at most view_render_limit bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <string>
#include <string_view>

namespace quoxel {

inline constexpr int view_columns = 80;
inline constexpr int view_rows = 25;
// Rows kept once they scroll off the top of the screen, as a terminal's
// scrollback keeps them: far more than any screen file or ANSI art has.
inline constexpr std::size_t view_history_rows = 2000;
// Parameters of one control sequence that are kept; later ones are ignored,
// as a driver with a fixed buffer ignores them.
inline constexpr std::size_t view_parameters_kept = 16;
// A parameter's value saturates here: any cursor move this long already
// stops at an edge, and no SGR value is this large.
inline constexpr int view_parameter_limit = 9999;

struct ViewAttributes {
  std::uint8_t foreground = 7;  // ANSI colour order, 0-7
  std::uint8_t background = 0;
  bool bright = false;  // SGR 1: DOS shows it as the bright colour
  bool blink = false;
  bool reverse = false;
};

struct ViewCell {
  unsigned char glyph = ' ';
  ViewAttributes attributes;
};

using ViewRow = std::array<ViewCell, view_columns>;

enum class ViewParse { text, escape, sequence };

// An unfinished control sequence: ESC, or ESC [ and its parameters so far.
struct ViewSequence {
  ViewParse state = ViewParse::text;
  std::array<int, view_parameters_kept> values{};  // -1: left out (the default)
  std::size_t count = 0;                           // parameters begun, at most view_parameters_kept + 1
  bool foreign = false;  // a private or intermediate byte came: not a sequence DOS drivers know
};

// The screen and the rows kept are rings, so that a scroll moves no row.
struct ViewScreen {
  std::array<ViewRow, view_rows> rows{};  // the screen's row r is rows[(top + r) % view_rows]
  int top = 0;
  int used_rows = 0;                       // rows from the top that anything was written to
  std::vector<ViewRow> history;            // scrolled off the top: up to view_history_rows,
  std::size_t history_start = 0;           //   the oldest at history_start
  long long rows_dropped = 0;              // scrolled off beyond view_history_rows
  int row = 0;                             // 0 to view_rows - 1
  int column = 0;                          // 0 to view_columns - 1
  int saved_row = 0;
  int saved_column = 0;
  ViewAttributes attributes;
  ViewSequence sequence;
};

// Interprets bytes: CR; LF, which scrolls the screen up at the bottom row;
// a glyph in the last column wraps to the next line (scrolling at the
// bottom), as DOS drivers do. ESC [ sequences: SGR (m), ED (J, which also
// homes the cursor), EL (K), CUP (H, f), CUU/CUD/CUF/CUB (A-D), SCP/RCP
// (s, u); other final bytes, and sequences with a byte from 0x20-0x3F
// other than digits and ';', are ignored. A byte outside 0x20-0x7E inside a
// sequence ends it unperformed and is then taken as it would be anywhere;
// an ESC not followed by [ shows as a glyph. Every other byte, control
// bytes included, is a glyph. A sequence may be split between calls.
void view_feed(ViewScreen& screen, std::string_view bytes);

// Row row of the screen (0 to view_rows - 1), top first.
const ViewRow& view_screen_row(const ViewScreen& screen, int row);

// Row index of those kept after scrolling off (0 to history.size() - 1),
// oldest first.
const ViewRow& view_history_row(const ViewScreen& screen, std::size_t index);

// The most bytes render_view_terminal gives: every row kept and on the
// screen, each cell with its own colour sequence.
inline constexpr std::size_t view_render_limit = (view_history_rows + view_rows) * (view_columns * 16 + 8);

// For a UTF-8 terminal: the rows kept, then the screen's rows down to the
// last one written, each in full, explicit colours, bright as SGR 90-97
// (never bold), blink as SGR 5, then a line end.
std::string render_view_terminal(const ViewScreen& screen);
// The same with the glyphs of another code page (code_page_glyphs).
std::string render_view_terminal(const ViewScreen& screen, const std::array<char32_t, 256>& glyphs);

// Plain UTF-8 text: the same rows, trailing blanks trimmed.
std::string render_view_plain(const ViewScreen& screen);
std::string render_view_plain(const ViewScreen& screen, const std::array<char32_t, 256>& glyphs);

}  // namespace quoxel
