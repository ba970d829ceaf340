// SPDX-License-Identifier: MIT
// The run: one straight sequence from the banner to the closing messages,
// with the error trap armed around all of it.
#pragma once

namespace quoxel {

// Runs the whole sequence in the current directory and returns the process
// exit status: 0 after a complete run, 1 after the error trap.
int run_quoxel();

// The command: "-h" or "--help", "-V" or "--version" as the only argument
// answers on standard output and touches nothing else (exit 0, or 1 with
// the reason on standard error when the answer cannot be written); with
// anything else, or nothing, it is run_quoxel. Arguments are ignored, but
// named on standard error as the run ends ("arguments are ignored: 'x'").
int run_quoxel_command(int argc, char** argv);

}  // namespace quoxel
