// SPDX-License-Identifier: MIT
// quoxel-view FILE: shows a MONO or ANSI screen file the way a caller's DOS
// ANSI driver would, on a UTF-8 terminal or as plain text.
#pragma once

#include <cstddef>

namespace quoxel {

// The most bytes of a file that are shown: far above any screen file or
// ANSI art, it ends the read of an endless one (/dev/zero, a FIFO). With
// the interpreter's own bounds (view/ansi_view.h) it holds the command's
// memory and output whatever the file.
inline constexpr std::size_t view_input_limit = 4 * 1024 * 1024;

// The whole command. Exit status: 0 shown (a notice on standard error when
// rows scrolled beyond the history kept, or the file was cut at
// view_input_limit), 1 a board's screens shown where a run would fail to
// write one (the reason on standard error after them), 2 the file could
// not be read (a board's file that is not a regular one included), the
// output could not be written, or the arguments are wrong.
int run_view_command(int argc, char** argv);

}  // namespace quoxel
