// SPDX-License-Identifier: MIT
// The console picture turned into bytes for the operator's terminal: ECMA-48
// sequences and UTF-8 glyphs on a terminal, plain UTF-8 text elsewhere.
#pragma once

#include <string>

#include "run/console.h"

namespace quoxel {

// The colours the terminal was last told; -1 when not known.
struct PaintState {
  int foreground = -1;
  int background = -1;
};

// SGR for a PC colour pair: always reset first and give both colours, bright
// foregrounds as 90-97 (never bold), blinking ones with 5 - ECMA-48 8.3.117.
std::string sgr_for_pc_colors(int foreground, int background);

// What changed in the picture since it was last shown, as terminal bytes:
// ED after a clear, then each run of changed cells placed with CUP, so that
// nothing relies on the terminal's own wrapping. Marks everything shown.
std::string render_changes(Console& console, PaintState& paint);

// Default attributes, and the cursor where the picture has it.
std::string render_finish(const Console& console);

// A cell of a console's screen buffer, counted from 0 (Windows' COORD).
struct BufferCell {
  int column = 0;
  int row = 0;
};

// Where the picture's top left cell goes in a console's screen buffer of
// buffer_columns x buffer_rows whose visible window starts at window: the
// window's corner, axis by axis, where the buffer holds the picture's 80
// columns (25 rows) from there on; the buffer's own edge (0) where not.
BufferCell picture_corner(int buffer_columns, int buffer_rows, BufferCell window);

// The picture as plain UTF-8 text: rows 1 to the last non-blank row, trailing
// blanks trimmed, each ending in a newline. No control sequence.
std::string render_plain(const Console& console);

}  // namespace quoxel
