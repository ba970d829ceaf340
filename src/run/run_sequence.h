// SPDX-License-Identifier: MIT
// The run: one straight sequence from the banner to the closing messages,
// with the error trap armed around all of it.
#pragma once

namespace quoxel {

// Runs the whole sequence in the current directory and returns the process
// exit status: 0 after a complete run, 1 after the error trap.
int run_quoxel();

// The command: "--help" or "--version" as the only argument answers on
// standard output and touches nothing else (exit 0); with anything else, or
// nothing, it is run_quoxel, and the arguments are ignored.
int run_quoxel_command(int argc, char** argv);

}  // namespace quoxel
