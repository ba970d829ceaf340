// SPDX-License-Identifier: MIT
// quoxel-view for Windows: the command line's words are UTF-16, and reach
// the command as UTF-8, so that a file named with é is found.
#include "view/view_command.h"
#include "base/command_line_windows.h"

int wmain(int argc, wchar_t** argv) {
  return quoxel::run_with_utf8_arguments(argc, argv, "quoxel-view", quoxel::run_view_command);
}
