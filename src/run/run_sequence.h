// The run: read the configuration, draw the quote, build the date line, write
// the MONO screen, then the ANSI screen. One straight sequence.
#pragma once

namespace quoxel {

// Runs the whole sequence in the current directory and returns the process
// exit status: 0 after a complete run, 1 after a failure, which is reported
// as one line on standard error.
int run_quoxel();

}  // namespace quoxel
