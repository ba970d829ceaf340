// SPDX-License-Identifier: MIT
// quoxel-view FILE: shows a MONO or ANSI screen file the way a caller's DOS
// ANSI driver would, on a UTF-8 terminal or as plain text.
#pragma once

namespace quoxel {

// The whole command. Exit status: 0 shown, 2 the file could not be read or
// the arguments are wrong.
int run_view_command(int argc, char** argv);

}  // namespace quoxel
