// SPDX-License-Identifier: MIT
// quoxel-check: reads a board's quoxel.cfg and quoxel.dat with the
// program's own reader and reports what would go wrong on some day.
#pragma once

namespace quoxel {

// The whole command. Exit status: 0 no findings, 1 findings, 2 the input
// could not be read.
int run_check_command(int argc, char** argv);

}  // namespace quoxel
