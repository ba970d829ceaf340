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

// The picture as plain UTF-8 text: rows 1 to the last non-blank row, trailing
// blanks trimmed, each ending in a newline. No control sequence.
std::string render_plain(const Console& console);

}  // namespace quoxel
