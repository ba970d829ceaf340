// The run: one straight sequence from the banner to the closing messages,
// with the error trap armed around all of it.
#pragma once

namespace quoxel {

// Runs the whole sequence in the current directory and returns the process
// exit status: 0 after a complete run, 1 after the error trap.
int run_quoxel();

}  // namespace quoxel
