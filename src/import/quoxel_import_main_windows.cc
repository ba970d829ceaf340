// SPDX-License-Identifier: MIT
// quoxel-import for Windows: the command line's words are UTF-16, and reach
// the command as UTF-8, so that a file or a folder named with é is found.
#include "import/import_command.h"
#include "base/command_line_windows.h"

int wmain(int argc, wchar_t** argv) {
  return quoxel::run_with_utf8_arguments(argc, argv, "quoxel-import", quoxel::run_import_command);
}
