// SPDX-License-Identifier: MIT
// A screen file as a DOS ANSI driver shows it: code page 437 glyphs on an
// 80-column screen, with the ECMA-48 sequences such drivers interpret.
// Pure: bytes in, a picture of cells out.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quoxel {

inline constexpr int view_columns = 80;

struct ViewAttributes {
  int foreground = 7;  // ANSI colour order, 0-7
  int background = 0;
  bool bright = false;  // SGR 1: DOS shows it as the bright colour
  bool blink = false;
  bool reverse = false;
};

struct ViewCell {
  unsigned char glyph = ' ';
  ViewAttributes attributes;
};

using ViewRow = std::array<ViewCell, view_columns>;

struct ViewScreen {
  std::vector<ViewRow> rows;  // grows downward as the cursor goes
  int row = 0;                // from 0
  int column = 0;
  int saved_row = 0;
  int saved_column = 0;
  ViewAttributes attributes;
  std::string pending;        // an unfinished control sequence
};

// Interprets bytes: CR, LF, and ESC [ sequences SGR (m), ED (J, which also
// homes the cursor), EL (K), CUP (H, f), CUU/CUD/CUF/CUB (A-D), SCP/RCP
// (s, u). Every other byte, control bytes included, is a glyph.
void view_feed(ViewScreen& screen, std::string_view bytes);

// For a UTF-8 terminal: every row in full, explicit colours, bright as SGR
// 90-97 (never bold), blink as SGR 5, then a line end. Ends with SGR 0.
std::string render_view_terminal(const ViewScreen& screen);

// Plain UTF-8 text: every row, trailing blanks trimmed.
std::string render_view_plain(const ViewScreen& screen);

}  // namespace quoxel
