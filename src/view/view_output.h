// SPDX-License-Identifier: MIT
// Where quoxel-view reads its file and shows its picture, one source per
// platform (view_output_posix.cc, view_output_windows.cc). A file named on
// the command line is the command line's bytes (UTF-8 on Windows).
#pragma once

#include <array>
#include <string>

#include "view/ansi_view.h"

namespace quoxel {

// Writes line and a line end to standard error, in one write.
void write_view_error(const std::string& line);

// Feeds the file (path, or standard input for "-") to the screen, at most
// view_input_limit bytes of it. True when the file had more. Throws
// Failure.
bool feed_file(const std::string& path, ViewScreen& screen);

// Shows the picture: on a terminal in colour (a UTF-8 terminal's
// sequences; on Windows the console's cells, glyph and PC colour),
// otherwise as plain UTF-8 text. Throws Failure when it cannot be written.
void show_view(const ViewScreen& screen, const std::array<char32_t, 256>& glyphs);

}  // namespace quoxel
