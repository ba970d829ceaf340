// SPDX-License-Identifier: MIT
// quoxel-check for Windows: the command line's words are UTF-16, and reach
// the command as UTF-8, so that a folder named with é is found.
#include "check/check_command.h"
#include "base/command_line_windows.h"

int wmain(int argc, wchar_t** argv) {
  return quoxel::run_with_utf8_arguments(argc, argv, "quoxel-check", quoxel::run_check_command);
}
