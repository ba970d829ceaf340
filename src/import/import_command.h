// SPDX-License-Identifier: MIT
// quoxel-import: brings sayings from fortune files and plain text into a
// board's quoxel.dat, in code page 437 and fitted to the screens' two quote
// lines, and sets the count in quoxel.cfg if asked.
#pragma once

namespace quoxel {

// The whole command. Exit status: 0 when a saying was imported, 1 when none
// was, 2 on a usage error or a file that could not be read or written.
int run_import_command(int argc, char** argv);

}  // namespace quoxel
